// The hold against paying twice, as every road asks it: a new transfer that
// repeats an earlier one which may still land (or landed after its sender was
// told it may not have) goes only when its sender names that earlier send.
#pragma once

#include <optional>
#include <string>

#include "db/send_db.hpp"
#include "service/operations.hpp"

namespace vorn_service {

// The earlier send that holds `transfer`; none when it may go: nothing holds
// it, or `despite` names the send that does (its sender was shown it).
Op<std::optional<vorn_db::SendRecord>> send_held_by(const Operations& ops,
                                                    const Operations::PreparedTransfer& transfer,
                                                    const std::optional<std::string>& despite);

// What the sender is told of a send held by `earlier`: that it may still land,
// or that it landed, with its signature.
std::string held_text(const vorn_db::SendRecord& earlier);

}  // namespace vorn_service
