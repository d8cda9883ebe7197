// Polls a condition until it holds or a generous limit passes, so tests wait
// for what they need instead of sleeping a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace vorn_test {

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds step = std::chrono::milliseconds(1),
                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace vorn_test
