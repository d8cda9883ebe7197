// The Requests tab and the daemon connection end to end: `vorn tui` in tmux
// with a real daemon, agents asking through `vorn link` as they would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <thread>

#include "codec/bytes.hpp"
#include "daemon_call.hpp"
#include "proto/daemon_records_read.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace requests_tmux_test {
namespace {

using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kLong = std::chrono::seconds(20);
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
const std::string kUsdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kSol = "So11111111111111111111111111111111111111112";

// A distinct valid address per contact: the book keeps one contact per address.
std::string address_for(int n) {
  std::vector<std::uint8_t> key(32, 7);
  key[0] = static_cast<std::uint8_t>(n);
  return vorn_codec::base58_encode(key);
}

bool tmux_ready() {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null", &status);
  return status == 0;
}

struct RequestsInTmux : ::testing::Test {
  TmuxHarness h;
  std::string out;
  void SetUp() override {
    if (!tmux_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
    out = h.out_dir().string();
    const std::string script = "sh -c 'echo $$ > " + out + "/pid; exec \"$0\" tui' " + shell_quote(kVorn) + " 2> " +
                               out + "/stderr; echo $? > " + out + "/rc; exec sleep 600";
    ASSERT_TRUE(h.start(script, 140, 40));
    ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  }
  // One agent asking in the background; its answer and exit status land in out/<tag>.*.
  void agent(const std::string& args, const std::string& tag) {
    h.run_in_window(shell_quote(kVorn) + " link " + args + " > " + out + "/" + tag + ".out 2>&1; echo $? > " + out +
                    "/" + tag + ".rc");
  }
  void palette(const std::string& query) {
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
    h.literal(query);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_gone("Command Palette")) << h.capture();
  }
  bool answered(const std::string& tag) const { return std::filesystem::exists(h.out_dir() / (tag + ".rc")); }
  // The contact name the detail pane shows ("Name:        N7").
  std::string shown_name() const {
    static const std::regex name(R"(Name:\s{8}(N\d+))");
    std::smatch m;
    const std::string screen = h.capture();
    return std::regex_search(screen, m, name) ? m[1].str() : std::string();
  }
  std::size_t count_answered(int n, std::string_view prefix) const {
    std::size_t done = 0;
    for (int i = 1; i <= n; ++i) done += answered(std::string(prefix) + std::to_string(i)) ? 1 : 0;
    return done;
  }
};

// More than a page of requests: the newest is in view, the count right, and
// the newest waiting request shown keeps its place when a newer one arrives.
// Then a flood: requests every 150 ms while y is pressed, each approval going to
// the request the screen showed.
TEST_F(RequestsInTmux, TheNewestIsInViewAndYApprovesTheRequestOnScreenDuringAFlood) {
  for (int i = 1; i <= 14; ++i) {
    agent("address-book add N" + std::to_string(i) + " " + address_for(i), "n" + std::to_string(i));
  }
  ASSERT_TRUE(h.wait_for(" 14 pending requests ", kLong)) << h.capture();
  palette("req");
  ASSERT_TRUE(h.wait_for("[FOLLOW]")) << h.capture();
  ASSERT_TRUE(h.wait_for("Name:        N14")) << h.capture();
  agent("address-book add N15 " + address_for(15), "n15");
  ASSERT_TRUE(h.wait_for("(2/15 [FOLLOW])", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for("Name:        N14")) << h.capture();
  EXPECT_TRUE(h.wait_for(address_for(15).substr(0, 5) + "...")) << "the newest row is in the list:\n" << h.capture();
  EXPECT_TRUE(h.wait_for(" solana \"N15\"")) << "the newest row is in the list:\n" << h.capture();
  EXPECT_TRUE(h.wait_for(" 15 pending requests ")) << h.capture();

  // The flood: 40 agents, one every 150 ms.
  std::string flood;
  for (int i = 1; i <= 40; ++i) {
    const std::string tag = out + "/f" + std::to_string(i);
    flood += "(" + shell_quote(kVorn) + " link address-book add N" + std::to_string(100 + i) + " " + address_for(100 + i) +
             " > " + tag + ".out 2>&1; echo $? > " + tag + ".rc) & sleep 0.15\n";
  }
  std::ofstream(h.out_dir() / "flood.sh") << flood << "wait\n";
  h.run_in_window("sh " + shell_quote(out + "/flood.sh"));
  ASSERT_TRUE(h.wait_for("N101", kLong)) << h.capture();
  // The cursor on the fourth row; following stops, so arrivals only shift the rows.
  h.literal("g");
  for (int i = 0; i < 3; ++i) h.literal("j");
  std::set<std::string> approved;
  for (int round = 0; round < 12; ++round) {
    // Read: between 1.1 and 1.4 s after the screen showed the request.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100 + 25 * (round % 13)));
    const std::string name = shown_name();
    ASSERT_FALSE(name.empty()) << h.capture();
    h.literal("y");
    const std::string tag = name.starts_with("N1") && name.size() == 4 ? "f" + std::to_string(std::stoi(name.substr(1)) - 100)
                                                                        : "n" + name.substr(1);
    ASSERT_TRUE(h.wait_file(h.out_dir() / (tag + ".rc"), kLong)) << name << "\n" << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / (tag + ".rc")), "0") << name;
    approved.insert(name);
    h.literal("j");  // on to the next older one
  }
  // Nothing but the shown requests was decided.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(count_answered(15, "n") + count_answered(40, "f"), approved.size());
  h.literal("q");
}

