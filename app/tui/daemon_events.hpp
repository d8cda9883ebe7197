// Applying what the daemon pushes. Every event's activity entry is written at
// once; the list refreshes an event asks for run at most once per drain, so a
// flood of agent requests cannot hold the approval screen.
#pragma once

#include <functional>
#include <optional>

#include "proto/daemon_messages.hpp"
#include "tui/app.hpp"

namespace vorn::tui {

struct PendingRefreshes {
  bool requests = false;
  bool wallets = false;
  bool slks = false;
};

void handle_daemon_event(App& app, const zere_zover::DaemonEvent& event, PendingRefreshes& pending);
void run_refreshes(App& app, const PendingRefreshes& pending);

// Takes events from `next` until it has none, then runs the refreshes they asked for.
void drain_daemon_events(App& app, const std::function<std::optional<zere_zover::DaemonEvent>()>& next);

}  // namespace vorn::tui
