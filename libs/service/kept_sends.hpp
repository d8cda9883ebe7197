// A wallet's kept sends as its interfaces show them: what may still land, and
// how a send its sender was told may have landed ended, for a while after the
// chain told. Read from `sends`, the one record of every signed transaction.
#pragma once

#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "db/send_db.hpp"
#include "json/value.hpp"
#include "proto/daemon_messages.hpp"
#include "service/operations.hpp"

namespace vorn_service {

// Unsure, or settled within Operations::kLandedHold after its sender was told
// it may have landed; oldest first.
Op<std::vector<vorn_db::SendRecord>> sends_to_show(const Operations& ops, vorn_codec::Uuid wallet_id);

// What an interface says of the send: that it may have landed, or how it ended.
std::string kept_send_text(const vorn_db::SendRecord& send);

// {"amount", "command_id", "kind", "mint", "recipient", "settled_at", "signature", "state", "text"};
// "command_id" is the client command that asked for the human's own send
// (null for any other): an interface whose answer to it was lost knows its
// send by it.
vorn_json::Value kept_send_value(const vorn_db::SendRecord& send);

// The event of a send the chain settled:
// {"command_id", "recipient", "signature", "state", "text", "wallet_id"}.
zere_zover::DaemonEvent send_settled_event(const vorn_db::SendRecord& send);

}  // namespace vorn_service
