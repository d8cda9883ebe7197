// What a daemon action comes back as, and what the interface runs with it.
#pragma once

#include <expected>
#include <functional>

#include "client/error.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn::tui {

struct App;

// A daemon action's reply: its data, or the failure.
using DaemonReply = std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError>;
// A stand-in daemon that answers in place (unit tests).
using DaemonRequest = std::function<DaemonReply(zere_zover::DaemonAction)>;
// What runs on the UI task once a daemon action is answered.
using DaemonThen = std::function<void(App&, DaemonReply)>;

}  // namespace vorn::tui
