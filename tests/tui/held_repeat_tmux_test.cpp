// `vorn tui` in tmux at 120x40 beside a real daemon and the litesvm peer
// handing out a fresh blockhash to every signing (as a cluster does, so a
// repeat is a new transaction): a payment landed from another road, then the
// same one reviewed in the terminal is held. A second Enter given before the
// hold could be read (a double press, a key pressed while the first answer
// was on its way) pays nothing; one given once the hold was read pays the repeat.
// What the recipient holds is read from the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peer_session.hpp"

namespace held_repeat_tmux_test {
namespace {

using vorn_test::fields;
using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

constexpr auto kLong = PeerSession::kLong;
const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// One review confirmed, then confirmed again. Each case pays an amount of its
// own, so that no other case's earlier payment holds it.
struct SecondEnter {
  enum class From : std::uint8_t {
    FirstEnter,  // the second Enter `after` the first
    HoldShown,   // the second Enter `after` the hold came on screen
  };
  const char* name;
  From from;
  std::chrono::milliseconds after;
  std::string amount;
  std::uint64_t raw;       // the amount in the recipient's units
  std::uint64_t payments;  // what the recipient holds of it at the end
};

using From = SecondEnter::From;

std::string text_field(const vorn_json::Value& v, const std::string& key) {
  const auto* f = v.find(key);
  EXPECT_TRUE(f != nullptr && f->is_string()) << key;
  return f != nullptr && f->is_string() ? f->as_string() : std::string();
}

struct HeldRepeatInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  void start() {
    s.start([&] { s.main_wallet_on_peer(2'000'000'000); }, 120, 40);
    s.peer("freshBlockhashes", fields({{"on", true}}));
    s.open("wallets", "Main");
  }

  // The open form's amount replaced by `amount`, then Enter: its review.
  void review(const std::string& amount) {
    for (int i = 0; i < 8; ++i) h.keys("BSpace");
    h.literal(amount);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Amount: " + amount)) << h.capture();
  }

  // Runs `cases`, each after `pay_earlier` paid its amount from another road;
  // `held_in` reads what the recipient holds (raw units), `open_form` opens the
  // form with the recipient typed and the amount focused. The review is
  // confirmed, then confirmed again `after` later.
  template <class PayEarlier, class HeldIn, class OpenForm>
  void confirm_twice(const std::vector<SecondEnter>& cases, const std::string& complete, PayEarlier pay_earlier,
                     HeldIn held_in, OpenForm open_form) {
    bool form_open = false;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::uint64_t before = held_in();
      pay_earlier(c.amount);
      ASSERT_EQ(held_in(), before + c.raw);
      if (!form_open) open_form();
      review(c.amount);
      std::this_thread::sleep_for(1500ms);  // the review read: its first Enter sends
      h.keys("Enter");
      if (c.from == From::HoldShown) {
        ASSERT_TRUE(h.wait_for("Not sent: an earlier send", kLong)) << h.capture();
      }
      std::this_thread::sleep_for(c.after);
      h.keys("Enter");
      const bool paid_again = h.wait_for(complete, c.payments == 2 ? kLong : std::chrono::milliseconds(3s));
      EXPECT_EQ(paid_again, c.payments == 2) << h.capture();
      EXPECT_EQ(held_in() - before, c.payments * c.raw) << h.capture();
      // A review still held goes back to the form, left open for the next case.
      form_open = c.payments == 1 && h.wait_for("Not sent: an earlier send");
      EXPECT_EQ(form_open, c.payments == 1) << "the hold stays for review:\n" << h.capture();
      if (!form_open) continue;
      h.keys("Escape");
      ASSERT_TRUE(h.wait_gone("Not sent: an earlier send")) << h.capture();
    }
  }
};

TEST_F(HeldRepeatInTmux, ASecondEnterPaysAHeldSolRepeatOnlyOnceTheHoldWasRead) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<SecondEnter> cases = {
      {"Enter 100 ms later", From::FirstEnter, 100ms, "0.021", 21'000'000, 1},
      {"Enter 200 ms later", From::FirstEnter, 200ms, "0.022", 22'000'000, 1},
      {"Enter 1.5 s after the hold showed", From::HoldShown, 1500ms, "0.023", 23'000'000, 2},
  };
  confirm_twice(
      cases, "Transfer complete!",
      [&](const std::string& amount) { s.daemon(Action{Action::WalletSend{"Main", kRecipient, amount, std::nullopt}}); },
      [&] { return s.balance(kRecipient); },
      [&] {
        h.literal("t");
        ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
        h.literal(kRecipient);
        h.keys("Tab");
      });
}

TEST_F(HeldRepeatInTmux, ASecondEnterPaysAHeldTokenRepeatOnlyOnceTheHoldWasRead) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string mint = text_field(s.peer("createMint", fields({{"decimals", 2}})), "mint");
  const auto wallets = s.daemon(Action{Action::WalletList{}});
  ASSERT_TRUE(wallets.is_array() && wallets.items().size() == 1) << vorn_json::to_compact(wallets);
  s.peer("mintTo", fields({{"mint", mint}, {"owner", text_field(wallets.items()[0], "address")}, {"amount", 100'000}}));
  const std::vector<SecondEnter> cases = {
      {"Enter 100 ms later", From::FirstEnter, 100ms, "1.00", 100, 1},
      {"Enter 1.5 s after the hold showed", From::HoldShown, 1500ms, "2.00", 200, 2},
  };
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("[o] Tokens")) << h.capture();
  h.literal("o");
  ASSERT_TRUE(h.wait_for("Found 1 token account", kLong)) << h.capture();
  confirm_twice(
      cases, "Token transfer complete!",
      [&](const std::string& amount) {
        s.daemon(Action{Action::WalletTokenSend{"Main", mint, kRecipient, amount, std::nullopt}});
      },
      [&]() -> std::uint64_t {
        const std::string account = text_field(s.peer("ata", fields({{"mint", mint}, {"owner", kRecipient}})), "account");
        const auto reply = s.peer("tokenBalance", fields({{"account", account}}));
        const auto* amount = reply.find("amount");
        // None before the first payment opened the account.
        return amount != nullptr && amount->is_string() ? std::stoull(amount->as_string()) : 0;
      },
      [&] {
        // The token selected in the details (a list read again may have dropped the selection).
        if (h.capture().find("[Tab=select]") != std::string::npos) h.keys("Tab");
        ASSERT_TRUE(h.wait_for("[t=transfer]")) << h.capture();
        h.literal("t");
        ASSERT_TRUE(h.wait_for("[Enter] Review")) << h.capture();
        h.literal(kRecipient);
        h.keys("Tab");
      });
}

// The hold came while the "?" help lay over the review: the seconds under it
// are not reading time. The help closed by Esc, or by Enter (which also closes
// it), an Enter 100 ms later pays nothing and says so; one 1.5 s later pays.
TEST_F(HeldRepeatInTmux, AHoldThatCameUnderTheHelpIsReadOnlyOnceTheHelpWent) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* name;
    const char* closes_help;
    std::string amount;
    std::uint64_t raw;
  };
  const std::vector<Case> cases = {
      {"Esc, then Enter 100 ms later", "Escape", "0.024", 24'000'000},
      {"Enter, then Enter 100 ms later", "Enter", "0.025", 25'000'000},
  };
  const auto holds_said = [&] {
    const std::string log = s.activity_log();
    std::size_t n = 0;
    for (auto at = log.find("Not sent: an earlier send"); at != std::string::npos;
         at = log.find("Not sent: an earlier send", at + 1))
      ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = s.balance(kRecipient);
    s.daemon(Action{Action::WalletSend{"Main", kRecipient, c.amount, std::nullopt}});
    ASSERT_EQ(s.balance(kRecipient), before + c.raw);
    h.literal("t");
    ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
    h.literal(kRecipient);
    h.keys("Tab");
    ASSERT_NO_FATAL_FAILURE(review(c.amount));
    std::this_thread::sleep_for(1500ms);  // the review read
    const std::size_t holds = holds_said();
    h.keys("Enter");
    std::this_thread::sleep_for(150ms);
    h.literal("?");
    ASSERT_TRUE(s.wait_log("Not sent: an earlier send")) << h.capture();
    ASSERT_TRUE(h.wait_screen([&](const std::string&) { return holds_said() == holds + 1; }, kLong)) << h.capture();
    std::this_thread::sleep_for(3s);  // the hold stands, under the help
    h.keys(c.closes_help);
    std::this_thread::sleep_for(100ms);
    h.keys("Enter");
    EXPECT_TRUE(s.wait_read("Nothing sent: the hold was shown under a second, read it first")) << h.capture();
    EXPECT_FALSE(h.wait_for("Transfer complete!", 3s)) << h.capture();
    EXPECT_EQ(s.balance(kRecipient), before + c.raw) << "nothing paid again";
    // Read, it pays.
    std::this_thread::sleep_for(1500ms);
    h.keys("Enter");
    EXPECT_TRUE(h.wait_for("Transfer complete!", kLong)) << h.capture();
    EXPECT_EQ(s.balance(kRecipient), before + 2 * c.raw);
    ASSERT_TRUE(h.wait_gone("Review transaction details")) << h.capture();
  }
}

}  // namespace
}  // namespace held_repeat_tmux_test
