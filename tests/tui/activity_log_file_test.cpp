#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A stream the user names as the log (/dev/null, /dev/stderr) is written as it
// is and holds nothing to read back; reading it neither fails nor waits.
TEST(ActivityLogFile, AStreamNamedAsTheLogIsWrittenAsItIs) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-activity-stream-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // As /dev/stderr leads to /proc/self/fd/2.
  const auto to_pipe = dir / "stderr";
  fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), to_pipe);
  const auto entry = LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup, "streamed");
  ASSERT_TRUE(append_log_entry(to_pipe, entry));
  char got[4096];
  const auto n = ::read(ends[0], got, sizeof got);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(n)), entry.to_json_compact() + "\n");
  auto read_back = read_log_file(to_pipe);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, "");

  ASSERT_TRUE(append_log_entry("/dev/null", entry));
  auto from_null = read_log_file("/dev/null");
  ASSERT_TRUE(from_null);
  EXPECT_EQ(*from_null, "");
  struct stat st{};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ::close(ends[0]);
  ::close(ends[1]);
  fs::remove_all(dir);
}
