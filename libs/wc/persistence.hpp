// Stored form of settled sessions: conversions between a session and its row of
// `wc_sessions`. The state is not stored: restored sessions are Active.
#pragma once

#include <expected>
#include <string>

#include "db/wc_session_db.hpp"
#include "wc/session_types.hpp"

namespace vorn_wc {

vorn_db::WcSessionRow wc_session_to_row(const WcSession& session);
// Fails only on a key that is not 32 bytes ("invalid sym_key length: N");
// unreadable icons or namespaces restore as empty.
std::expected<WcSession, std::string> row_to_wc_session(const vorn_db::WcSessionRow& row);

}  // namespace vorn_wc
