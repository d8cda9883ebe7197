// `vorn tui` end to end in tmux with a real daemon.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace tmux_scenarios_test {
namespace {

using vorn_test::daemons_of;
using vorn_test::TmuxHarness;
using vorn_test::shell_quote;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kStartDeadline = std::chrono::seconds(20);

// The interface between two `stty -g` snapshots; the pane stays open afterwards.
std::string tui_script(const TmuxHarness& h, const std::string& extra_env = "") {
  const auto out = h.out_dir().string();
  return "stty -g > " + out + "/before; " + extra_env + " sh -c 'echo $$ > " + out + "/pid; exec \"$0\" tui' " +
         shell_quote(kVorn) + " 2> " + out + "/stderr; echo $? > " + out + "/rc; stty -g > " + out +
         "/after; exec sleep 600";
}

// The screen's rows split into their characters (each glyph here is one column wide).
std::vector<std::string> columns_of(const std::string& row) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < row.size();) {
    const auto c = static_cast<unsigned char>(row[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(row.substr(i, n));
    i += n;
  }
  return out;
}

// The rows inside the popup whose top border carries `title`, right-trimmed;
// empty when no such popup is on the screen.
std::vector<std::string> popup_rows(const std::vector<std::string>& screen, const std::string& title) {
  std::vector<std::string> rows;
  for (std::size_t top = 0; top < screen.size(); ++top) {
    const auto at = screen[top].find("┌" + title);
    if (at == std::string::npos) continue;
    const auto cells = columns_of(screen[top]);
    const std::size_t left = columns_of(screen[top].substr(0, at)).size();
    std::size_t right = left + 1;
    while (right < cells.size() && cells[right] != "┐") ++right;
    for (std::size_t y = top + 1; y < screen.size(); ++y) {
      const auto row = columns_of(screen[y]);
      if (row.size() <= right || row[left] != "│") break;
      std::string text;
      for (std::size_t x = left + 1; x < right; ++x) text += row[x];
      while (!text.empty() && text.back() == ' ') text.pop_back();
      rows.push_back(text);
    }
    break;
  }
  return rows;
}

bool has_row(const std::vector<std::string>& rows, const std::string& wanted) {
  return std::ranges::find(rows, wanted) != rows.end();
}

struct TuiInTmux : ::testing::Test {
  TmuxHarness h;
  void SetUp() override {
    if (!TmuxHarness::usable()) GTEST_SKIP() << "tmux or network namespaces not available";
  }
  void start_tui(int width = 120, int height = 40) {
    ASSERT_TRUE(h.start(tui_script(h), width, height));
    ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
  }
  void quit_and_check_restored() {
    h.literal("q");
    ASSERT_TRUE(h.wait_file(h.out_dir() / "after", kStartDeadline)) << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << TmuxHarness::read_file(h.out_dir() / "stderr");
    EXPECT_EQ(h.display("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "before"), TmuxHarness::read_file(h.out_dir() / "after"));
  }
};

TEST_F(TuiInTmux, StartsItsOwnDaemonDrawsAndRestoresOnQuit) {
  // Diagnostics on (to the stderr file) show whether a run starts a daemon.
  const std::string diagnostics = "SPDLOG_LEVEL=info";
  const std::string auto_start = "Daemon not running, auto-starting...";
  ASSERT_TRUE(h.start(tui_script(h, diagnostics)));
  ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
  const int daemon = h.daemon_pid();
  ASSERT_GT(daemon, 0);
  const int tui = std::stoi(TmuxHarness::read_file(h.out_dir() / "pid"));
  EXPECT_NE(::getsid(daemon), ::getsid(tui));
  EXPECT_NE(::getppid(), 0);
  std::ifstream stat("/proc/" + std::to_string(daemon) + "/stat");
  std::string pid, comm, state;
  int parent = 0;
  stat >> pid >> comm >> state >> parent;
  EXPECT_NE(parent, tui);
  quit_and_check_restored();
  EXPECT_EQ(::kill(daemon, 0), 0) << "the daemon keeps running";

  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "stderr").find(auto_start), std::string::npos);
  EXPECT_EQ(daemons_of(h.sock_dir()), std::vector<int>{daemon});

  // A second run finds it and starts none.
  for (const char* file : {"after", "rc", "pid", "stderr"}) std::filesystem::remove(h.out_dir() / file);
  h.respawn(tui_script(h, diagnostics));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "pid", kStartDeadline));
  ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
  EXPECT_EQ(h.daemon_pid(), daemon);
  EXPECT_EQ(daemons_of(h.sock_dir()), std::vector<int>{daemon});
  quit_and_check_restored();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "stderr").find(auto_start), std::string::npos);
  EXPECT_EQ(daemons_of(h.sock_dir()), std::vector<int>{daemon});
}

