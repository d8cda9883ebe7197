// The hold against paying twice on the approval road: the card of an agent's
// transfer that repeats an earlier same payment names that payment, and
// approving it is the human paying again knowingly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "json/value.hpp"
#include "proto/mcp_request.hpp"
#include "service/state_handle.hpp"

namespace vorn_service {

class Operations;

// The member of a request's details that names the earlier payment.
inline constexpr std::string_view kEarlierSendMember = "earlier_send";

// {"landed": bool, "signature", "text"}: the earlier send that holds the
// transfer `request` asks for (its wallet pinned to a full id); null when none
// does, it is no transfer, or what it pays cannot be read without the chain
// answering (approving then goes only when nothing holds it).
boost::asio::awaitable<vorn_json::Value> earlier_send_for_card(const StateHandle& state,
                                                               const zere_zover::McpRequest& request);

// The card's earlier send as it stands now in the kept sends: one that landed
// since the card was made says so.
boost::asio::awaitable<void> refresh_earlier_send(const Operations& ops, vorn_json::Value& details);

// The earlier send's signature a card names; none when it names none.
std::optional<std::string> earlier_send_on_card(const vorn_json::Value& details);

}  // namespace vorn_service
