// The one writer of activity entries, its family of small operations, loading
// the file at start-up and rotating it by size (off the UI task).
#include <string>

#include "activity_log_file.hpp"
#include "json/utf8.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

namespace vorn::tui {
namespace {

constexpr std::string_view kTarget = "vorn::handlers::logging";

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
  return setting != LogLevel::Off && rank(entry) >= rank(setting);
}

LogEntry rotation_entry(const LogRotation& r) {
  return LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Info,
                          "Log file rotated: removed " + std::to_string(r.removed) + " oldest entries, kept " +
                              std::to_string(r.kept));
}

}  // namespace

void App::log_entry(LogEntry entry) {
  const auto& settings = config.settings;
  if (settings.log_to_file && log_file_path && log_rotation.running) {
    log_rotation.held += entry.to_json_compact() + "\n";
  } else if (settings.log_to_file && log_file_path) {
    if (auto written = append_log_entry(*log_file_path, entry); !written) {
      vorn_telemetry::error(kTarget, "Failed to write to log file: " + written.error().message());
    }
  }
  const bool alert = entry.level == LogLevel::Warn || entry.level == LogLevel::Error;
  const bool listed = kept_in_list(entry.level, settings.log_level);
  bool dropped_oldest = false;
  if (listed) {
    log_entries.push_back(std::move(entry));
    dropped_oldest = log_entries.size() > settings.max_log_entries;
    if (dropped_oldest) log_entries.erase(log_entries.begin());
  }
  logs_tab.on_entry(alert, listed, dropped_oldest, log_entries.size());
}

void App::log(std::string message) {
  log_entry(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Info, message));
}
void App::log_info(std::string_view message) {
  log_entry(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Info, message));
}
void App::log_warn(std::string_view message) {
  log_entry(LogEntry::create(LogLevel::Warn, LogCategory::System, LogAction::Warning, message));
}
void App::log_debug(std::string message) {
  log_entry(LogEntry::create(LogLevel::Debug, LogCategory::System, LogAction::Debug, message));
}
void App::log_error(std::string message) {
  log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, LogAction::Error, message));
}
void App::log_system_error(LogAction action, std::string_view error) {
  log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, action, error).with_error(error));
}
void App::log_request(LogAction action, std::string_view request_id, std::string_view message) {
  log_entry(LogEntry::create(LogLevel::Info, LogCategory::Request, action, message).with_request(request_id));
}
void App::log_slk(LogAction action, const vorn_codec::Uuid& id, std::string_view name, std::string_view message) {
  log_entry(LogEntry::create(LogLevel::Info, LogCategory::Slk, action, message).with_slk(id, name));
}
void App::load_logs_from_file() {
  if (!log_file_path) return;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(*log_file_path, ec))) return;
  auto content = read_log_file(*log_file_path);
  if (!content) {
    std::string quoted = "\"" + log_file_path->string() + "\"";
    vorn_telemetry::warn(kTarget, "Failed to open log file for reading: " + quoted);
    return;
  }
  const auto& settings = config.settings;
  log_entries.clear();
  std::size_t loaded = 0;
  std::size_t skipped = 0;
  std::string_view rest = *content;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!vorn_json::is_valid_utf8(line)) {
      ++skipped;
      continue;
    }
    const auto first = line.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) continue;
    auto entry = LogEntry::deserialize(line);
    if (!entry) {
      ++skipped;
      continue;
    }
    if (!kept_in_list(entry->level, settings.log_level)) continue;
    log_entries.push_back(std::move(*entry));
    ++loaded;
  }
  if (log_entries.size() > settings.max_log_entries) {
    log_entries.erase(log_entries.begin(),
                      log_entries.begin() + static_cast<std::ptrdiff_t>(log_entries.size() - settings.max_log_entries));
  }
  logs_tab.on_reloaded(log_entries.size());
  if (loaded > 0 || skipped > 0) {
    std::string message = "Loaded " + std::to_string(loaded) + " logs from file";
    if (skipped > 0) message += " (" + std::to_string(skipped) + " lines skipped - old format or corrupted)";
    log_entries.push_back(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Load, message));
    logs_tab.on_reloaded(log_entries.size());
  }
  log_entries.push_back(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup,
                                         "VORN TUI started. Waiting for requests..."));
  logs_tab.on_reloaded(log_entries.size());
}

namespace {

// On the UI task, once the rotation is done: the held lines go into the new file, then the record of the cut.
void finish_log_rotation(App& app, const std::optional<LogRotation>& rotation) {
  auto& job = app.log_rotation;
  if (!job.held.empty() && app.log_file_path) {
    if (auto written = append_log_text(*app.log_file_path, job.held); !written) {
      vorn_telemetry::error(kTarget, "Failed to write to log file: " + written.error().message());
    }
  }
  job.held.clear();
  job.running = false;
  if (rotation) app.log_entry(rotation_entry(*rotation));
}

}  // namespace

void App::check_log_rotation() {
  const auto max_mb = config.settings.log_max_size_mb;
  if (max_mb == 0 || !log_file_path || log_rotation.running) return;
  const auto now = Clock::now();
  if (last_rotation_check && now - *last_rotation_check < std::chrono::seconds(30)) return;
  last_rotation_check = now;
  log_rotation.running = true;
  port->work<std::optional<LogRotation>>([file = *log_file_path, max_mb] { return rotate_log_file(file, max_mb); },
                                         finish_log_rotation);
}

}  // namespace vorn::tui