// The daemon the interface starts opens the database the interface was
// pointed at: a --data-dir given on the command line reaches it, where the
// environment names another folder.
TEST_F(TuiInTmux, TheDaemonItStartsGetsItsRootOptions) {
  const auto chosen = h.root() / "chosen";
  std::filesystem::create_directories(chosen);
  std::filesystem::permissions(chosen, std::filesystem::perms::owner_all);
  ASSERT_TRUE(h.start(h.vorn_script(kVorn, "--data-dir " + shell_quote(chosen.string()) + " tui")));
  ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
  const int daemon = h.daemon_pid();
  ASSERT_GT(daemon, 0);
  EXPECT_TRUE(std::filesystem::exists(chosen / "vorn.db"));
  EXPECT_FALSE(std::filesystem::exists(h.root() / "data" / "vorn.db")) << "the daemon opened the folder of the environment";
  std::ifstream cmdline("/proc/" + std::to_string(daemon) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::ranges::replace(args, '\0', ' ');
  EXPECT_NE(args.find("--data-dir " + chosen.string() + " daemon"), std::string::npos) << args;
}

// Quitting at once leaves the start-up jobs (the price fetch loading libcurl,
// the first refreshes) at work on their threads: the process still ends cleanly.
TEST_F(TuiInTmux, QuitAtOnceWhileStartUpJobsRunEndsCleanly) {
  start_tui();
  quit_and_check_restored();
  for (int run = 0; run < 8; ++run) {
    for (const char* file : {"after", "rc", "pid", "stderr"}) std::filesystem::remove(h.out_dir() / file);
    h.respawn(tui_script(h));
    ASSERT_TRUE(h.wait_file(h.out_dir() / "pid", kStartDeadline));
    ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
    h.literal("q");
    ASSERT_TRUE(h.wait_file(h.out_dir() / "after", kStartDeadline)) << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << "run " << run;
  }
}

TEST_F(TuiInTmux, TooSmallShowsOnlyTheMessageAndComesBackUnchanged) {
  start_tui();
  h.keys("C-m");  // Enter on the sidebar: open the Dashboard row
  const auto before = h.capture();
  h.resize(39, 20);
  ASSERT_TRUE(h.wait_for("Terminal too small (min 40x10)")) << h.capture();
  const auto lines = h.capture_lines();
  ASSERT_GT(lines.size(), 10u);
  EXPECT_NE(lines[10].find("Terminal too small (min 40x10)"), std::string::npos);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 10) {
      EXPECT_EQ(lines[i].find_first_not_of(' '), std::string::npos) << i << ": " << lines[i];
    }
  }
  h.resize(120, 40);
  ASSERT_TRUE(h.wait_gone("Terminal too small"));
  // The Dashboard's panel and the status bar come back as they were; the logo area animates.
  const auto still = [](const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() > 10) lines.erase(lines.begin() + 7, lines.end() - 3);
    return lines;
  };
  EXPECT_TRUE(h.wait_screen([&](const std::string& s) { return still(s) == still(before); })) << h.capture();
  quit_and_check_restored();
}

