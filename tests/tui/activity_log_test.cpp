/*
 * Tests the interface's activity log and status lines through `App`: each log call may add to the
 * in-memory list, append a line to the log file and count an alert, under the level, cap and file
 * settings. Rotation is checked on the UI task but cut on a worker of the daemon port, and its
 * result comes back through the port's drain. Entries logged while a cut runs are held and written
 * after it. The `ActivityLog` fixture gives each test a fresh temporary directory, a fake daemon
 * and an `App` whose log file points into that directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <latch>

#include "../support/temp_dir.hpp"
#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "tui/activity_log_file.hpp"
#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

namespace fs = std::filesystem;

namespace activity_log_test {

using namespace vorn::tui;
using vorn::LogEntry;
using vorn_config::LogLevel;

namespace {

// Splits on newlines and drops them. A missing file gives an empty vector because the stream fails
// on the first read.
std::vector<std::string> file_lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Keeps only the permission bits. A missing file records a failure, but the test goes on and sees
// 0 from the zeroed `stat`.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) ADD_FAILURE() << "no file " << p;
  return st.st_mode & 0777;
}

struct ActivityLog : ::testing::Test {
  vorn_test::TempDir dir{"vorn-tui-log"};
  fs::path file = dir.path() / "vorn.log";
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  // Runs before every test body, so every entry logged in a test lands in the temporary directory.
  void SetUp() override { app.activity_log.file = file; }
};

// The level filters only the list. The file takes all three entries ("quiet", "loud", "dropped"),
// and alerts count the warning and the error even at `Off`.
TEST_F(ActivityLog, LevelFiltersTheListButNotTheFile) {
  app.config.settings.log_level = LogLevel::Warn;
  const auto before = app.activity_log.entries.size();
  app.log_info("quiet");
  EXPECT_EQ(app.activity_log.entries.size(), before);
  app.log_warn("loud");
  EXPECT_EQ(app.activity_log.entries.size(), before + 1);
  EXPECT_EQ(app.shared.unseen_alerts, 1u);
  app.config.settings.log_level = LogLevel::Off;
  app.log_error("dropped");
  EXPECT_EQ(app.activity_log.entries.size(), before + 1);
  EXPECT_EQ(app.shared.unseen_alerts, 2u);
  EXPECT_EQ(file_lines(file).size(), 3u);
  EXPECT_EQ(mode_of(file), 0600u);
  app.config.settings.log_to_file = false;
  app.log_error("memory only");
  EXPECT_EQ(file_lines(file).size(), 3u);
}

TEST_F(ActivityLog, CapRemovesTheOldestAndFollowKeepsTheNewestSelected) {
  app.config.settings.max_log_entries = 3;
  // Five entries under a cap of 3: m0 and m1 are dropped, m2 leads, and the selection stays on the
  // newest, at index 2.
  for (int i = 0; i < 5; ++i) app.log("m" + std::to_string(i));
  ASSERT_EQ(app.activity_log.entries.size(), 3u);
  EXPECT_EQ(app.activity_log.entries.front().message, "m2");
  EXPECT_EQ(app.logs_tab.selected, 2u);
}

TEST_F(ActivityLog, LoadCountsSkippedLinesAndKeepsGoingPastBadBytes) {
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 3; ++i) {
      out << LogEntry::create(LogLevel::Info, vorn::LogCategory::System, vorn::LogAction::Info, "e" + std::to_string(i))
                 .to_json_compact()
          << "\n";
      // Of the extra lines, only "plain text" and the bad bytes count as skipped (2); the
      // whitespace-only line is not counted.
      if (i == 0) out << "   \n" << "plain text\n" << "\xff\xfe broken\n";
    }
  }
  ::chmod(file.c_str(), 0600);
  app.load_logs_from_file();
  // 3 loaded entries, the load summary, then the start message: five in all, with the selection on
  // the last, index 4.
  ASSERT_EQ(app.activity_log.entries.size(), 5u);
  EXPECT_EQ(app.activity_log.entries[2].message, "e2");
  EXPECT_EQ(app.activity_log.entries[3].message, "Loaded 3 logs from file (2 lines skipped - old format or corrupted)");
  EXPECT_EQ(app.activity_log.entries[4].message, "VORN TUI started. Waiting for requests...");
  EXPECT_EQ(app.logs_tab.selected, 4u);
}

TEST_F(ActivityLog, ForeignOwnedFileIsRefusedAndEntriesStayInMemory) {
  { std::ofstream(file) << "x\n"; }
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << "tests run as root here";
  if (::geteuid() != 0) GTEST_SKIP() << "needs to create a file of another user";
  app.log("kept in memory");
  EXPECT_EQ(app.activity_log.entries.back().message, "kept in memory");
  // The other user's file keeps its single line and gets nothing appended.
  EXPECT_EQ(file_lines(file), std::vector<std::string>{"x"});
  app.config.settings.log_max_size_mb = 1;
  EXPECT_FALSE(vorn::read_log_file(file));
}

TEST_F(ActivityLog, RotationRunsOffTheUiTaskKeepsTheNewestHalfAndRecordsIt) {
  // One worker, held busy until the test lets it go: the rotation waits behind it.
  app.port = DaemonPort::stand_in({}, 1);
  std::latch release(1);
  std::atomic<bool> behind = false;
  // The port's only worker is held on the latch, so a rotation queued now cannot start until
  // `release` counts down.
  app.port->run([&release] { release.wait(); });
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 10'382; ++i) {
      std::string line = std::to_string(i);
      line.resize(100, 'x');
      out << line << "\n";
    }
  }
  ::chmod(file.c_str(), 0644);
  // 10,382 lines of 101 bytes is 1,048,582 bytes, six bytes over 1 MiB.
  ASSERT_EQ(fs::file_size(file), 1'048'582u);
  app.config.settings.log_max_size_mb = 1;
  app.check_log_rotation();
  ASSERT_TRUE(app.activity_log.cutting());
  EXPECT_EQ(fs::file_size(file), 1'048'582u) << "the UI task does not cut the file itself";
  // An entry while the rotation runs waits for it instead of going into the old file.
  app.log_info("during the rotation");
  EXPECT_EQ(fs::file_size(file), 1'048'582u);
  // A second check while a cut is pending queues nothing; the count below proves a single
  // rotation.
  app.check_log_rotation();
  // Queued behind the rotation on the single worker, so `behind` turning true means the rotation
  // has already run.
  app.port->run([&behind] { behind = true; });  // after any rotation handed over so far
  release.count_down();
  // The rotation's end reaches the UI task.
  ASSERT_TRUE(vorn_test::settle(app, [&] { return behind && !app.activity_log.cutting(); }));
  app.port->drain(app);
  EXPECT_EQ(std::ranges::count_if(app.activity_log.entries, [](const LogEntry& e) { return e.message.starts_with("Log file rotated"); }),
            1)
      << "one rotation at a time";
  const auto lines = file_lines(file);
  // The 5,190 kept lines, then the held entry, then the rotation record. The kept lines fit in
  // half the limit: 5,190 × 101 = 524,190 ≤ 524,288, and one more line would not.
  ASSERT_EQ(lines.size(), 5'192u);
  EXPECT_EQ(lines.front().substr(0, 4), "5192");
  auto held = LogEntry::deserialize(lines[lines.size() - 2]);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->message, "during the rotation");
  auto last = LogEntry::deserialize(lines.back());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->message, "Log file rotated: removed 5192 oldest entries, kept 5190");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_FALSE(fs::exists(dir.path() / "vorn.log.tmp"));
  // Within 30 s the file is not examined again.
  { std::ofstream(file, std::ios::app) << std::string(2'000'000, 'y') << "\n"; }
  app.check_log_rotation();
  EXPECT_FALSE(app.activity_log.cutting());
  EXPECT_EQ(file_lines(file).size(), 5'193u);
}

TEST(ActivityLogFile, ExactLimitIsNotRotatedAndInvalidTextIsKept) {
  vorn_test::TempDir dir{"vorn-tui-rot"};
  const auto file = dir.path() / "a.log";
  {
    std::ofstream out(file, std::ios::binary);
    // 1,048,575 bytes plus the newline is exactly 1,048,576, so a size equal to the limit is not
    // rotated.
    out << std::string(1'048'575, 'a') << "\n";
  }
  EXPECT_FALSE(vorn::rotate_log_file(file, 1));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 20'000; ++i) {
      std::string line = i == 19'990 ? std::string("\xff\xfe") : std::to_string(i);
      line.resize(99, 'x');
      out << line << "\n";
    }
  }
  auto rotated = vorn::rotate_log_file(file, 1);
  ASSERT_TRUE(rotated);
  EXPECT_EQ(*rotated, (vorn::LogRotation{20'000 - 5'242, 5'242}));
  const auto lines = file_lines(file);
  ASSERT_EQ(lines.size(), 5'242u);
  EXPECT_EQ(lines[5'242 - 10].substr(0, 2), "\xff\xfe");
  EXPECT_EQ(lines.back().substr(0, 5), "19999");
}

TEST(StatusLines, WalletStatusLivesByKindAndSettingsFiveSeconds) {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "x");
  const auto t0 = Clock::now();
  app.wallets_tab.status().text = "ok";
  app.settings_tab.status.text = "Settings saved";
  // The first pass stamps the lines set directly by text, and their five seconds count from it.
  app.clear_expired_status_messages(t0);
  app.clear_expired_status_messages(t0 + std::chrono::milliseconds(4'999));
  EXPECT_TRUE(app.wallets_tab.status().text);
  app.clear_expired_status_messages(t0 + std::chrono::seconds(5));
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_FALSE(app.settings_tab.status.text);
  // `error` stamps `set_at` itself. An error line lasts 15 s, and on expiry the kind goes back to
  // `Success`.
  app.wallets_tab.status().error("bad");
  const auto set = *app.wallets_tab.status().set_at;
  app.clear_expired_status_messages(set + std::chrono::seconds(14));
  EXPECT_TRUE(app.wallets_tab.status().text);
  app.clear_expired_status_messages(set + std::chrono::seconds(15));
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Success);
}

TEST(StatusLines, TheNoticeLivesByKindAsTheTabsLinesDoAndAStickyOneStays) {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "x");
  struct Case {
    Notice::Kind kind;
    bool sticky;
    long stays;  // whole seconds it is still shown after the pass that first sees it
  };
  // Info lasts 5 s, a warning 10 s and an error 15 s; a sticky error is still shown after an hour.
  for (const Case c : {Case{Notice::Kind::Info, false, 4}, Case{Notice::Kind::Warning, false, 9},
                       Case{Notice::Kind::Error, false, 14}, Case{Notice::Kind::Error, true, 3600}}) {
    // Gives each case its own trace number: kind times two, plus one when sticky.
    SCOPED_TRACE(static_cast<int>(c.kind) * 2 + (c.sticky ? 1 : 0));
    app.say("said", c.kind, c.sticky);
    const auto seen = Clock::now();
    app.clear_expired_status_messages(seen);
    app.clear_expired_status_messages(seen + std::chrono::seconds(c.stays) + std::chrono::milliseconds(999));
    EXPECT_TRUE(app.notice);
    app.clear_expired_status_messages(seen + std::chrono::seconds(c.stays + 1));
    EXPECT_EQ(app.notice.has_value(), c.sticky);
    // A clock that went back counts no time.
    app.say("said", c.kind, c.sticky);
    app.clear_expired_status_messages(seen);
    app.clear_expired_status_messages(seen - std::chrono::hours(1));
    EXPECT_TRUE(app.notice);
  }
}

// The command-line option wins over the settings, and the settings win over the data directory,
// where the log is named vorn.log.
TEST(LogPath, OptionThenSettingsThenBesideTheDatabase) {
  EXPECT_EQ(vorn::tui_activity_log_path(fs::path("/a.log"), fs::path("/b.log"), std::nullopt), "/a.log");
  EXPECT_EQ(vorn::tui_activity_log_path(std::nullopt, fs::path("/b.log"), std::nullopt), "/b.log");
  EXPECT_EQ(vorn::tui_activity_log_path(std::nullopt, std::nullopt, fs::path("/data")), "/data/vorn.log");
}

}  // namespace

}  // namespace activity_log_test
