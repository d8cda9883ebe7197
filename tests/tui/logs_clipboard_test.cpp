/*
 * Tests the clipboard layer and the Logs tab. The clipboard tests cover preview truncation, the
 * order in which backends are chosen, run_program's piping and time limit, and the OSC 52 backend.
 * The LogsTab fixture builds an App against a fake daemon, opens the Logs tab with its content
 * focused and swaps in an in-memory clipboard, so copies and pastes can be inspected directly.
 * Copy and paste outcomes are reported as a notice, or on the Wallets tab's own status line when
 * that tab is current, and also appended to the activity log. LogsView adds a 100×30 buffer for
 * drawing the tab.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "../support/temp_dir.hpp"
#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/clipboard.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"

namespace logs_clipboard_test {

using namespace vorn::tui;
using vorn::LogEntry;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_config::LogLevel;
using vorn_test::ch;
using vorn_test::code;

namespace {

// A clipboard that remembers what it was given, or fails with a fixed text.
struct MemoryClipboard {
  std::string text;
  std::optional<std::string> failure;
  // Both callbacks capture this, so the MemoryClipboard must outlive the returned Clipboard. The
  // fixture keeps both as members. Setting failure makes both set and get return that text.
  Clipboard handle() {
    return {[this](std::string_view t) -> std::expected<void, std::string> {
              if (failure) return std::unexpected(*failure);
              text = std::string(t);
              return {};
            },
            [this]() -> std::expected<std::string, std::string> {
              if (failure) return std::unexpected(*failure);
              return text;
            }};
  }
};

struct LogsTab : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  MemoryClipboard memory;
  void SetUp() override {
    app.current_tab = Tab::Logs;
    app.content_focused = true;
    app.clipboard = memory.handle();
  }
  // Each call logs "entry 0" to "entry n-1" after clearing. With follow on, the selection ends on
  // the newest entry, for example 29 for n = 30.
  void fill(std::size_t n) {
    app.activity_log.entries.clear();
    for (std::size_t i = 0; i < n; ++i) app.log_info("entry " + std::to_string(i));
  }
  void press(const KeyEvent& key, int times = 1) { vorn_test::press(app, key, times); }
  // The fallback text makes a failed comparison show that no notice was raised at all.
  std::string notice_text() const { return app.notice ? app.notice->text : std::string("(no notice)"); }
};

TEST(CopyPreview, CutsAtTwentyBytesOnACharacterBoundary) {
  struct Case {
    std::string text;
    std::string preview;
  };
  // Text of up to 20 bytes is kept whole. Longer text is cut to 20 bytes plus "...", so the
  // 44-character string keeps its first 20. In the é case, 1 + 9×2 = 19 bytes is the longest
  // prefix that does not split a character.
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {std::string(20, 'x'), std::string(20, 'x')},
      {"4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T", "4Nd1mBQtrMJVYVfKf2PJ..."},
      // "é" is two bytes: the 20th byte would split the tenth one.
      {"aéééééééééé", "aééééééééé..."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_preview(c.text), c.preview) << c.text;
}

TEST(ClipboardChoice, WaylandThenXThenTerminalThenNone) {
  // Builds a predicate that reports only the named helper programs as installed.
  const auto programs = [](std::set<std::string> have) {
    return [have](std::string_view p) { return have.contains(std::string(p)); };
  };
  const std::set<std::string> all = {"wl-copy", "wl-paste", "xclip"};
  struct Case {
    bool wayland, x, tty;
    std::set<std::string> have;
    std::optional<ClipboardBackend> expected;
  };
  // Wayland needs both wl-copy and wl-paste. Without xclip, an X session falls back to the
  // terminal. With no X display and no terminal, xclip alone gives no backend, even under Wayland.
  const std::vector<Case> cases = {
      {true, true, true, all, ClipboardBackend::Wayland},
      {true, true, true, {"wl-copy", "xclip"}, ClipboardBackend::X11},  // no wl-paste
      {false, true, true, all, ClipboardBackend::X11},
      {false, true, true, {}, ClipboardBackend::Osc52},
      {true, false, false, {"xclip"}, std::nullopt},
      {false, false, true, all, ClipboardBackend::Osc52},
      {false, false, false, all, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_clipboard_backend({c.wayland, c.x, c.tty, programs(c.have)}), c.expected)
        << c.wayland << c.x << c.tty;
  }
}

TEST(RunProgram, FeedsInputReadsOutputAndBoundsTheWait) {
  using namespace std::chrono_literals;
  // With the third argument true, the program's standard output is returned. The 300,000-byte
  // input checks that writing and reading do not deadlock on a full pipe.
  EXPECT_EQ(run_program({"cat"}, "hello\nworld", true, 5s), "hello\nworld");
  // A large input is not cut short by the pipe's buffer.
  const std::string big(300'000, 'z');
  EXPECT_EQ(run_program({"cat"}, big, true, 5s).value_or("").size(), big.size());
  // A nonzero exit is reported with the program name and its status.
  EXPECT_EQ(run_program({"sh", "-c", "exit 3"}, "", false, 5s).error(), "sh exited with status 3");
  EXPECT_EQ(run_program({"/nonexistent/xclip"}, "x", false, 5s).error(), "cannot start /nonexistent/xclip");
  // A helper that never reads nor ends is killed at the limit.
  const auto start = std::chrono::steady_clock::now();
  auto hung = run_program({"sleep", "30"}, big, false, 300ms);
  // The limit is reported in whole seconds, so 300 ms reads as "0 s".
  EXPECT_EQ(hung.error(), "sleep did not finish within 0 s");
  // The ten-second bound shows the wait was cut at the limit rather than running the full 30 s of
  // sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // A reader that goes away early does not take the caller with it (SIGPIPE).
  EXPECT_TRUE(run_program({"true"}, big, false, 5s).has_value() ||
              !run_program({"true"}, big, false, 5s).error().empty());
}

TEST(Osc52, CopyWritesTheSequenceAndPasteSaysWhy) {
  vorn_test::TempDir dir{"vorn-osc52"};
  const auto file = dir.path() / "tty";
  // The backend writes to whatever descriptor it is given. Here that is a regular file, so the
  // bytes can be read back.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto clip = make_clipboard(ClipboardBackend::Osc52, fd);
  ASSERT_TRUE(clip.set_text("hi!"));
  ::close(fd);
  std::ifstream in(file);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  // OSC 52 carries the text base64-encoded for the "c" selection, ended by BEL.
  EXPECT_EQ(written, "\x1b]52;c;aGkh\x07");
  // The terminal clipboard is write-only, so paste returns a reason instead of text.
  EXPECT_EQ(clip.get_text().error(), "the terminal clipboard cannot be read");
}

// On an empty list, moving and copying do nothing. G cannot move the selection, yet it still turns
// follow on.
TEST_F(LogsTab, EmptyListMovesNothingAndEndTurnsFollowOn) {
  app.activity_log.entries.clear();
  app.logs_tab.follow = false;
  press(code(KeyCode::Up));
  press(code(KeyCode::Down));
  press(ch(U'c'));
  EXPECT_EQ(app.logs_tab.selected, 0u);
  EXPECT_TRUE(memory.text.empty());
  press(ch(U'G'));
  EXPECT_EQ(app.logs_tab.selected, 0u);
  EXPECT_TRUE(app.logs_tab.follow);
}

// With view_height 10, moving up to 28 puts scroll at 28 − 10 + 1 = 19, keeping the selection on
// the bottom row. Moving down from 0 to 10 gives 10 − 10 + 1 = 1. Only a real upward move clears
// follow, and it also resets detail_scroll.
TEST_F(LogsTab, UpLeavesFollowOnlyWhenItMovesAndDownNeverTouchesIt) {
  fill(30);
  app.logs_tab.view_height = 10;
  ASSERT_TRUE(app.logs_tab.follow);
  ASSERT_EQ(app.logs_tab.selected, 29u);
  press(ch(U'j'));
  EXPECT_EQ(app.logs_tab.selected, 29u);
  EXPECT_TRUE(app.logs_tab.follow);
  app.logs_tab.detail_scroll = 7;
  press(ch(U'k'));
  EXPECT_EQ(app.logs_tab.selected, 28u);
  EXPECT_FALSE(app.logs_tab.follow);
  EXPECT_EQ(app.logs_tab.scroll, 19u);
  EXPECT_EQ(app.logs_tab.detail_scroll, 0u);
  press(ch(U'g'));
  EXPECT_EQ(app.logs_tab.selected, 0u);
  press(ch(U'k'));
  EXPECT_EQ(app.logs_tab.selected, 0u);
  EXPECT_FALSE(app.logs_tab.follow);
  press(ch(U'j'), 10);
  EXPECT_EQ(app.logs_tab.selected, 10u);
  EXPECT_EQ(app.logs_tab.scroll, 1u);
  EXPECT_FALSE(app.logs_tab.follow);
}

// PageDown stops at a detail scroll of 100 however often it is pressed, and PageUp from 5 clamps
// at 0. w and r flip wrap and raw from their starting values. Turning follow back on moves the
// selection from 0 to the newest entry, index 2.
TEST_F(LogsTab, DetailPagingIsBoundedAndTheSwitchesFlip) {
  fill(3);
  press(code(KeyCode::PageDown), 12);
  EXPECT_EQ(app.logs_tab.detail_scroll, 100u);
  app.logs_tab.detail_scroll = 5;
  press(code(KeyCode::PageUp));
  EXPECT_EQ(app.logs_tab.detail_scroll, 0u);
  press(ch(U'w'));
  press(ch(U'r'));
  EXPECT_FALSE(app.logs_tab.wrap);
  EXPECT_TRUE(app.logs_tab.raw);
  press(ch(U'f'));
  EXPECT_FALSE(app.logs_tab.follow);
  press(ch(U'g'));
  press(ch(U'f'));
  EXPECT_TRUE(app.logs_tab.follow);
  EXPECT_EQ(app.logs_tab.selected, 2u);
}

// The human form is copied by default and the pretty JSON form after r. The first copy appended a
// log entry, so the selection is put back on entry 1 before copying again.
TEST_F(LogsTab, CopyTakesTheChosenFormAndReportsAPreview) {
  fill(2);
  const auto& entry = app.activity_log.entries[1];
  const std::string human = entry.to_human_readable();
  const std::string json = entry.to_json_pretty();
  press(ch(U'c'));
  EXPECT_EQ(memory.text, human);
  // Said on the tab where it was made, not on the Wallets tab.
  EXPECT_EQ(notice_text(), "Copied: " + copy_preview(human));
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(app.activity_log.entries.back().message, "Copied to clipboard: " + copy_preview(human));
  press(ch(U'r'));
  app.logs_tab.selected = 1;
  press(ch(U'c'));
  EXPECT_EQ(memory.text, json);
}

// With a hidden preview, the whole secret reaches the clipboard, but the notice, the in-memory log
// and the log file on disk only say "(hidden)".
TEST_F(LogsTab, ASecretIsCopiedWhole_ButShownNowhere) {
  vorn_test::TempDir dir{"vorn-copy-secret"};
  // Setting a file makes the activity log write to disk too, so the file can be searched for the
  // secret below.
  app.activity_log.file = dir.path() / "vorn.log";
  const std::string seed = "abandon ability able about above absent absorb abstract absurd abuse access accident";
  ASSERT_TRUE(vorn::tui::AppShell(app).copy(seed, CopyPreview::Hidden));
  EXPECT_EQ(memory.text, seed);
  EXPECT_EQ(notice_text(), "Copied: (hidden)");
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(app.activity_log.entries.back().message, "Copied to clipboard: (hidden)");
  std::ifstream in(app.activity_log.file->string());
  std::string file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(file.find("(hidden)"), std::string::npos);
  EXPECT_EQ(file.find("abandon"), std::string::npos);
}

// A backend failure raises an Error notice and one log entry each for copy and paste, and paste
// returns nothing. With no clipboard at all, only a notice is raised, so the log count stays at
// before + 2 to the end.
TEST_F(LogsTab, FailuresAndAbsenceAreReported) {
  memory.failure = "xclip exited with status 1";
  const auto before = app.activity_log.entries.size();
  EXPECT_FALSE(vorn::tui::AppShell(app).copy("abc", vorn::tui::CopyPreview::Shown));
  EXPECT_EQ(notice_text(), "Copy failed: xclip exited with status 1");
  EXPECT_EQ(app.notice->kind, vorn::tui::Notice::Kind::Error);
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(app.activity_log.entries.back().message, "Clipboard copy failed: xclip exited with status 1");
  EXPECT_EQ(vorn::tui::AppShell(app).paste(), std::nullopt);
  EXPECT_EQ(notice_text(), "Paste failed: xclip exited with status 1");
  EXPECT_EQ(app.activity_log.entries.back().message, "Clipboard paste failed: xclip exited with status 1");
  EXPECT_EQ(app.activity_log.entries.size(), before + 2);

  app.clipboard.reset();
  EXPECT_FALSE(vorn::tui::AppShell(app).copy("abc", vorn::tui::CopyPreview::Shown));
  EXPECT_EQ(notice_text(), "Clipboard not available");
  EXPECT_EQ(vorn::tui::AppShell(app).paste(), std::nullopt);
  EXPECT_EQ(notice_text(), "Clipboard not available");
  EXPECT_FALSE(app.wallets_tab.status().text);

  // On the Wallets tab the same is said on its own status line.
  app.notice.reset();
  app.current_tab = Tab::Wallets;
  EXPECT_FALSE(vorn::tui::AppShell(app).copy("abc", vorn::tui::CopyPreview::Shown));
  EXPECT_EQ(app.wallets_tab.status().text, "Clipboard not available");
  EXPECT_FALSE(app.notice);
  EXPECT_EQ(app.activity_log.entries.size(), before + 2);
}

struct LogsView : LogsTab {
  vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 100, 30}};
  // The buffer is reset before each draw so cells from an earlier draw cannot match a search. The
  // tab is drawn alone into the whole 100×30 area.
  void draw() {
    buffer.reset();
    vorn_term::Frame frame(buffer);
    app.logs_tab.draw(frame, buffer.area(), app.scene());
  }
  std::string row(std::uint16_t y) const { return buffer.row_text(y); }
};

// The title lists the key help while the log is empty. Drawing sets view_height to 13, which is 15
// list rows minus two borders, with the detail pane starting at row 15.
TEST_F(LogsView, EmptyLogShowsPlaceholders) {
  app.activity_log.entries.clear();
  draw();
  EXPECT_NE(row(0).find(" Logs(↑↓/jk=nav, f=follow, w=wrap, r=raw, c=copy, G=end) "), std::string::npos) << row(0);
  EXPECT_NE(row(1).find("No logs yet."), std::string::npos);
  EXPECT_NE(row(15).find(" Detail [Human] [wrap] "), std::string::npos) << row(15);
  EXPECT_NE(row(16).find("Select a log entry to view details"), std::string::npos);
  EXPECT_EQ(app.logs_tab.view_height, 13u);
}

TEST_F(LogsView, FollowShowsTheNewestWindowAndMarksTheSelection) {
  fill(100);
  app.activity_log.entries.front().level = LogLevel::Error;
  // view_height is zeroed to show that drawing recomputes it.
  app.logs_tab.view_height = 0;
  draw();
  ASSERT_EQ(app.logs_tab.view_height, 13u);
  EXPECT_NE(row(0).find(" Logs (100/100 [FOLLOW]) "), std::string::npos) << row(0);
  // Following shows the last 13 of 100 entries, from 100 − 13 = 87 to 99, on rows 1 to 13.
  EXPECT_NE(row(1).find("entry 87"), std::string::npos) << row(1);
  EXPECT_NE(row(13).find("entry 99"), std::string::npos) << row(13);
  // Only the selected newest entry, on row 13, is drawn reversed.
  EXPECT_EQ(buffer.at(1, 13).modifiers & vorn_term::kReversed, vorn_term::kReversed);
  EXPECT_EQ(buffer.at(1, 12).modifiers & vorn_term::kReversed, 0);
  // Entry 0 is at Error level but is outside the window, so row 1 uses the plain text colour.
  EXPECT_EQ(buffer.at(1, 1).fg, app.theme.text);

  app.logs_tab.follow = false;
  app.logs_tab.scroll = 0;
  app.logs_tab.selected = 0;
  app.logs_tab.raw = true;
  app.logs_tab.wrap = false;
  draw();
  // Scrolled to the top, entry 0 is now on row 1 and is drawn in the theme's red. The raw and
  // no-wrap switches change the detail title and show JSON.
  EXPECT_EQ(buffer.at(1, 1).fg, app.theme.red);
  EXPECT_NE(row(15).find(" Detail [JSON] [no-wrap] "), std::string::npos) << row(15);
  EXPECT_NE(row(16).find("{"), std::string::npos) << row(16);
}

}  // namespace

}  // namespace logs_clipboard_test
