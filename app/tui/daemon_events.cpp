/*
 * Turns the daemon's events and link changes into the interface's state. handle_daemon_event first
 * hands each event to every tab, then for request, balance, key and settled-send events only sets
 * flags in PendingRefreshes; it also logs a new request and marks the link lost on shutdown.
 * run_refreshes turns those flags into one DaemonChanges per pass, given to every tab, so a burst
 * of events causes one reload; the requests reload also waits while any tab is loading and until
 * kRequestsRefreshGap has passed since the last one. apply_link_change sets the link state and the
 * status line when the connection drops, the daemon serves another database, or the link comes
 * back. drain_daemon_events applies every queued event, then runs the refreshes once.
 */
#include "tui/daemon_events.hpp"

#include <utility>

#include "core/shell_word.hpp"
#include "proto/request_received.hpp"
#include "tui/storage_notice.hpp"

namespace vorn::tui {

namespace {

// A refusal with a way out, on the one line a log entry has: its words, then
// the command as printed.
std::string one_log_line(std::string_view said) {
  // Each command is appended after ": ", so text T with commands C1 and C2 gives "T: C1: C2",
  // which fits on one log line.
  auto split = vorn_core::split_commands(said);
  std::string line = std::move(split.text);
  for (const auto& command : split.commands) line += ": " + command;
  return line;
}

}  // namespace

void handle_daemon_event(App& app, const zere_zover::DaemonEvent& event, PendingRefreshes& pending) {
  using zere_zover::DaemonEventType;
  // Every tab sees every event before the switch, including the kinds the switch ignores; the
  // early returns below skip only the shared bookkeeping.
  app.with_each_tab([&event](auto& tab, const auto& uses) { tab.on_event(event, uses); });
  switch (event.event) {
    case DaemonEventType::RequestReceived: {
      // Only flagged here; the reload happens in run_refreshes, so many requests arriving in one
      // pass load the list once.
      pending.requests = true;
      auto received = zere_zover::read_request_received(event.data);
      // An unreadable payload is still logged, with "unknown" as its description, and still flags
      // the reload.
      const std::string text = received ? received->description : "unknown";
      app.log_entry(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Info,
                                     "New request pending: " + text));
      return;
    }
    case DaemonEventType::RequestResolved: pending.requests = true; return;
    case DaemonEventType::BalanceUpdated: pending.wallets = true; return;
    case DaemonEventType::SlkChanged: pending.slks = true; return;
    case DaemonEventType::Shutdown:
      app.log_warn("Daemon is shutting down");
      // This sets Lost, while a dropped connection in apply_link_change sets Reconnecting.
      app.daemon_link = DaemonLinkState::Lost;
      app.say("Daemon is shutting down - waiting for it to come back", Notice::Kind::Error, true);
      return;
    case DaemonEventType::WcSessionEvent:
    case DaemonEventType::TokensUpdated:
    case DaemonEventType::RelayStateChanged:
      return;
    case DaemonEventType::SendSettled:
      // Balances moved; a waiting request's card may name the send.
      pending.wallets = true;
      pending.requests = true;
      return;
  }
}

namespace {

using Refusal = ziza_dodezi::DatabaseRefusal;

// The status line's short word on why the daemon answering is not used; the
// notice over the tabs says it whole.
std::string_view not_used_status(Refusal::Kind kind) {
  switch (kind) {
    case Refusal::Kind::OtherFile: return "The daemon serves another database - not used";
    case Refusal::Kind::Unsaid: return "The daemon does not say which database it serves - not used";
    case Refusal::Kind::CannotSay: return "The daemon does not say which database it serves - not used";
    case Refusal::Kind::Unknown: return "Which database the daemon serves is not known - not used";
  }
  std::unreachable();
}

}  // namespace

void apply_link_change(App& app, LinkChange change) {
  switch (change) {
    case LinkChange::None: return;
    case LinkChange::Lost:
      app.daemon_link = DaemonLinkState::Reconnecting;
      app.say("Daemon connection lost - reconnecting...", Notice::Kind::Error, true);
      app.log_warn("Daemon connection lost; reconnecting");
      return;
    case LinkChange::OtherDatabase:
      app.daemon_link = DaemonLinkState::OtherDatabase;
      // When no other database is reported, the status falls back to the Unknown wording and
      // nothing is logged.
      app.other_database = app.port->other_database();
      app.say(std::string(not_used_status(app.other_database ? app.other_database->kind : Refusal::Kind::Unknown)),
              Notice::Kind::Error, true);
      if (app.other_database) app.log_warn(one_log_line(app.other_database->text));
      return;
    case LinkChange::Restored:
      app.daemon_link = DaemonLinkState::Connected;
      app.other_database.reset();
      app.log_info("Reconnected to the daemon");
      // Each tab reloads what it shows (the Contacts tab reloads the address book) before the
      // sidebar is rebuilt.
      app.with_each_tab([](auto& tab, const auto& uses) { tab.on_reconnected(uses); });
      app.rebuild_sidebar_state();
      // Said last, so that a reload's own failure does not hide it; a
      // storage notice, answered after the reloads, comes later still.
      app.say("Reconnected to the daemon", Notice::Kind::Info);
      ask_storage_notice(app);
      return;
  }
}

void run_refreshes(App& app, PendingRefreshes& pending, Instant now) {
  bool loading = false;
  // If any tab row is still loading, the requests reload waits; the wallet and key reloads do not.
  for_each_tab_row([&app, &loading]<class Row>(Row) { loading = loading || (app.*Row::member).loading(); });
  // With no earlier refresh, the requests reload is due at once; after one, only when
  // kRequestsRefreshGap has passed since it.
  const bool requests_due = !pending.requests_refreshed_at || now - *pending.requests_refreshed_at >= kRequestsRefreshGap;
  DaemonChanges due;
  // A requests flag that is held back stays set, so a later pass picks it up.
  if (pending.requests && requests_due && !loading) {
    pending.requests = false;
    pending.requests_refreshed_at = now;
    due.requests = true;
  }
  // exchange reads and clears the flag in one step, so each wallet or key change is handed to the
  // tabs once.
  due.wallets = std::exchange(pending.wallets, false);
  due.slks = std::exchange(pending.slks, false);
  if (due.requests || due.wallets || due.slks) {
    app.with_each_tab([&due](auto& tab, const auto& uses) { tab.on_changes(due, uses); });
  }
}

std::size_t drain_daemon_events(App& app, PendingRefreshes& pending,
                                const std::function<std::optional<zere_zover::DaemonEvent>()>& next, Instant now) {
  std::size_t applied = 0;
  // next() is called until it yields nothing, and applied counts the events; the refreshes then
  // run once even when no event came, so a requests reload that was held back can still fire.
  for (; auto event = next(); ++applied) handle_daemon_event(app, *event, pending);
  run_refreshes(app, pending, now);
  return applied;
}

}  // namespace vorn::tui
