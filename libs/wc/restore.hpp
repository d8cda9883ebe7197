// Stored sessions at run time: purge and restore at start, drop the row of a
// session that ended.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "db/wc_session_db.hpp"
#include "wc/actor.hpp"
#include "wc/session.hpp"
#include "wc/session_types.hpp"

namespace vorn_wc {

// Purges expired rows, then subscribes every active one again and announces it
// as SessionSettled on `events`. A row that cannot be restored is deleted.
boost::asio::awaitable<void> restore_sessions(const vorn_db::WcSessionDb& store, SessionManager& manager,
                                              WcEventChannel& events, std::chrono::milliseconds send_bound);

// Deletes the stored row of a SessionDeleted event; other events are left alone.
boost::asio::awaitable<void> handle_session_db_event(const vorn_db::WcSessionDb& store, const WcEvent& event);

}  // namespace vorn_wc
