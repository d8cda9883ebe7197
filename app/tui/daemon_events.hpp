// Applying what the daemon pushes. Every event reaches every tab at once (its
// `on_event`) and its activity entry is written at once; the lists the events
// say changed reach the tabs once per drain (their `on_changes`). The
// request list (the one a flood of agents makes long) is loaded off the UI task,
// one load at a time and at most once every kRequestsRefreshGap, so a key typed
// during a flood never waits for a list load.
#pragma once

#include <functional>
#include <chrono>
#include <cstddef>
#include <optional>

#include "proto/daemon_messages.hpp"
#include "tui/app.hpp"
#include "tui/link_change.hpp"

namespace vorn::tui {

inline constexpr auto kRequestsRefreshGap = std::chrono::milliseconds(250);

// Refreshes asked for and not run yet; kept by the UI loop from pass to pass.
struct PendingRefreshes {
  bool requests = false;
  bool wallets = false;
  bool slks = false;
  std::optional<Instant> requests_refreshed_at;
};

void handle_daemon_event(App& app, const zere_zover::DaemonEvent& event, PendingRefreshes& pending);
// Tells the tabs what is pending; a change to the requests said within the gap
// of the last reload, or while a tab loads off the UI task, stays pending for a
// later pass.
void run_refreshes(App& app, PendingRefreshes& pending, Instant now);

// Shows a lost daemon connection at once (status bar, Dashboard) and, once it
// is back, says so and has every tab load again what it shows of the daemon
// (`on_reconnected`: requests, wallets, keys and contacts).
void apply_link_change(App& app, LinkChange change);

// Takes events from `next` until it has none, then runs the refreshes that are due.
// Returns how many events it applied.
std::size_t drain_daemon_events(App& app, PendingRefreshes& pending,
                                const std::function<std::optional<zere_zover::DaemonEvent>()>& next, Instant now);

}  // namespace vorn::tui
