// A request that presents a key token, decided in one place: the key is read,
// its rules are checked, the request id is claimed once, the use is recorded
// and the request runs, or it is refused, or it goes to the human when the key
// falls back to approval. The caller only hands the request over and writes
// the answer back (or parks the request for the human).
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/slk_validation_error.hpp"
#include "json/value.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/state_handle.hpp"

namespace vorn_service {

// The key and the rule of it that sent a request to the human, the key as the
// human knows it (its id and name), never its token.
struct KeyReferral {
  std::string key_id;
  std::string key_name;
  vorn_core::SlkValidationError broken;
  // SOL the request pays for the recipient's new account, counted with its amount.
  std::optional<std::string> rent = std::nullopt;
};

// {"code", "key_id", "key_name", "message"}: the broken rule's code and text.
vorn_json::Value to_value(const KeyReferral& referral);

struct KeyedDecision {
  enum class Kind {
    Ran,      // the key allowed it; `response` is how it ended
    Refused,  // `response` says why: no such key, inactive, a broken rule, a used id
    ToHuman,  // a broken rule and the key falls back to approval; the id is claimed
  };
  Kind kind = Kind::Refused;
  zere_zover::McpResponse response;  // unset for ToHuman
  std::optional<KeyReferral> referral;  // set for ToHuman only
};

// The checks run in order: the key, its status, the wallet the request names,
// then the amount and the key's limits. The id is claimed exactly once for a
// request that reaches the wallet: in the write that records the use, or alone
// when it is refused or answered without one. A request without a key or with
// an inactive key is refused with nothing written.
boost::asio::awaitable<KeyedDecision> decide_keyed_request(StateHandle state, std::string token,
                                                           const zere_zover::McpRequest& request);

}  // namespace vorn_service
