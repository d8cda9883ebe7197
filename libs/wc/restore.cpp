/*
 * Handles stored sessions at start-up and keeps the store in step afterwards. restore_sessions
 * prunes expired rows, then hands each active row to SessionManager::restore_session and announces
 * each success as SessionSettled on the event channel. A row that fails to parse or to restore is
 * deleted so it is not tried again. handle_session_db_event is fed events later and removes the
 * row of a session that was deleted.
 */
#include "wc/restore.hpp"

#include <string>
#include <utility>
#include <vector>

#include "wc/diag.hpp"
#include "wc/persistence.hpp"

namespace vorn_wc {

namespace {

void warn(const std::string& message) { diag(DiagLevel::Warn, kActorTarget, message); }
void info(const std::string& message) { diag(DiagLevel::Info, kActorTarget, message); }

// A row that cannot come back is removed so the next start does not retry it.
boost::asio::awaitable<void> forget_row(const vorn_db::WcSessionDb& store, std::string topic) {
  (void)co_await store.delete_session(std::move(topic));
}

}  // namespace

boost::asio::awaitable<void> restore_sessions(const vorn_db::WcSessionDb& store, SessionManager& manager,
                                              WcEventChannel& events, std::chrono::milliseconds send_bound) {
  // A failed purge is only logged; loading and restoring still go ahead.
  auto purged = co_await store.purge_expired();
  if (!purged) {
    warn("Failed to prune expired WC sessions: " + purged.error().to_string());
  } else if (*purged > 0) {
    info("Pruned " + std::to_string(*purged) + " expired WC sessions from DB");
  }

  auto rows = co_await store.list_active();
  if (!rows) {
    warn("Failed to load WC sessions from DB: " + rows.error().to_string());
    // Without the list nothing can be restored, and no row is touched.
    co_return;
  }
  if (rows->empty()) co_return;

  std::size_t restored = 0;
  for (const auto& row : *rows) {
    const std::string short_t = short_topic(row.topic);
    // A row that cannot be turned into a session is deleted straight away and the loop moves on to
    // the next row.
    auto session = row_to_wc_session(row);
    if (!session) {
      warn("WC [" + short_t + "]: corrupt session row: " + session.error());
      co_await forget_row(store, row.topic);
      continue;
    }
    // These fields are copied out first because the session is moved into restore_session and the
    // event needs them afterwards.
    AppMetadata peer = session->peer_metadata;
    const std::string topic = session->topic;
    std::string pairing_topic = session->pairing_topic;
    auto done = co_await manager.restore_session(std::move(*session));
    if (!done) {
      warn("WC [" + short_t + "]: failed to restore session: " + done.error().to_string());
      co_await forget_row(store, row.topic);
      continue;
    }
    WcEvent settled = events::SessionSettled{topic, std::move(peer), std::move(pairing_topic)};
    (void)co_await send_wc_event(events, std::move(settled), send_bound);
    // The count is raised even when the SessionSettled event could not be sent within send_bound,
    // because the result of that send is ignored.
    ++restored;
  }

  if (restored > 0) {
    // For example, three rows with one corrupt gives "Restored 2/3".
    info("Restored " + std::to_string(restored) + "/" + std::to_string(rows->size()) + " WC session(s) from DB");
    WcEvent log = events::Log{"info", "WC: restored " + std::to_string(restored) + " session(s)"};
    (void)co_await send_wc_event(events, std::move(log), send_bound);
  }
}

boost::asio::awaitable<void> handle_session_db_event(const vorn_db::WcSessionDb& store, const WcEvent& event) {
  const auto* deleted = std::get_if<events::SessionDeleted>(&event);
  // Every other event kind is ignored; a failed delete is only logged.
  if (deleted == nullptr) co_return;
  auto done = co_await store.delete_session(deleted->topic);
  if (!done) warn("Failed to delete WC session from DB: " + done.error().to_string());
}

}  // namespace vorn_wc
