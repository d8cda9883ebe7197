// Where finished background work waits for the UI task: closures any thread
// may post, run by the UI loop's drain in the order they arrived.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vorn::tui {

struct App;

class PortInbox {
 public:
  void post(std::function<void(App&)> then);
  std::deque<std::function<void(App&)>> take();

 private:
  std::mutex mu_;                                 // guards queue_
  std::deque<std::function<void(App&)>> queue_;  // oldest first
};

}  // namespace vorn::tui
