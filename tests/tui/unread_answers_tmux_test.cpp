// Answers given before what they answer could be read, end to end: `vorn tui`
// in tmux with a real daemon. An agent's request or a DApp's proposal that
// arrived under the help or the palette is decided only once it has been in
// view a second after the popup closed; a key's delete question and a
// contact's are answered only once they have been on screen a second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "codec/bytes.hpp"
#include "daemon_call.hpp"
#include "json/write.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace unread_answers_tmux_test {
namespace {

using std::chrono::milliseconds;
using vorn_test::daemon_call;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using vorn_test::kHeldBack;
using vorn_test::sent_early;
using Action = zere_zover::DaemonAction;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kLong = std::chrono::seconds(20);
constexpr milliseconds kRead{1500};  // well past the reading time
bool tools_ready() {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null", &status);
  return status == 0;
}

// A distinct valid address per contact.
std::string address_for(int n) {
  std::vector<std::uint8_t> key(32, 9);
  key[0] = static_cast<std::uint8_t>(n);
  return vorn_codec::base58_encode(key);
}

struct UnreadInTmux : ::testing::Test {
  TmuxHarness h;
  std::string out;
  void SetUp() override {
    if (!tools_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
    out = h.out_dir().string();
  }
  // `prelude` runs first in the same shell (it may export variables).
  void start(const std::string& prelude = "", int width = 120, int height = 40) {
    const std::string script =
        prelude + " " + shell_quote(kVorn) + " tui 2> " + out + "/stderr; echo $? > " + out + "/rc; exec sleep 600";
    ASSERT_TRUE(h.start(script, width, height));
    ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  }
  std::filesystem::path sock() const { return h.sock_dir() / "vorn.sock"; }
  void open(const std::string& query, const std::string& shown) {
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
    h.literal(query);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for(shown)) << h.capture();
  }
  // One agent asking in the background; its answer's exit status lands in out/<tag>.rc.
  void agent(const std::string& args, const std::string& tag) {
    h.run_in_window(shell_quote(kVorn) + " link " + args + " > " + out + "/" + tag + ".out 2>&1; echo $? > " + out +
                    "/" + tag + ".rc");
  }
  bool answered(const std::string& tag) const { return std::filesystem::exists(h.out_dir() / (tag + ".rc")); }
  // The DApp and its relay run beside the interface; the daemon the interface starts uses that relay.
  std::string dapp_prelude() const {
    const std::string peers = vorn_test::peers_dir();
    return "node --require " + shell_quote(peers + "/loopback_only.js") + " " + shell_quote(peers + "/tui_dapp.js") +
           " " + out + " > " + out + "/node.log 2>&1 & " + "while [ ! -s " + out + "/relay_url ]; do sleep 0.05; done; " +
           "export VORN_WC_RELAY_URL=$(cat " + out + "/relay_url) VORN_WC_PROJECT_ID=0123456789abcdef0123456789abcdef;";
  }
  std::string activity_log() const { return TmuxHarness::read_file(h.root() / "data" / "vorn.log"); }
  bool wait_log(const std::string& text) const {
    return h.wait_screen([&](const std::string&) { return activity_log().find(text) != std::string::npos; }, kLong);
  }
  std::size_t listed(Action action) const {
    const auto list = daemon_call(sock(), std::move(action));
    return list.is_array() ? list.items().size() : 999;
  }
  std::string new_wallet(const std::string& name) const {
    const auto created = daemon_call(sock(), Action{Action::WalletCreate{name, std::nullopt, "solana"}});
    const auto* id = created.find("id");
    if (id == nullptr || !id->is_string()) ADD_FAILURE() << "no wallet: " << vorn_json::to_compact(created);
    return id != nullptr && id->is_string() ? id->as_string() : std::string();
  }
};

// The help, then the palette, open over the Requests tab while an agent's
// request arrives and stays 2.5 s: Esc, and y 100 ms later, approves nothing
// and says so; y once the request has been in view 1.5 s approves it.
TEST_F(UnreadInTmux, ARequestThatArrivedUnderAPopupIsApprovedOnlyOnceReadAfterItClosed) {
  start();
  open("req", "[Enter]Details [y]Approve");
  struct Cover {
    std::string name;
    std::string key;    // opens it
    std::string shown;  // its title
    std::string contact;
  };
  const Cover covers[] = {{"help", "?", " Help ", "Ada"}, {"palette", " ", "Command Palette", "Ben"}};
  int n = 0;
  for (const auto& c : covers) {
    SCOPED_TRACE(c.name);
    h.literal(c.key);
    ASSERT_TRUE(h.wait_for(c.shown)) << h.capture();
    agent("address-book add " + c.contact + " " + address_for(++n), c.contact);
    ASSERT_TRUE(h.wait_for(" 1 pending request ", kLong)) << h.capture();
    std::this_thread::sleep_for(milliseconds(2500));
    const auto uncovered = std::chrono::steady_clock::now();
    h.keys("Escape");
    std::this_thread::sleep_for(milliseconds(100));
    h.literal("y");
    if (!sent_early(uncovered)) GTEST_SKIP() << kHeldBack;
    EXPECT_TRUE(h.wait_for(" Nothing approved: ")) << h.capture();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_FALSE(answered(c.contact)) << h.capture();
    EXPECT_NE(h.capture().find("Name:        " + c.contact), std::string::npos) << h.capture();

    std::this_thread::sleep_for(kRead);
    h.literal("y");
    ASSERT_TRUE(h.wait_file(h.out_dir() / (c.contact + ".rc"), kLong)) << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / (c.contact + ".rc")), "0");
    ASSERT_TRUE(h.wait_gone(" 1 pending request ")) << h.capture();
  }
}

