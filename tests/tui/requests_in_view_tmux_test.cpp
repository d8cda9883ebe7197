// A key on the Requests tab decides only the request whose facts are on
// screen, the one the human chose or followed: `vorn tui` in tmux beside a real
// daemon and the litesvm peer, agents asking through `vorn link`, a second
// client deleting through the daemon's socket; what was paid read from the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "peer_session.hpp"

namespace requests_in_view_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using std::chrono::milliseconds;

constexpr auto kLong = PeerSession::kLong;
const std::string kPayee = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
const std::string kContact = "7Np41oeYqPefeNQEHSv1UDhYrehxin3NStELsSKCT4K2";

struct RequestsInView : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};
  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // The daemon with Main (2 SOL on the peer), the interface at 80x24 on the Requests tab.
  void start() {
    s.start([&] { s.main_wallet_on_peer(2'000'000'000); }, 80, 24);
    s.open("req", "Requests");
  }
  // The requests the daemon holds of `action` (all when empty) and `status` (any when empty), newest first.
  std::vector<vorn_json::Value> listed(const std::string& action, const std::string& status = {}) const {
    std::vector<vorn_json::Value> out;
    const auto list = s.daemon(Action{Action::ListRequests{}});
    for (const auto& r : list.is_array() ? list.items() : std::vector<vorn_json::Value>{}) {
      const auto* a = r.find("action");
      const auto* st = r.find("status");
      if (a == nullptr || !a->is_string() || st == nullptr || !st->is_string()) vorn_test::stop_test("a request without action or status");
      if ((action.empty() || a->as_string() == action) && (status.empty() || st->as_string() == status)) out.push_back(r);
    }
    return out;
  }
  // The id of the one request of `action` in `status` the daemon holds, once it holds it.
  std::string id_of(const std::string& action, const std::string& status = "Pending") const {
    std::vector<vorn_json::Value> found;
    EXPECT_TRUE(h.wait_screen([&](const std::string&) { return (found = listed(action, status)).size() == 1; }, kLong))
        << action << "\n" << h.capture();
    if (found.size() != 1) vorn_test::stop_test("no request " + action);
    return found.front().find("id")->as_string();
  }
  std::string status_of(const std::string& id) const {
    for (const auto& r : listed({})) {
      if (r.find("id")->as_string() == id) return r.find("status")->as_string();
    }
    return "gone";
  }
  bool answered(const std::string& tag) const { return std::filesystem::exists(h.out_dir() / (tag + ".rc")); }
  void goes_under_the_human(bool popup);
};

// At 40x10 an agent's transfer cannot show its facts (action, wallet, amount,
// recipient): its view says how large the terminal must be, and y two seconds
// after it arrived pays nothing. At 80x24 they are on screen, and y 1.5 s later pays.
TEST_F(RequestsInView, ATransferIsDecidedOnlyWhileItsFactsAreOnScreen) {
  start();
  h.resize(40, 10);
  s.link_start("wallet send Main " + kPayee + " 0.123", "send");
  const std::string id = id_of("wallet_send");
  EXPECT_TRUE(s.wait_read("its facts need a terminal of")) << h.capture();
  std::this_thread::sleep_for(milliseconds(2000));
  h.literal("y");
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(status_of(id), "Pending");
  EXPECT_FALSE(answered("send"));
  EXPECT_EQ(s.balance(kPayee), 0u);
  EXPECT_TRUE(s.wait_read("Nothing approved: its facts need a terminal of")) << h.capture();

  h.resize(80, 24);
  for (const std::string& fact : std::vector<std::string>{"Amount: 0.123 SOL", "Recipient: " + kPayee, "Wallet: Main",
                                                           "─── Action ─── wallet_send"}) {
    EXPECT_TRUE(s.wait_read(fact)) << fact << " is not on screen:\n" << h.capture();
  }
  std::this_thread::sleep_for(milliseconds(1500));
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "send.rc", kLong)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "send.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "send.out");
  EXPECT_EQ(s.balance(kPayee), 123'000'000u);
}

// A, a contact the human reads, B a transfer of 0.1 SOL; A is deleted
// through another client. A's view says it went, nothing is selected in A's
// place, and y 1.35 s later pays nothing; B is decided only once chosen and read.
void RequestsInView::goes_under_the_human(bool popup) {
  start();
  std::string b_id;
  if (popup) {
    // A read in the detail popup, FOLLOW on; B arrives under it.
    s.link_start("address-book add Ann " + kContact, "a");
    ASSERT_TRUE(h.wait_for("Name:        Ann", kLong)) << h.capture();
    std::this_thread::sleep_for(milliseconds(1500));
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Request Details (press Esc to close)")) << h.capture();
    s.link_start("wallet send Main " + kPayee + " 0.1", "b");
    b_id = id_of("wallet_send");
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(h.wait_for("Name:        Ann")) << "the arrival took the popup:\n" << h.capture();
  } else {
    // B first, then A; g chooses A on the list, and following stops.
    s.link_start("wallet send Main " + kPayee + " 0.1", "b");
    b_id = id_of("wallet_send");
    ASSERT_TRUE(s.wait_read("Recipient: " + kPayee, kLong)) << h.capture();
    s.link_start("address-book add Ann " + kContact, "a");
    ASSERT_TRUE(h.wait_for(" 2 pending requests ", kLong)) << h.capture();  // both in the interface's list
    h.literal("g");
    ASSERT_TRUE(h.wait_for("Name:        Ann")) << h.capture();
    EXPECT_EQ(h.capture().find("[FOLLOW]"), std::string::npos) << h.capture();
    std::this_thread::sleep_for(milliseconds(1500));
  }
  s.daemon(Action{Action::DeleteRequest{id_of("address_book_add")}});
  EXPECT_TRUE(s.wait_read(" went: it left the list.")) << h.capture();
  EXPECT_TRUE(h.wait_gone("Request Details (press Esc to close)")) << h.capture();
  EXPECT_EQ(h.capture().find("Recipient:"), std::string::npos) << "B took A's place:\n" << h.capture();
  std::this_thread::sleep_for(milliseconds(1350));
  h.literal("y");
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(status_of(b_id), "Pending") << h.capture();
  EXPECT_FALSE(answered("b"));
  EXPECT_EQ(s.balance(kPayee), 0u);

  h.literal("g");
  ASSERT_TRUE(s.wait_read("Recipient: " + kPayee)) << h.capture();
  std::this_thread::sleep_for(milliseconds(1500));
  h.literal("y");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "b.rc", kLong)) << h.capture();
  EXPECT_EQ(s.balance(kPayee), 100'000'000u);
}

