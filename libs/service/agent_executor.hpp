// Running an agent request that may run, by its key or by the human: one
// handler per request kind, each calling the operation layer. No state guard
// is held while a handler works.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/hold_seen.hpp"
#include "service/slk_enforcement.hpp"
#include "service/state_handle.hpp"

namespace vorn_wallet {
struct Wallet;
}

namespace vorn_service {

class Operations;

// The most history entries an agent may ask for at once.
inline constexpr std::uint32_t kMaxHistoryLimit = 1000;

// How an execution ended.
struct Executed {
  zere_zover::McpResponse response;
  // A spending request that failed before anything was sent: its key's
  // reservation is given back.
  bool nothing_sent = false;
  // A spending request whose transaction went out and whose landing is not
  // known: its reservation stays, and its use is recorded as unknown.
  bool landing_unknown = false;
  // The key's rule was broken and the key falls back to the human.
  bool ask_human = false;
};

// The key's last word on a request that is ready to run: none lets it run
// (the use is then recorded); a refusal answers with its response, or,
// without one, hands the request to the human.
struct GateRefusal {
  std::optional<zere_zover::McpResponse> response;
};
// It is told the SOL, in lamports, that the request pays besides its amount
// (rent of an account created for the recipient, a swap service's priority fee).
using KeyGate = std::function<boost::asio::awaitable<std::optional<GateRefusal>>(SolBesides besides)>;

// What a key may see of wallets and contacts.
struct ReadScope {
  bool all_wallets = false;
  std::vector<vorn_codec::Uuid> wallet_ids;
  bool all_addresses = false;
  std::vector<std::int64_t> contact_ids;
};

// Runs one request through the operation layer. Spending requests are
// checked (wallet, unlocked key, recipient, amount) before `gate` is asked;
// every other kind asks it first. No state guard is held. `named`, when
// given, is the wallet the request names, already looked up for it;
// `presented`, the key a keyed request came with (it learns about no other).
boost::asio::awaitable<Executed> execute(const Operations& ops, const zere_zover::McpRequest& request,
                                         const KeyGate* gate, const ReadScope* scope,
                                         const vorn_wallet::Wallet* named = nullptr,
                                         const vorn_core::Slk* presented = nullptr);

// Executes a request that the human allowed. The caller holds no guard on the
// state. `card`: what the human's card showed of earlier same payments: the
// one it named, which the human chose to pay again after (see
// earlier_send_on_card), and when it looked for them.
boost::asio::awaitable<zere_zover::McpResponse> run_approved(StateHandle state, zere_zover::McpRequest request,
                                                             HoldSeen card = {});

// An "error" response that carries the request's id.
inline zere_zover::McpResponse mcp_error(std::string request_id, std::string message) {
  return zere_zover::error_response(std::optional<std::string>(std::move(request_id)), std::move(message));
}

// The signature a successful transfer or swap response carries.
std::optional<std::string> signature_of(const zere_zover::McpResponse& response);

}  // namespace vorn_service
