// The interface's activity log: the entries the Logs tab lists and the file
// they are written to (JSON Lines), loaded at start-up and cut by size off the
// UI task. While a cut runs, the lines meant for the file wait here and are
// written after it, so none goes into a file about to be replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "tui/activity_log_file.hpp"
#include "tui/clock.hpp"
#include "tui/log_entry.hpp"

namespace vorn::tui {

class ActivityLog {
 public:
  // What adding an entry did, for the Logs tab's counters.
  struct Added {
    bool alert = false;           // a warning or an error
    bool listed = false;          // kept in the list (its level is shown)
    bool dropped_oldest = false;  // the list was full and lost its oldest entry
    // Set when the file could not be written after it could (or at the first
    // write): what to tell the human. The entry is kept in the list all the same.
    std::optional<std::string> file_skipped;
  };
  // A cut of the file that is due.
  struct Cut {
    std::filesystem::path file;
    std::uint32_t max_size_mb = 0;
  };

  std::vector<LogEntry> entries;              // oldest first, at most the configured number
  std::optional<std::filesystem::path> file;  // none: the log is kept in memory only

  // Writes `entry` to the file when the settings ask for one, and keeps it in
  // the list when its level is shown.
  Added add(LogEntry entry, const vorn_config::Settings& settings);
  // Replaces the list with the file's entries of a shown level (the newest
  // ones), then a line saying what was loaded and the start-up line.
  void load(const vorn_config::Settings& settings);

  // The cut to run now, if one is due: a size limit is set, none is running
  // and the last check was 30 s ago or more. It counts as running from here.
  std::optional<Cut> begin_cut(const vorn_config::Settings& settings, Instant now);
  // After the cut: the held lines go into the new file; the entry recording
  // the cut, when there was one.
  std::optional<LogEntry> end_cut(const std::optional<LogRotation>& rotation);
  bool cutting() const { return cutting_; }
  // Whether the log has how the send of this signature ended (landed, or did
  // not land): an entry added since the start, or a line of the file as it
  // was loaded, whatever its level. A kept send's end is logged once, also
  // by a terminal started again while the daemon still lists it.
  bool send_end_logged(std::string_view signature) const { return send_ends_.contains(signature); }
  // The next check may start a cut at once (tests and benchmarks).
  void forget_last_check() { last_check_.reset(); }

 private:
  bool cutting_ = false;              // one cut at a time; its end comes back through the port
  std::string held_;                  // whole lines waiting for the running cut to end
  std::optional<Instant> last_check_;
  bool file_failing_ = false;         // the last write to the file failed (told once)
  std::set<std::string, std::less<>> send_ends_;  // the signatures whose send's end is logged

  void note_send_end(const LogEntry& entry);
};

}  // namespace vorn::tui
