// The hold against paying twice, as every road asks it: a new transfer that
// repeats an earlier one which may still land (or landed after its sender was
// told it may not have) goes only when its sender names that earlier send.
#pragma once

#include <optional>
#include <string>

#include "core/landing.hpp"
#include "db/send_db.hpp"
#include "service/hold_seen.hpp"
#include "service/operations.hpp"

namespace vorn_service {

// The earlier send that holds `transfer`; none when it may go: nothing holds
// it, or `seen.despite` names the send that does (its sender was shown it).
Op<std::optional<vorn_db::SendRecord>> send_held_by(const Operations& ops,
                                                    const Operations::PreparedTransfer& transfer,
                                                    const HoldSeen& seen);

// The hold as a transfer about to be sent asks it, as one step with the
// keeping of its send: it first takes its payment's turn (kept in `transfer`
// until its send is kept, or until it is dropped), then asks send_held_by. A
// same payment that a request holding the turn meanwhile kept came at the same
// time as this one: it holds this one too unless it failed, landed or not.
// Fails when the hold cannot be asked (the store, or a stop while it waits).
Op<std::optional<vorn_db::SendRecord>> send_held_in_turn(const Operations& ops,
                                                         Operations::PreparedTransfer& transfer,
                                                         const HoldSeen& seen);

// What the sender is told of a send held by `earlier`: that it may still land,
// or that it landed, with its signature.
std::string held_text(const vorn_db::SendRecord& earlier,
                      vorn_core::HeldReader reader = vorn_core::HeldReader::Human);

}  // namespace vorn_service