// At 80x24 with FOLLOW: a request that arrives while another one, read, is
// on screen takes no place, and y 0.2 s later decides the one on screen. Once
// that one is decided, the newer one is shown in its place: a y 0.2 s after it
// was drawn decides nothing and says a newer request took the place; read
// again, it is decided by hand. A request followed onto the screen a few
// seconds before y is decided.
TEST_F(RequestsInTmux, AKeyPressedJustAfterANewRequestIsDrawnDecidesNothing) {
  h.resize(80, 24);
  palette("req");
  agent("address-book add Alice " + address_for(1), "alice");
  ASSERT_TRUE(h.wait_for("Name:        Alice", kLong)) << h.capture();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  agent("address-book add Bruno " + address_for(2), "bruno");
  ASSERT_TRUE(h.wait_for(" 2 pending requests ", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for("Name:        Alice")) << "the arrival took no place:\n" << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto decided = std::chrono::steady_clock::now();
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "alice.rc", kLong)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "alice.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "alice.out");
  EXPECT_FALSE(answered("bruno"));

  // Alice decided, Bruno takes her place; he cannot have been drawn before her y.
  ASSERT_TRUE(h.wait_for("Name:        Bruno", kLong)) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  h.literal("y");
  if (vorn_test::sent_early(decided)) {
    EXPECT_TRUE(h.wait_for(" Nothing approved: a newer")) << h.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(answered("bruno")) << h.capture();
    EXPECT_TRUE(h.wait_for(" 1 pending request ")) << h.capture();
  } else {
    std::cout << "[ NOTE     ] y after the move not judged: " << vorn_test::kHeldBack << "\n";
  }
  vorn_test::read_shown_request();
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "bruno.rc", kLong)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "bruno.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "bruno.out");

  // Following on: a request on screen a few seconds is decided.
  agent("address-book add Carla " + address_for(3), "carla");
  ASSERT_TRUE(h.wait_for("Name:        Carla", kLong)) << h.capture();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "carla.rc", kLong)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "carla.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "carla.out");
  h.literal("q");
}

