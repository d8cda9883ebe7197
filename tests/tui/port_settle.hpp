// Daemon replies and background work report on a later pass of the UI loop:
// tests drain the port as the loop would, through `pump` (a stand-in daemon's
// replies, which are all there at once) or `settle` (work on the workers).
#pragma once

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "config/key_combo.hpp"
#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

namespace vorn_test {

// Runs what has come back, pass after pass, until a pass finds nothing: the UI
// loop's passes with no key pressed in between. A reply's `then` that asks the
// daemon again is answered on the next pass.
inline void pump(vorn::tui::App& app) {
  constexpr int kPassLimit = 1000;
  for (int pass = 0; pass < kPassLimit; ++pass) {
    if (app.port->drain(app) == 0) return;
  }
  ADD_FAILURE() << "the port never fell quiet";
}

// A key as the UI loop takes it, `times` over: each key, then the passes that
// bring what it asked of a stand-in daemon.
inline void press(vorn::tui::App& app, const vorn_config::KeyEvent& key, int times = 1) {
  for (int i = 0; i < times; ++i) {
    app.handle_key_event(key);
    pump(app);
  }
}

// Drains until `done()` holds, for at most `limit`; false when it never did.
template <class Done>
bool settle(vorn::tui::App& app, Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    app.port->drain(app);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vorn_test