TEST_F(TuiInTmux, RoutingHelpPaletteFormAndCtrlM) {
  start_tui();
  h.literal("?");
  ASSERT_TRUE(h.wait_for("Press Esc or ? to close"));
  h.literal("q");
  ASSERT_TRUE(h.wait_gone("Press Esc or ? to close"));
  // Space, "req", Enter opens Requests.
  h.literal(" ");
  ASSERT_TRUE(h.wait_for("Command Palette"));
  h.literal("req");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("No requests yet.")) << h.capture();
  // Ctrl+m as the keyboard protocol sends it moves the focus to the sidebar...
  h.hex("1b 5b 31 30 39 3b 35 75");
  ASSERT_TRUE(h.wait_for("[Space/Ctrl+p]Cmd")) << h.capture();
  // ... where Enter opens the selected row: Contacts is two rows below Dashboard.
  h.keys("Escape");
  h.literal("g");
  h.literal("jj");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("No contacts saved.")) << h.capture();
  h.literal("n");
  ASSERT_TRUE(h.wait_for("New Contact"));
  h.literal("q");
  ASSERT_TRUE(h.wait_for("│q")) << h.capture();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_for("No contacts saved."));
  quit_and_check_restored();
}

TEST_F(TuiInTmux, LiveApprovalAndDenial) {
  start_tui();
  const std::string address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  const auto out = h.out_dir().string();
  h.run_in_window(shell_quote(kVorn) + " link address-book add Bob " + address + " > " + out + "/add.out 2>&1; echo $? > " +
                  out + "/add.rc");
  ASSERT_TRUE(h.wait_for(" 1 pending request - [Space/Ctrl+p] Cmd to review ", kStartDeadline)) << h.capture();
  h.literal(" ");
  h.literal("req");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("address_book_add")) << h.capture();
  h.keys("Enter");
  // The detail popup: readable first, JSON after r, readable again after a second r.
  const std::string details = " Request Details (press Esc to close) ";
  std::vector<std::string> readable;
  ASSERT_TRUE(h.wait_screen([&](const std::string&) {
    readable = popup_rows(h.capture_lines(), details);
    return has_row(readable, "Decided:     —");
  })) << h.capture();
  ASSERT_FALSE(readable.empty());
  ASSERT_TRUE(readable[0].starts_with("ID:          ")) << readable[0];
  const std::string id = readable[0].substr(13);
  EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_TRUE(has_row(readable, "Status:      PENDING")) << h.capture();
  EXPECT_TRUE(has_row(readable, "address_book_add")) << h.capture();
  EXPECT_TRUE(has_row(readable, "Add contact 'Bob'")) << h.capture();
  h.literal("r");
  std::vector<std::string> json;
  ASSERT_TRUE(h.wait_screen([&](const std::string&) {
    json = popup_rows(h.capture_lines(), details);
    return !json.empty() && json[0] == "{";
  })) << h.capture();
  EXPECT_TRUE(has_row(json, "  \"id\": \"" + id + "\",")) << h.capture();
  EXPECT_TRUE(has_row(json, "  \"action\": \"address_book_add\",")) << h.capture();
  EXPECT_TRUE(has_row(json, "  \"description\": \"Add contact 'Bob'\",")) << h.capture();
  EXPECT_TRUE(has_row(json, "  \"status\": \"pending\",")) << h.capture();
  EXPECT_TRUE(has_row(json, "  \"decided_at\": null,")) << h.capture();
  h.literal("r");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return popup_rows(h.capture_lines(), details) == readable; }))
      << h.capture();
  h.keys("Escape");
  vorn_test::read_shown_request();
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "add.rc", kStartDeadline));
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "add.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "add.out");
  h.literal(" ");
  h.literal("gcon");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Bob")) << h.capture();

  h.run_in_window(shell_quote(kVorn) + " link address-book add Eve " + address + " > " + out + "/eve.out 2>&1; echo $? > " +
                  out + "/eve.rc");
  ASSERT_TRUE(h.wait_for(" 1 pending request", kStartDeadline)) << h.capture();
  h.literal(" ");
  h.literal("req");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("address_book_add")) << h.capture();
  h.literal("g");  // newest first: Eve's request is the top row
  // Eve's request came on screen by itself (the Requests tab had listed none
  // before): read before it is decided.
  vorn_test::read_shown_request();
  h.literal("n");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "eve.rc", kStartDeadline));
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "eve.rc"), "1");
  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "eve.out").find("Request denied by user"), std::string::npos);
  // Delete the denied request with the question answered y.
  h.literal("d");
  ASSERT_TRUE(h.wait_for("Confirm Delete"));
  vorn_test::read_shown_request();  // the question, read before it is answered
  h.literal("y");
  ASSERT_TRUE(h.wait_gone("Confirm Delete"));
  quit_and_check_restored();
}

