// Background work reports on a later pass of the UI loop: tests drain the
// port as the loop would until what they wait for has happened.
#pragma once

#include <chrono>
#include <thread>

#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

namespace vorn_test {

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
