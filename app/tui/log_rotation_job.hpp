// Rotating the activity log off the UI task: cutting a file of 100 MB takes
// seconds. While a rotation runs, the lines meant for the file wait here and
// are written after it, so none goes into a file about to be replaced.
#pragma once

#include <optional>
#include <string>

#include "activity_log_file.hpp"
#include "tui/one_job.hpp"

namespace vorn::tui {

struct LogRotationDone {
  std::optional<LogRotation> rotation;  // none when nothing was cut
};

struct LogRotationJob {
  OneJob<LogRotationDone> job;
  std::string held;  // whole lines waiting for the running rotation to end
};

}  // namespace vorn::tui