TEST_F(TuiInTmux, SigtermAndABackgroundFailureRestoreTheTerminal) {
  start_tui();
  const std::string pid = TmuxHarness::read_file(h.out_dir() / "pid");
  ASSERT_FALSE(pid.empty());
  (void)vorn_test::run_capture("kill -TERM " + pid);
  ASSERT_TRUE(h.wait_file(h.out_dir() / "after", kStartDeadline));
  EXPECT_EQ(h.display("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "before"), TmuxHarness::read_file(h.out_dir() / "after"));

  TmuxHarness crash;
  ASSERT_TRUE(crash.start(tui_script(crash, "VORN_TUI_TEST_BACKGROUND_FAILURE=1")));
  ASSERT_TRUE(crash.wait_file(crash.out_dir() / "after", kStartDeadline)) << crash.capture();
  EXPECT_EQ(TmuxHarness::read_file(crash.out_dir() / "rc"), "1");
  EXPECT_EQ(crash.display("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(TmuxHarness::read_file(crash.out_dir() / "before"), TmuxHarness::read_file(crash.out_dir() / "after"));
  const auto log = TmuxHarness::read_file(crash.root() / "data" / "vorn.log");
  EXPECT_NE(log.find("[PANIC] background task failed (test switch)"), std::string::npos) << log;
  EXPECT_NE(TmuxHarness::read_file(crash.out_dir() / "stderr").find("VORN crashed. Details in log file."),
            std::string::npos);
}

// SIGINT is given back like SIGTERM: with a dialog open the terminal comes
// back cooked, on the main screen, with its cursor.
TEST_F(TuiInTmux, SigintWithADialogOpenRestoresTheTerminal) {
  start_tui();
  h.literal(" ");
  ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
  const std::string pid = TmuxHarness::read_file(h.out_dir() / "pid");
  ASSERT_FALSE(pid.empty());
  (void)vorn_test::run_capture("kill -INT " + pid);
  ASSERT_TRUE(h.wait_file(h.out_dir() / "after", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "130");
  EXPECT_EQ(h.display("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "before"), TmuxHarness::read_file(h.out_dir() / "after"));
}

TEST_F(TuiInTmux, NoDaemonStartableEndsAfterAboutFiveSeconds) {
  // A directory where the client socket belongs keeps the daemon from binding it.
  // (A socket directory writable by others is refused at once, before any daemon is started.)
  std::filesystem::create_directories(h.sock_dir() / "vorn.sock" / "taken");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.start(tui_script(h)));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", std::chrono::seconds(30)));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "1");
  const std::string err = TmuxHarness::read_file(h.out_dir() / "stderr");
  EXPECT_NE(err.find("Failed to start daemon: it did not answer in " + h.sock_dir().string() + " within 5 s."),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Start it manually with:\nvorn "), std::string::npos) << err;
  EXPECT_NE(err.find(" daemon --socket-dir " + shell_quote(h.sock_dir().string()) + "\n"), std::string::npos) << err;
  EXPECT_GE(took, std::chrono::seconds(4));
}

}  // namespace

}  // namespace tmux_scenarios_test
