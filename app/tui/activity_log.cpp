/*
 * Keeps the activity log's in-memory list and its file. add filters each entry by level, writes it
 * to the file, and caps the list. load rebuilds the list from the file at start-up. begin_cut and
 * end_cut bracket a rotation of the file: between them, add holds new lines in held_ instead of
 * writing them, and end_cut appends them once the rotation is done. Send ends are recorded by
 * signature both when adding and when loading.
 */
#include "tui/activity_log.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "json/utf8.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn::tui {
namespace {

// Telemetry target for this module's warnings and write errors.
constexpr std::string_view kTarget = "vorn::handlers::logging";
// begin_cut runs at most once per this gap, even when called every loop pass.
constexpr auto kCheckGap = std::chrono::seconds(30);

// Orders the levels for comparison; Off ranks highest.
int rank(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return 0;
    case LogLevel::Info: return 1;
    case LogLevel::Warn: return 2;
    case LogLevel::Error: return 3;
    case LogLevel::Off: return 4;
  }
  return 4;
}

// Whether the in-memory list keeps an entry of this level.
bool kept_in_list(LogLevel entry, LogLevel setting) {
  // Setting Off keeps nothing; otherwise an entry is kept at or above the setting. For example,
  // with Warn (2), Info (1) is dropped and Error (3) is kept.
  return setting != LogLevel::Off && rank(entry) >= rank(setting);
}

void report_write_failure(const std::error_code& e) {
  vorn_telemetry::error(kTarget, "Failed to write to log file: " + e.message());
}

// What the human is told when the file is skipped.
std::string skipped_text(const std::filesystem::path& file, const std::error_code& e) {
  // open_own's refusal: a named pipe, a link, another user's file put there.
  const std::string why = e == std::errc::permission_denied ? "not a regular file of yours" : e.message();
  // The reason first: a narrow status bar cuts the end.
  return "Activity log skipped, " + why + ": " + file.string() + " (entries stay on screen only)";
}

}  // namespace

void ActivityLog::note_send_end(const LogEntry& entry) {
  const bool end = entry.action == LogAction::SendSuccess || entry.action == LogAction::SendFailed;
  // Only SendSuccess or SendFailed entries that carry a signature are recorded.
  if (end && entry.tx_signature) send_ends_.insert(*entry.tx_signature);
}

ActivityLog::Added ActivityLog::add(LogEntry entry, const vorn_config::Settings& settings) {
  Added added;
  note_send_end(entry);
  // During a cut, lines are queued in held_ for end_cut to append.
  if (settings.log_to_file && file && cutting_) {
    held_ += entry.to_json_compact() + "\n";
  } else if (settings.log_to_file && file) {
    auto written = append_log_entry(*file, entry);
    if (!written) {
      report_write_failure(written.error());
      // The human is told only at the start of a failing streak; a later success clears
      // file_failing_, so the next failure is shown again.
      if (!file_failing_) added.file_skipped = skipped_text(*file, written.error());
    }
    file_failing_ = !written;
  }
  // Alerts are flagged for any entry at Warn or Error, even one the level setting leaves out of
  // the list.
  added.alert = entry.level == LogLevel::Warn || entry.level == LogLevel::Error;
  added.listed = kept_in_list(entry.level, settings.log_level);
  if (added.listed) {
    entries.push_back(std::move(entry));
    // The list stays within max_log_entries by dropping its oldest entry. For example, with a cap
    // of 500, the 501st entry removes the first.
    added.dropped_oldest = entries.size() > settings.max_log_entries;
    if (added.dropped_oldest) entries.erase(entries.begin());
  }
  return added;
}

void ActivityLog::load(const vorn_config::Settings& settings) {
  if (!file) return;
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link still counts as present and goes on
  // to read_log_file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(*file, ec))) return;
  auto content = read_log_file(*file);
  if (!content) {
    vorn_telemetry::warn(kTarget, "Failed to open log file for reading: \"" + file->string() + "\"");
    return;
  }
  entries.clear();
  std::size_t loaded = 0;
  std::size_t skipped = 0;
  std::string_view rest = *content;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    // Lines that are not valid UTF-8 are counted as skipped; blank lines are passed over without
    // being counted.
    if (!vorn_json::is_valid_utf8(line)) {
      ++skipped;
      continue;
    }
    if (line.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) continue;
    auto entry = LogEntry::deserialize(line);
    if (!entry) {
      ++skipped;
      continue;
    }
    // Send ends are recorded before the level filter, so filtered entries still count.
    note_send_end(*entry);
    if (!kept_in_list(entry->level, settings.log_level)) continue;
    entries.push_back(std::move(*entry));
    ++loaded;
  }
  // Keeps the newest max_log_entries loaded entries.
  if (entries.size() > settings.max_log_entries) {
    entries.erase(entries.begin(),
                  entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - settings.max_log_entries));
  }
  // The summary and start-up entries are appended after the trim.
  if (loaded > 0 || skipped > 0) {
    std::string message = "Loaded " + std::to_string(loaded) + " logs from file";
    if (skipped > 0) message += " (" + std::to_string(skipped) + " lines skipped - old format or corrupted)";
    entries.push_back(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Load, message));
  }
  entries.push_back(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup,
                                     "VORN TUI started. Waiting for requests..."));
}

std::optional<ActivityLog::Cut> ActivityLog::begin_cut(const vorn_config::Settings& settings, Instant now) {
  // No cut when rotation is off (size 0), there is no file, or a cut is already under way.
  if (settings.log_max_size_mb == 0 || !file || cutting_) return std::nullopt;
  // last_check_ is set only when a cut actually begins.
  if (last_check_ && now - *last_check_ < kCheckGap) return std::nullopt;
  last_check_ = now;
  cutting_ = true;
  return Cut{*file, settings.log_max_size_mb};
}

std::optional<LogEntry> ActivityLog::end_cut(const std::optional<LogRotation>& rotation) {
  // Held lines go after the rotated content. A failure here is only reported to telemetry and does
  // not set file_skipped.
  if (!held_.empty() && file) {
    if (auto written = append_log_text(*file, held_); !written) report_write_failure(written.error());
  }
  held_.clear();
  cutting_ = false;
  // Without a rotation result there is nothing to announce.
  if (!rotation) return std::nullopt;
  return LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Info,
                          "Log file rotated: removed " + std::to_string(rotation->removed) + " oldest entries, kept " +
                              std::to_string(rotation->kept));
}

}  // namespace vorn::tui
