// Commands for the WalletConnect actor. They stay inside the daemon process and
// are never written as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "json/value.hpp"

namespace zere_zover {

namespace wc_command {
struct Pair {
  std::string uri;
};
struct ApproveProposal {
  std::string wallet_id;
  std::string wallet_address;
  std::string chain_id;
  std::uint64_t proposal_id = 0;
};
struct RejectProposal {
  std::uint64_t proposal_id = 0;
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