// At 80x24 with FOLLOW on, requests arriving 0.1 to 0.5 s apart while y is
// pressed every few tens of milliseconds: keys land between a list that
// brought a request and the frame that shows it, on the request still on
// screen, which was followed there a moment before. None is decided sooner
// than the reading time after the daemon received it (it cannot have been on
// screen before); the last one, left on screen, is decided once read.
TEST_F(RequestsInTmux, RequestsArrivingInQuickSuccessionAreEachDecidedOnlyOnceRead) {
  h.resize(80, 24);
  palette("req");
  const int tenths[] = {1, 3, 2, 5, 1, 4, 2, 1, 3, 5, 2, 1, 4, 3, 1, 2, 5, 1, 3, 2};
  const int n = static_cast<int>(std::size(tenths));
  std::string flood;
  for (int i = 1; i <= n; ++i) {
    const std::string tag = out + "/q" + std::to_string(i);
    flood += "(" + shell_quote(kVorn) + " link address-book add Q" + std::to_string(i) + " " + address_for(200 + i) +
             " > " + tag + ".out 2>&1; echo $? > " + tag + ".rc) & sleep 0." + std::to_string(tenths[i - 1]) + "\n";
  }
  std::ofstream(h.out_dir() / "flood.sh") << flood << "wait\n";
  h.run_in_window("sh " + shell_quote(out + "/flood.sh"));
  ASSERT_TRUE(h.wait_for("Name:        Q1", kLong)) << h.capture();
  const std::string last = "q" + std::to_string(n);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!answered(last) && std::chrono::steady_clock::now() < until) {
    h.literal("y");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  ASSERT_TRUE(answered(last)) << "the last request, left on screen, is decided once read:\n" << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / (last + ".rc")), "0") << TmuxHarness::read_file(h.out_dir() / (last + ".out"));

  const auto listed = zere_zover::read_request_list(
      vorn_test::daemon_call(h.sock_dir() / "vorn.sock", zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}}));
  ASSERT_TRUE(listed) << listed.error().to_string();
  std::size_t decided = 0;
  for (const auto& r : *listed) {
    if (!r.decided_at) continue;
    ++decided;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(*r.decided_at - r.received_at);
    EXPECT_GE(waited.count(), 1000) << r.description << " was decided " << waited.count()
                                    << " ms after the daemon received it";
  }
  EXPECT_GE(decided, 1u);
  EXPECT_EQ(count_answered(n, "q"), decided) << "only the requests decided answered their agents";
  h.literal("q");
}

// At 80x24, FOLLOW off: the request read on the top row, a newer one arrives
// above it. Whatever key brings the selection to the newer one (Home, g, k,
// Up, f), a y 100 ms later decides nothing, nor does d open its question; once
// it has been on screen a second, y approves it.
TEST_F(RequestsInTmux, NoKeyDecidesARequestShownUnderASecondWhateverKeyBroughtItThere) {
  h.resize(80, 24);
  palette("req");
  agent("address-book add Anna " + address_for(31), "anna");
  ASSERT_TRUE(h.wait_for("Name:        Anna", kLong)) << h.capture();
  ASSERT_TRUE(h.wait_for("(1/1 [FOLLOW])")) << h.capture();
  h.literal("f");
  ASSERT_TRUE(h.wait_for("(1/1)")) << h.capture();
  vorn_test::read_shown_request();
  struct Case {
    std::string name;
    std::string key;  // as tmux names it
  };
  const Case cases[] = {{"Bea", "Home"}, {"Cem", "g"}, {"Dov", "k"}, {"Eli", "Up"}, {"Fay", "f"}};
  std::string on_top = "Anna";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.key);
    agent("address-book add " + c.name + " " + address_for(32 + static_cast<int>(i)), c.name);
    // Drawn on the top row; the selection stays on the second.
    ASSERT_TRUE(h.wait_for("(2/" + std::to_string(i + 2) + ")", kLong)) << h.capture();
    ASSERT_TRUE(h.wait_for(" 2 pending requests ")) << h.capture();
    EXPECT_TRUE(h.wait_for("Name:        " + on_top)) << h.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto moved = std::chrono::steady_clock::now();
    h.keys(c.key);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    h.literal("y");
    if (!vorn_test::sent_early(moved)) GTEST_SKIP() << vorn_test::kHeldBack;
    EXPECT_TRUE(h.wait_for(" Nothing approved: ")) << h.capture();
    // The request has been on screen at most since the key that moved to it:
    // d and y are judged only while that is under the reading time, whatever
    // the waits before them took on a loaded machine.
    h.literal("d");
    if (vorn_test::sent_early(moved)) {
      EXPECT_TRUE(h.wait_for(" Nothing deleted: ")) << h.capture();
      h.literal("y");
      const bool y_early = vorn_test::sent_early(moved);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (y_early) {
        EXPECT_FALSE(answered(c.name)) << h.capture();
      } else {
        std::cout << "[ NOTE     ] y after d not judged: " << vorn_test::kHeldBack << "\n";
      }
      EXPECT_EQ(h.capture().find("Confirm Delete"), std::string::npos) << h.capture();
    } else {
      std::cout << "[ NOTE     ] d not judged: " << vorn_test::kHeldBack << "\n";
      // A d the machine held past the reading time may have opened the question: it is closed unanswered.
      if (h.wait_for("Confirm Delete", std::chrono::milliseconds(500))) h.keys("Escape");
      ASSERT_TRUE(h.wait_gone("Confirm Delete")) << h.capture();
    }
    ASSERT_TRUE(h.wait_for("Name:        " + c.name)) << h.capture();
    // Read: the same key approves it.
    vorn_test::read_shown_request();
    h.literal("y");
    ASSERT_TRUE(h.wait_file(h.out_dir() / (c.name + ".rc"), kLong)) << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / (c.name + ".rc")), "0")
        << TmuxHarness::read_file(h.out_dir() / (c.name + ".out"));
    ASSERT_TRUE(h.wait_for(" 1 pending request ", kLong)) << h.capture();
    on_top = c.name;
  }
  EXPECT_FALSE(answered("anna")) << "only the requests read were decided";
  h.literal("q");
}