TEST_F(RequestsInView, WhenTheRequestInTheDetailPopupGoesNoOtherTakesItsPlace) { goes_under_the_human(true); }

TEST_F(RequestsInView, WhenTheRequestChosenOnTheListGoesNoOtherTakesItsPlace) { goes_under_the_human(false); }

// At 40x10 the delete question, and an Enter 0.2 s after it opened: the
// question, its refusal and its keys are all on screen; y once it was read deletes.
TEST_F(RequestsInView, TheDeleteQuestionAt40x10ShowsItsRefusalAndItsKeys) {
  start();
  s.link_start("address-book add Ann " + kContact, "ann");
  ASSERT_TRUE(h.wait_for("Name:        Ann", kLong)) << h.capture();
  std::this_thread::sleep_for(milliseconds(1500));
  h.literal("n");  // denied: a decided request is deleted without reading it again
  ASSERT_TRUE(h.wait_file(h.out_dir() / "ann.rc", kLong)) << h.capture();
  const std::string id = id_of("address_book_add", "Denied");
  h.resize(40, 10);
  h.literal("d");
  ASSERT_TRUE(s.wait_read("Delete request \"address_book_add\"?")) << h.capture();
  std::this_thread::sleep_for(milliseconds(200));
  h.keys("Enter");
  for (const std::string said : {"Nothing deleted: the question was shown under a second, read it first",
                                 "Delete request \"address_book_add\"?", "This cannot be undone.", "[y] Yes, delete",
                                 "[n/Esc] Cancel"}) {
    EXPECT_TRUE(s.wait_read(said)) << said << " is not on screen:\n" << h.capture();
  }
  EXPECT_EQ(status_of(id), "Denied");
  std::this_thread::sleep_for(milliseconds(1500));
  h.literal("y");
  EXPECT_TRUE(h.wait_screen([&](const std::string&) { return status_of(id) == "gone"; }, kLong)) << h.capture();
}

}  // namespace

}  // namespace requests_in_view_tmux_test
