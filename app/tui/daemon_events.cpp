#include "tui/daemon_events.hpp"

namespace vorn::tui {

void handle_daemon_event(App& app, const zere_zover::DaemonEvent& event, PendingRefreshes& pending) {
  using zere_zover::DaemonEventType;
  switch (event.event) {
    case DaemonEventType::RequestReceived: {
      pending.requests = true;
      const auto* description = event.data.is_object() ? event.data.find("description") : nullptr;
      const std::string text = description && description->is_string() ? description->as_string() : "unknown";
      app.log_entry(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Info,
                                     "New request pending: " + text));
      return;
    }
    case DaemonEventType::RequestResolved: pending.requests = true; return;
    case DaemonEventType::BalanceUpdated: pending.wallets = true; return;
    case DaemonEventType::SlkChanged: pending.slks = true; return;
    case DaemonEventType::Shutdown: app.log_warn("Daemon is shutting down"); return;
    case DaemonEventType::WcSessionEvent: app.handle_wc_session_event(event.data); return;
    case DaemonEventType::TokensUpdated:
    case DaemonEventType::RelayStateChanged:
      return;
  }
}

void run_refreshes(App& app, const PendingRefreshes& pending) {
  if (pending.requests) app.refresh_requests();
  if (pending.wallets) app.refresh_wallets();
  if (pending.slks) app.refresh_slks();
}

void drain_daemon_events(App& app, const std::function<std::optional<zere_zover::DaemonEvent>()>& next) {
  PendingRefreshes pending;
  while (auto event = next()) handle_daemon_event(app, *event, pending);
  run_refreshes(app, pending);
}

}  // namespace vorn::tui