// FOLLOW on, request A read on screen and denied: the newer B, arrived, is
// followed onto the top row in its place; Up there moves nothing and is no
// choice of B, so y decides nothing; then the delete question opened for B
// names it, C arrives under it and takes no selection, and y deletes B alone
// (its agent hears the denial), C untouched.
TEST_F(RequestsInTmux, AKeyThatMovesNothingChoosesNothingAndTheDeleteQuestionKeepsItsRequest) {
  h.resize(80, 24);
  palette("req");
  agent("address-book add Anna " + address_for(11), "anna");
  ASSERT_TRUE(h.wait_for("Name:        Anna", kLong)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("n");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "anna.rc", kLong)) << h.capture();
  ASSERT_TRUE(h.wait_for("Status:      DENIED")) << h.capture();
  // Boris cannot have been drawn before his agent was started.
  const auto boris_sent = std::chrono::steady_clock::now();
  agent("address-book add Boris " + address_for(12), "boris");
  ASSERT_TRUE(h.wait_for("Name:        Boris", kLong)) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  h.keys("Up");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  h.literal("y");
  if (!vorn_test::sent_early(boris_sent)) GTEST_SKIP() << vorn_test::kHeldBack;
  EXPECT_TRUE(h.wait_for(" Nothing approved: ")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(answered("boris")) << h.capture();

  // The question opened for Boris, once read, names him by his request's id.
  static const std::regex id_row(R"(ID:\s{10}([0-9a-f-]{36}))");
  std::smatch m;
  std::string screen = h.capture();
  ASSERT_TRUE(std::regex_search(screen, m, id_row)) << screen;
  const std::string boris_id = m[1].str();
  vorn_test::read_shown_request();
  h.literal("f");  // following again, so the next arrival takes the selection
  ASSERT_TRUE(h.wait_for("[FOLLOW]")) << h.capture();
  ASSERT_TRUE(h.wait_for("Name:        Boris")) << h.capture();
  h.literal("d");
  ASSERT_TRUE(h.wait_for("Confirm Delete")) << h.capture();
  EXPECT_TRUE(h.wait_for(boris_id)) << h.capture();
  agent("address-book add Clara " + address_for(13), "clara");
  ASSERT_TRUE(h.wait_for(" 2 pending requests ", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for(boris_id)) << "the question still names Boris's request:\n" << h.capture();
  vorn_test::read_shown_request();  // the question, read before it is answered
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "boris.rc", kLong)) << h.capture();
  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "boris.out").find("Request denied by user"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(answered("clara")) << "the request that arrived under the question is untouched:\n" << h.capture();
  EXPECT_TRUE(h.wait_for(" 1 pending request ")) << h.capture();
  h.literal("q");
}

