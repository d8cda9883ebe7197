#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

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

// A named pipe another user put where the log was (after the start checked
// it) is skipped at once by every reader and writer of the log, the
// interface's and the export's: none waits for a reader or a writer that never
// comes, and nothing is written into it.
TEST(ActivityLogFile, AnotherUsersNamedPipeAtTheLogPathIsSkippedWithoutWaiting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a named pipe to another user";
  const fs::path dir = fs::temp_directory_path() / ("vorn-activity-fifo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto fifo = dir / "vorn.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chown(fifo.c_str(), 65534, 65534), 0);
  const auto entry = LogEntry::create(LogLevel::Info, LogCategory::Request, LogAction::Pending, "asked");
  struct Use {
    const char* what;
    std::function<std::string()> run;  // what the use reported
  };
  const std::vector<Use> uses = {
      {"append", [&] { return append_log_entry(fifo, entry) ? std::string("written") : std::string("skipped"); }},
      {"read", [&] { return read_log_file(fifo) ? std::string("read") : std::string("skipped"); }},
      {"export", [&] {
         ExportOptions o;
         o.log_file = fifo;
         o.output = dir / "e.gz";
         auto report = export_logs(o);
         return report ? std::string("exported") : report.error().to_string();
       }},
  };
  const std::vector<std::string> expected = {
      "skipped", "skipped",
      "IO error: " + fifo.string() + " is not a regular file of yours; nothing was read from it, choose the log with "
      "`vorn --log-file <LOG_FILE>`"};
  for (std::size_t i = 0; i < uses.size(); ++i) {
    SCOPED_TRACE(uses[i].what);
    auto done = std::async(std::launch::async, uses[i].run);
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "waits on the named pipe";
      // Both ends opened once: whoever waits in open goes on, and a reader then meets the end.
      ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
      done.wait();
      continue;
    }
    EXPECT_EQ(done.get(), expected[i]);
  }
  EXPECT_FALSE(fs::exists(dir / "e.gz"));
  fs::remove_all(dir);
}