// The Requests tab's own delete question is a cover too. FOLLOW on: a
// request arrives under the question and stays 2 s; Esc, and y 100 ms later,
// approves nothing. Where the request under the question waits for a decision,
// the arrival never takes its place; where it was decided, the arrival is shown
// once the question closes, and the refusal says it took that place. y once the
// request on screen has been in view 1.5 s approves it.
TEST_F(UnreadInTmux, ARequestThatArrivedUnderTheDeleteQuestionIsApprovedOnlyOnceReadAfterItClosed) {
  start();
  open("req", "[Enter]Details [y]Approve");
  struct Case {
    std::string name;
    std::string under;    // the contact the question was opened on
    bool decided_first;   // it was denied before the question
    std::string arriving;
    std::string shown_after;  // the contact on screen once the question closed
    std::string refusal;
  };
  const Case cases[] = {
      {"a waiting request under the question", "Ann", false, "Bob", "Ann", " Nothing approved: request shown under"},
      {"a decided request under the question", "Cid", true, "Dot", "Dot",
       " Nothing approved: a newer request took its place, read it first"},
  };
  int n = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agent("address-book add " + c.under + " " + address_for(++n), c.under);
    ASSERT_TRUE(h.wait_for("Name:        " + c.under, kLong)) << h.capture();
    std::this_thread::sleep_for(kRead);
    if (c.decided_first) {
      h.literal("n");
      ASSERT_TRUE(h.wait_file(h.out_dir() / (c.under + ".rc"), kLong)) << h.capture();
      ASSERT_TRUE(h.wait_for("Status:      DENIED")) << h.capture();
    }
    h.literal("d");
    ASSERT_TRUE(h.wait_for("Confirm Delete")) << h.capture();
    agent("address-book add " + c.arriving + " " + address_for(++n), c.arriving);
    ASSERT_TRUE(h.wait_for(c.decided_first ? " 1 pending request " : " 2 pending requests ", kLong)) << h.capture();
    std::this_thread::sleep_for(milliseconds(2000));
    const auto uncovered = std::chrono::steady_clock::now();
    h.keys("Escape");
    std::this_thread::sleep_for(milliseconds(100));
    h.literal("y");
    if (!sent_early(uncovered)) GTEST_SKIP() << kHeldBack;
    EXPECT_TRUE(h.wait_for(c.refusal)) << h.capture();
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_FALSE(answered(c.arriving)) << h.capture();
    if (!c.decided_first) {
      EXPECT_FALSE(answered(c.under)) << h.capture();
    }
    EXPECT_NE(h.capture().find("Name:        " + c.shown_after), std::string::npos) << h.capture();

    std::this_thread::sleep_for(kRead);
    h.literal("y");
    ASSERT_TRUE(h.wait_file(h.out_dir() / (c.shown_after + ".rc"), kLong)) << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / (c.shown_after + ".rc")), "0");
    if (!c.decided_first) {
      // The arrival, untouched, is followed once the request before it was decided.
      EXPECT_FALSE(answered(c.arriving)) << h.capture();
      ASSERT_TRUE(h.wait_for("Name:        " + c.arriving, kLong)) << h.capture();
      std::this_thread::sleep_for(kRead);
      h.literal("y");
      ASSERT_TRUE(h.wait_file(h.out_dir() / (c.arriving + ".rc"), kLong)) << h.capture();
    }
    ASSERT_TRUE(h.wait_gone(" 1 pending request ")) << h.capture();
  }
}