// What each kind of request would do is on screen before it is approved.
// A named pipe another user put where the activity log goes (a sticky folder
// they share; the log was moved away after the start checked it) holds up
// nothing: at the next agent request the interface tells the human the log is
// skipped, shows the request and takes the key that approves it.
TEST(RequestsInTmuxLog, AnotherUsersNamedPipeAtTheLogPathLeavesTheInterfaceAnsweringKeys) {
  if (!tmux_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a named pipe to another user";
  TmuxHarness h;
  const std::string out = h.out_dir().string();
  const auto shared = h.root() / "shared";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const auto log = shared / "vorn.log";
  ASSERT_TRUE(h.start(h.vorn_script(kVorn, "--log-file " + shell_quote(log.string()) + " tui"), 140, 40));
  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  std::filesystem::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
  ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);

  h.literal(" ");
  ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
  h.literal("req");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_gone("Command Palette")) << h.capture();
  h.run_in_window(shell_quote(kVorn) + " link address-book add Bob " + kAddress + " > " + out + "/bob.out 2>&1; echo $? > " +
                  out + "/bob.rc");
  ASSERT_TRUE(h.wait_for("(1/1 [FOLLOW])", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for("Activity log skipped, not a regular file of yours: " + h.root().string())) << h.capture();
  vorn_test::read_shown_request();
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "bob.rc", kLong)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "bob.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "bob.out");
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the named pipe was left as it was";
  h.literal("q");
}

TEST_F(RequestsInTmux, EveryKindShowsWhatItWouldDo) {
  struct Kind {
    std::string args;
    std::vector<std::string> rows;
  };
  const std::vector<Kind> kinds = {
      {"wallet token-send Main " + kUsdc + " " + kAddress + " 12.5",
       {"Wallet:      Main", "Amount:      12.5 " + kUsdc, "Recipient:   " + kAddress}},
      {"wallet swap Main " + kSol + " " + kUsdc + " 1.5 --slippage-bps 300",
       {"Wallet:      Main", "Amount:      1.5 " + kSol, "Into:        " + kUsdc, "Slippage:    300 bps (3.00%)"}},
      {"slk request 'read-only helper' --duration 2995920000 --can-send --can-sign",
       {"Key name:    read-only helper", "Grants:      send, sign", "Wallets:     All wallets", "Per tx:      no limit",
        "Total:       no limit", "Valid for:   95 years"}},
      {"address-book add Bob " + kAddress, {"Name:        Bob", "Address:     " + kAddress}},
  };
  palette("req");
  // Each one, once the one before was decided, is followed onto the screen.
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string tag = "k" + std::to_string(i);
    agent(kinds[i].args, tag);
    ASSERT_TRUE(h.wait_for("(1/" + std::to_string(i + 1) + " [FOLLOW])", kLong)) << kinds[i].args << "\n" << h.capture();
    for (const auto& row : kinds[i].rows) {
      EXPECT_TRUE(h.wait_for(row)) << kinds[i].args << ": " << row << "\n" << h.capture();
    }
    // Decided: the outcome replaces the question.
    vorn_test::read_shown_request();
    h.literal("n");
    ASSERT_TRUE(h.wait_file(h.out_dir() / (tag + ".rc"), kLong));
    EXPECT_TRUE(h.wait_for("Status:      DENIED")) << h.capture();
  }
  h.literal("q");
}

