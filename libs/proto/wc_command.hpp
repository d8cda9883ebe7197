// Commands for the WalletConnect actor. They stay inside the daemon process and
// are never written as JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "json/value.hpp"

namespace zere_zover {

namespace wc_command {

// The actor's answer to a command that the human waits for: none when it was
// carried out, else the failure's text. Called once; a reply dropped without
// an answer (the actor ended, the command was never served) answers
// "WalletConnect actor stopped".
class Reply {
 public:
  using Fn = std::function<void(std::optional<std::string>)>;
  Reply() = default;
  explicit Reply(Fn fn) : fn_(std::move(fn)) {}
  Reply(Reply&& o) noexcept : fn_(std::exchange(o.fn_, nullptr)) {}
  Reply& operator=(Reply&& o) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();
  void operator()(std::optional<std::string> failure);

 private:
  Fn fn_;
};

struct Pair {
  std::string uri;
};
struct ApproveProposal {
  std::string wallet_id;
  std::string wallet_address;
  std::string chain_id;
  std::uint64_t proposal_id = 0;
  Reply done;
};
struct RejectProposal {
  std::uint64_t proposal_id = 0;
  Reply done;
};
struct ApproveRequest {
  vorn_json::Value result;
  std::uint64_t request_id = 0;
};
struct RejectRequest {
  std::uint64_t request_id = 0;
};
struct Disconnect {
  std::string topic;
};
}  // namespace wc_command

using WcCommand = std::variant<wc_command::Pair, wc_command::ApproveProposal, wc_command::RejectProposal,
                               wc_command::ApproveRequest, wc_command::RejectRequest, wc_command::Disconnect>;

// "Pair", "ApproveProposal", ...; the URI of a Pair is never part of it.
const char* wc_command_name(const WcCommand& command);

}  // namespace zere_zover
