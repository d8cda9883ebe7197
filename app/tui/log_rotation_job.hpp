// Rotating the activity log off the UI task: cutting a file of 100 MB takes
// seconds. While a rotation runs, the lines meant for the file wait here and
// are written after it, so none goes into a file about to be replaced.
#pragma once

#include <string>

namespace vorn::tui {

struct LogRotationJob {
  bool running = false;  // one rotation at a time; its end comes back through the port
  std::string held;      // whole lines waiting for the running rotation to end
};

}  // namespace vorn::tui
