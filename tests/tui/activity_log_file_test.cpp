#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log_export.hpp"
#include "tui/activity_log_file.hpp"

using namespace vorn;
namespace fs = std::filesystem;

TEST(ActivityLogFile, AppendsReadableLinesOwnerOnlyAndRefusesLinks) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-activity-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto file = dir / "vorn.log";
  auto a = LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup, "one\ntwo");
  auto b = LogEntry::create(LogLevel::Error, LogCategory::Transaction, LogAction::SendFailed, "x").with_error("boom");
  ASSERT_TRUE(append_log_entry(file, a));
  ASSERT_TRUE(append_log_entry(file, b));
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::ifstream in(file);
  std::string line;
  std::vector<LogEntry> read;
  while (std::getline(in, line)) read.push_back(*LogEntry::deserialize(line));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], a);
  EXPECT_EQ(read[1], b);

  ExportOptions o;
  o.log_file = file;
  o.output = dir / "e.gz";
  o.min_level = LogLevel::Warn;
  auto report = export_logs(o);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->entries_exported, 1u);

  fs::create_symlink(dir / "elsewhere", dir / "link.log");
  EXPECT_FALSE(append_log_entry(dir / "link.log", a));
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  fs::remove_all(dir);
}

// A log found there already is ours to write only when nobody else may write
// it; one of ours that others may read is made 0600 again before a line goes in.
TEST(ActivityLogFile, AFileOthersMayWriteIsRefusedAndOneOthersMayReadIsNarrowed) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-activity-modes-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto file = dir / "vorn.log";
  const auto entry = LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup, "x");
  struct Case {
    mode_t mode;
    bool written;
    unsigned mode_after;
  };
  for (const Case c : {Case{0644, true, 0600}, Case{0666, false, 0666}, Case{0620, false, 0620}}) {
    fs::remove(file);
    std::ofstream(file).close();
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(append_log_entry(file, entry).has_value(), c.written) << std::oct << c.mode;
    EXPECT_EQ(fs::file_size(file) > 0, c.written) << std::oct << c.mode;
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode_after) << std::oct << c.mode;
  }
  fs::remove_all(dir);
}