// The help open over the DApps tab while a DApp proposes and its proposal stays
// 3 s: Esc, then y, Enter, Enter 100 ms apart (the detail, the wallet chooser,
// its choice) connect nothing and say so; Enter once the proposal has been in
// view 1.5 s connects it.
TEST_F(UnreadInTmux, AProposalThatArrivedUnderTheHelpIsApprovedOnlyOnceReadAfterItClosed) {
  // The daemon and the DApp run in a window of their own; the interface
  // starts once the wallet the proposal is approved with exists.
  ASSERT_TRUE(h.start("while [ ! -e " + out + "/go ]; do sleep 0.05; done; exec " + shell_quote(kVorn) + " tui 2>> " +
                      out + "/stderr"));
  h.run_in_window(dapp_prelude() + " exec " + shell_quote(kVorn) + " daemon > " + out + "/daemon.log 2>&1");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(sock()); }, kLong));
  new_wallet("Alpha");
  std::ofstream(h.out_dir() / "go") << "go";
  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  open("gotodapps", " DApps (WalletConnect) ");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "uri", kLong)) << TmuxHarness::read_file(h.out_dir() / "node.log");
  h.literal("?");
  ASSERT_TRUE(h.wait_for(" Help ")) << h.capture();
  // Paired from outside the tab, so the proposal is its only row, and selected.
  daemon_call(sock(), Action{Action::WcConnect{TmuxHarness::read_file(h.out_dir() / "uri")}});
  ASSERT_TRUE(wait_log("session proposal from Test DApp")) << activity_log();
  std::this_thread::sleep_for(milliseconds(3000));
  const auto uncovered = std::chrono::steady_clock::now();
  h.keys("Escape");
  std::this_thread::sleep_for(milliseconds(100));
  h.keys("y Enter Enter");
  if (!sent_early(uncovered)) GTEST_SKIP() << kHeldBack;
  EXPECT_TRUE(h.wait_for("Nothing approved: proposal shown under a second")) << h.capture();
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_FALSE(std::filesystem::exists(h.out_dir() / "approval")) << TmuxHarness::read_file(h.out_dir() / "approval");
  ASSERT_TRUE(h.wait_for("Choose a wallet to connect to Test DApp:")) << h.capture();

  std::this_thread::sleep_for(kRead);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "approval", kLong)) << h.capture();
  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "approval").find("\"account\""), std::string::npos)
      << TmuxHarness::read_file(h.out_dir() / "approval");
  std::ofstream(h.out_dir() / "stop") << "stop\n";
}

// At 80x24, a key's delete question: Enter 150 ms after d, then ten Enters at
// once, delete nothing and the refusal is on screen; Enter 1.5 s after it
// opened deletes the key.
TEST_F(UnreadInTmux, AKeysDeleteQuestionAt80x24IsAnsweredOnlyOnceRead) {
  start("", 80, 24);
  const std::string wallet = new_wallet("Alpha");
  Action::SlkCreate k;
  k.name = "ci";
  k.wallet_ids = {wallet};
  k.duration_secs = 3600;
  k.can_balance = true;
  k.all_addresses = true;
  ASSERT_NE(daemon_call(sock(), Action{k}).find("token"), nullptr);
  open("gotokeys", "] ci");
  const auto asked = std::chrono::steady_clock::now();
  h.literal("d");
  std::this_thread::sleep_for(milliseconds(150));
  h.keys("Enter");
  h.keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter");
  if (!sent_early(asked)) GTEST_SKIP() << kHeldBack;
  ASSERT_TRUE(h.wait_for("Confirm Delete")) << h.capture();
  EXPECT_TRUE(h.wait_for("Nothing deleted: the question was")) << h.capture();
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(listed(Action{Action::SlkList{}}), 1u);
  EXPECT_NE(h.capture().find("Confirm Delete"), std::string::npos) << h.capture();

  std::this_thread::sleep_for(kRead);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("No SLKs created yet.")) << h.capture();
  EXPECT_EQ(listed(Action{Action::SlkList{}}), 0u);
}

// d, d 150 ms apart on the Contacts tab (and a y right after) asks once and
// deletes nothing; y once the question has been on screen 1.5 s deletes the
// one contact it names.
TEST_F(UnreadInTmux, TwoDeleteKeysOnTheContactsTabDeleteNothingUntilTheQuestionIsRead) {
  start();
  for (int i = 1; i <= 2; ++i) {
    daemon_call(sock(), Action{Action::AddressBookAdd{"C" + std::to_string(i), address_for(i), "solana", std::nullopt}});
  }
  open("gcon", "C2");
  const auto asked = std::chrono::steady_clock::now();
  h.literal("d");
  std::this_thread::sleep_for(milliseconds(150));
  h.literal("d");
  h.literal("y");  // a bounce of the second d's finger
  if (!sent_early(asked)) GTEST_SKIP() << kHeldBack;
  ASSERT_TRUE(h.wait_for("Delete contact \"C1\"?")) << h.capture();
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(listed(Action{Action::AddressBookList{}}), 2u);

  std::this_thread::sleep_for(kRead);
  h.literal("y");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return listed(Action{Action::AddressBookList{}}) == 1u; }, kLong))
      << h.capture();
  EXPECT_TRUE(h.wait_gone("Delete contact")) << h.capture();
  EXPECT_NE(h.capture().find("C2"), std::string::npos) << h.capture();
}

}  // namespace
}  // namespace unread_answers_tmux_test