// An agent's contact with a 10,000-character name, bidi controls in it: at
// 80x24 and 120x40 the row, the detail pane, the raw view and the detail
// popup show the address before the name, which is cut.
TEST_F(RequestsInTmux, ALongNameNeverHidesTheAddress) {
  const std::string name = "\u202E" + std::string(4999, 'L') + "\u2066" + std::string(4999, 'L');
  palette("req");
  agent("address-book add " + shell_quote(name) + " " + kAddress, "long");
  ASSERT_TRUE(h.wait_for("(1/1 [FOLLOW])", kLong)) << h.capture();
  // The name is cut wherever it shows: a bounded number of its letters on screen.
  const auto lls = [&] {
    const std::string screen = h.capture();
    return std::count(screen.begin(), screen.end(), 'L');
  };
  for (const auto& [width, height] : {std::pair{80, 24}, std::pair{120, 40}}) {
    h.resize(width, height);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A pane narrower than its line wraps the address whole onto the next row.
    const auto before = [&](const std::string& first, const std::string& then) {
      return h.wait_screen([&](const std::string& screen) {
        const auto at = screen.find(first);
        return at != std::string::npos && screen.find(then, at) != std::string::npos;
      });
    };
    EXPECT_TRUE(h.wait_for("address_book_add      9WzDX...tAWWM solana")) << size << "\n" << h.capture();
    EXPECT_TRUE(before("Address:", kAddress)) << size << "\n" << h.capture();
    EXPECT_TRUE(before(kAddress, "Name:")) << size << "\n" << h.capture();
    EXPECT_TRUE(h.wait_for("Network:     solana")) << size << "\n" << h.capture();
    EXPECT_LT(lls(), 400) << size << "\n" << h.capture();
    h.literal("r");
    EXPECT_TRUE(before("\"address\":", kAddress)) << size << "\n" << h.capture();
    EXPECT_LT(lls(), 400) << size << "\n" << h.capture();
    h.literal("r");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Request Details")) << h.capture();
    EXPECT_TRUE(h.wait_for("Address:     " + kAddress)) << size << "\n" << h.capture();
    h.keys("Escape");
    ASSERT_TRUE(h.wait_gone("Request Details")) << h.capture();
  }
  // The views above may take less than the time a new request is given to be read.
  vorn_test::read_shown_request();
  h.literal("n");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "long.rc", kLong)) << h.capture();
  h.literal("q");
}

// The daemon going away is shown at once; the interface reconnects, reloads and
// says so, whether the daemon stopped cleanly or was killed.
TEST_F(RequestsInTmux, ADaemonRestartIsShownAndTheInterfaceReconnects) {
  ASSERT_TRUE(h.wait_for("Socket: connected")) << h.capture();
  h.run_in_window(shell_quote(kVorn) + " daemon --stop");
  ASSERT_TRUE(h.wait_for("Socket: disconnected", kLong)) << h.capture();
  h.run_in_window("exec " + shell_quote(kVorn) + " daemon");
  ASSERT_TRUE(h.wait_for("Reconnected to the daemon", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for("Socket: connected")) << h.capture();
  agent("address-book add Ann " + kAddress, "ann");
  ASSERT_TRUE(h.wait_for(" 1 pending request ", kLong)) << "new requests reach the interface again:\n" << h.capture();

  // Killed outright: no shutdown word, only the lost connection.
  const int pid = h.daemon_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(h.wait_for("Socket: disconnected", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for("Daemon connection lost - reconnecting...")) << h.capture();
  // The interface answers while the daemon is away.
  palette("req");
  ASSERT_TRUE(h.wait_for("=approve", kLong)) << h.capture();
  h.run_in_window("exec " + shell_quote(kVorn) + " daemon");
  ASSERT_TRUE(h.wait_for("Reconnected to the daemon", kLong)) << h.capture();
  agent("address-book add Ben " + kAddress, "ben");
  ASSERT_TRUE(h.wait_for("Name:        Ben", kLong)) << h.capture();
  palette("dash");
  EXPECT_TRUE(h.wait_for("Socket: connected")) << h.capture();
  h.literal("q");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kLong));
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << TmuxHarness::read_file(h.out_dir() / "stderr");
}

}  // namespace

}  // namespace requests_tmux_test
