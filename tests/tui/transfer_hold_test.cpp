// A transfer the daemon held for an earlier same payment: the hold is answered
// for that transfer only and said whole in the review; a send whose answer was
// lost is said as not known once the daemon is back, and a send the daemon
// settles is said at once. An agent's repeat names the earlier send on its card.
#include <gtest/gtest.h>

#include "core/landing.hpp"
#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "term/frame.hpp"
#include "tui/daemon_events.hpp"
#include "tui/daemon_port.hpp"
#include "tui/requests/request_display.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui_test_helpers.hpp"

namespace transfer_hold_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_test::code;
using vorn_test::json;

namespace {

const std::string kEarlier(88, '5');

// The time the Wallets tab reads holds by.
Instant g_wallets_now;
Instant wallets_now() { return g_wallets_now; }

struct TransferHold : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                        "/nonexistent/vorn.sock");
  vorn_wallet::Wallet w;

  void SetUp() override {
    daemon.replies["WalletTokenList"] = json("[]");
    daemon.replies["WalletDetails"] = json(R"({"kept_sends":[]})");  // no send kept for the wallet's view
    w.id = vorn_codec::uuid_v4();
    w.name = "Main";
    w.public_address = "Addr1";
    w.protection_level = vorn_wallet::ProtectionLevel::Cleartext;
    app.shared.wallets.push_back(w);
    daemon.keep_wallets_of(app);
    daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
    app.current_tab = Tab::Wallets;
    app.content_focused = true;
    app.wallets_tab.clock = &wallets_now;
    g_wallets_now = Instant{} + std::chrono::hours(1);
  }
  void run_jobs() { vorn_test::pump(app); }
  void press(KeyCode c) { vorn_test::press(app, code(c)); }

  // The review of 0.05 SOL to Rcpt, which the daemon held for the earlier send.
  void held_review() {
    open_transfer_dialog(app.wallets_tab, w.id);
    auto& t = app.wallets_tab.state.transfer;
    t.wallet = w.id;
    t.recipient = vorn_term::TextInput("Rcpt");
    t.amount = vorn_term::TextInput("0.05");
    app.wallets_tab.state.view = WalletView::TransferConfirm;
    apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                          TransferJobResult{w.id, "Rcpt", "0.05", {std::nullopt, vorn_core::held_for_earlier_text(kEarlier)}});
    ASSERT_EQ(app.wallets_tab.state.view, WalletView::TransferConfirm);
    ASSERT_EQ(app.wallets_tab.state.transfer.held_for, kEarlier);
  }

  // The token review of 1.00 USDT to Rcpt, which the daemon held for the earlier send.
  void held_token_review() {
    auto& t = app.wallets_tab.state.transfer;
    open_token_transfer_dialog(app.wallets_tab, w.id,
                               vorn_wallet::make_token_balance("MintT", "AcctT", 500, 2, "USDT", std::nullopt));
    t.wallet = w.id;
    t.recipient = vorn_term::TextInput("Rcpt");
    t.amount = vorn_term::TextInput("1.00");
    app.wallets_tab.state.view = WalletView::TokenTransferConfirm;
    apply_token_transfer_result(
        app.wallets_tab, vorn_test::WalletsUses(app),
        TokenTransferJobResult{w.id, "MintT", "USDT", "Rcpt", "1.00", {std::nullopt, vorn_core::held_for_earlier_text(kEarlier)}});
    ASSERT_EQ(app.wallets_tab.state.view, WalletView::TokenTransferConfirm);
    ASSERT_EQ(app.wallets_tab.state.transfer.held_for, kEarlier);
  }

  // One frame of the interface, as the UI loop draws it `after` the last.
  void frame_after(std::chrono::milliseconds after) {
    g_wallets_now += after;
    (void)vorn_test::drawn(app, 120, 40);
  }

  // The last action of kind `Action` the daemon was sent.
  template <class Action = zere_zover::DaemonAction::WalletSend>
  const Action* last_send() const {
    const Action* found = nullptr;
    for (const auto& a : daemon.sent)
      if (const auto* s = std::get_if<Action>(&a.kind)) found = s;
    return found;
  }
};

// Esc Esc, and the same transfer typed again: one Enter on the review sends it
// naming nothing, so the daemon holds it again.
TEST_F(TransferHold, LeavingAHeldTransferForgetsItsHold) {
  held_review();
  press(KeyCode::Escape);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Transfer);
  press(KeyCode::Escape);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::List);
  open_transfer_dialog(app.wallets_tab, w.id);
  auto& t = app.wallets_tab.state.transfer;
  t.recipient = vorn_term::TextInput("Rcpt");
  t.amount = vorn_term::TextInput("0.05");
  app.wallets_tab.state.view = WalletView::TransferConfirm;
  app.wallets_tab.view_opened();
  daemon.replies["WalletSend"] =
      std::unexpected(ziza_dodezi::DaemonClientError::daemon_error(vorn_core::held_for_earlier_text(kEarlier)));
  frame_after(std::chrono::milliseconds(0));
  frame_after(std::chrono::milliseconds(1500));  // the review read
  press(KeyCode::Enter);
  run_jobs();
  const auto* sent = last_send();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->send_despite, std::nullopt);
  EXPECT_EQ(sent->amount, "0.05");
  // Held again, and said so in the review.
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::TransferConfirm);
  EXPECT_EQ(app.wallets_tab.state.transfer.held_for, kEarlier);
}

// A held repeat is confirmed only by a key given once the hold has been on
// screen about a second: a key before that (a double press, a key sent while
// the answer was on its way, before any frame showed the hold) sends nothing
// and says so, and the review stays with its hold.
struct QuickKey {
  const char* name;
  bool token;  // the token review, else the SOL one
  std::optional<std::chrono::milliseconds> shown;  // how long frames showed the hold; none: no frame did
  vorn_config::KeyEvent key;
  bool sends;
};

TEST_F(TransferHold, AHeldRepeatIsConfirmedOnlyOnceTheHoldCouldBeRead) {
  using std::chrono::milliseconds;
  const std::vector<QuickKey> cases = {
      {"Enter before any frame showed the hold", false, std::nullopt, code(KeyCode::Enter), false},
      {"Enter 100 ms after", false, milliseconds(100), code(KeyCode::Enter), false},
      {"y 100 ms after", false, milliseconds(100), vorn_test::ch(U'y'), false},
      {"Enter 200 ms after", false, milliseconds(200), code(KeyCode::Enter), false},
      {"Enter 1.5 s after", false, milliseconds(1500), code(KeyCode::Enter), true},
      {"y 1.5 s after", false, milliseconds(1500), vorn_test::ch(U'y'), true},
      {"token: Enter before any frame showed the hold", true, std::nullopt, code(KeyCode::Enter), false},
      {"token: Enter 100 ms after", true, milliseconds(100), code(KeyCode::Enter), false},
      {"token: y 100 ms after", true, milliseconds(100), vorn_test::ch(U'y'), false},
      {"token: Enter 1.5 s after", true, milliseconds(1500), code(KeyCode::Enter), true},
  };
  daemon.replies["WalletSend"] = json(R"({"signature":"SigAgain"})");
  daemon.replies["WalletTokenSend"] = json(R"({"signature":"SigAgain"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.sent.clear();
    if (c.token) {
      held_token_review();
    } else {
      held_review();
    }
    if (c.shown) {
      frame_after(milliseconds(0));
      // Frames go on showing it until the key comes.
      for (milliseconds at{0}; at < *c.shown; at += milliseconds(50)) frame_after(milliseconds(50));
    }
    vorn_test::press(app, c.key);
    run_jobs();
    const std::size_t sends = daemon.count(c.token ? "WalletTokenSend" : "WalletSend");
    if (!c.sends) {
      EXPECT_EQ(sends, 0u);
      EXPECT_EQ(app.wallets_tab.status().text, "Nothing sent: the hold was shown under a second, read it first");
      EXPECT_EQ(app.wallets_tab.state.view, c.token ? WalletView::TokenTransferConfirm : WalletView::TransferConfirm);
      EXPECT_EQ(app.wallets_tab.state.transfer.held_for, kEarlier) << "the hold stays";
      continue;
    }
    ASSERT_EQ(sends, 1u);
    if (c.token) {
      ASSERT_NE(last_send<zere_zover::DaemonAction::WalletTokenSend>(), nullptr);
      EXPECT_EQ(last_send<zere_zover::DaemonAction::WalletTokenSend>()->send_despite, kEarlier);
    } else {
      ASSERT_NE(last_send(), nullptr);
      EXPECT_EQ(last_send()->send_despite, kEarlier);
    }
  }
}

// Each hold answer is read anew: a confirmed repeat held once more (the same
// earlier send named again) is not confirmed by a key that follows at once,
// even though the hold before it was read.
TEST_F(TransferHold, AHoldAnsweredAgainIsReadAgain) {
  held_review();
  frame_after(std::chrono::milliseconds(0));
  frame_after(std::chrono::milliseconds(1500));
  daemon.replies["WalletSend"] =
      std::unexpected(ziza_dodezi::DaemonClientError::daemon_error(vorn_core::held_for_earlier_text(kEarlier)));
  press(KeyCode::Enter);
  run_jobs();  // sent, and held again before any frame was drawn
  ASSERT_EQ(daemon.count("WalletSend"), 1u);
  ASSERT_EQ(app.wallets_tab.state.transfer.held_for, kEarlier);
  g_wallets_now += std::chrono::milliseconds(100);
  press(KeyCode::Enter);
  run_jobs();
  EXPECT_EQ(daemon.count("WalletSend"), 1u);
  EXPECT_EQ(app.wallets_tab.status().text, "Nothing sent: the hold was shown under a second, read it first");
  // Read, it goes.
  frame_after(std::chrono::milliseconds(0));
  frame_after(std::chrono::milliseconds(1100));
  daemon.replies["WalletSend"] = json(R"({"signature":"SigAgain"})");
  press(KeyCode::Enter);
  run_jobs();
  EXPECT_EQ(daemon.count("WalletSend"), 2u);
}

// At 80x24 the hold's text is drawn inside the review, whole: only its long
// signature may break over two rows.
TEST_F(TransferHold, TheHoldIsSaidWholeInTheReviewAtEightyByTwentyFour) {
  held_review();
  const vorn_term::Buffer buffer = vorn_test::drawn(app, 80, 24);
  const std::string words = vorn_test::wallet_dialog_words(app, buffer);
  const auto solid = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  EXPECT_NE(solid(words).find(solid(vorn_core::held_for_earlier_text(kEarlier) + " Confirm again to send it anyway.")),
            std::string::npos)
      << words;
  EXPECT_NE(words.find("Amount: 0.05 SOL"), std::string::npos) << words;
}

// The answer was lost with the connection before the transfer's signature
// came: once the daemon is back and lists no send under its command it is
// said as not known (a kept send to the same recipient is another send, its
// outcome not this one's), and the balance and the wallet's kept sends are
// read again; a later reconnection says it no more.
TEST_F(TransferHold, ALostTransferIsSaidNotKnownOnceTheDaemonIsBack) {
  auto closed = ziza_dodezi::DaemonClientError::closed();
  closed.command_id = "cmd-lost";
  const MoneyOutcome lost = money_outcome(DaemonReply(std::unexpect, closed));
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app), TransferJobResult{w.id, "Rcpt", "0.05", lost});
  ASSERT_TRUE(app.wallets_tab.status().text.value_or("").starts_with("May have landed")) << *app.wallets_tab.status().text;
  const std::string landed = vorn_core::settled_send_text(kEarlier, "transfer", true, "");
  daemon.replies["WalletDetails"] = json(
      R"({"id":")" + vorn_codec::to_string(w.id) + R"(","kept_sends":[)"
      R"({"amount":"1","command_id":null,"kind":"transfer","mint":null,"recipient":"Other",)"
      R"("settled_at":"2026-01-01T10:00:00+00:00","signature":"S2","state":"failed","text":"no"},)"
      R"({"amount":"50000000","command_id":"cmd-earlier","kind":"transfer","mint":null,"recipient":"Rcpt",)"
      R"("settled_at":"2026-01-01T10:00:00+00:00","signature":")" + kEarlier + R"(","state":"landed","text":")" + landed + R"("}]})");
  // What the other tabs read again once the daemon is back.
  for (const char* list : {"AddressBookList", "SlkList", "ListRequests"}) daemon.replies[list] = json("[]");
  daemon.replies["DaemonStatus"] = json(R"({"status":"running","pid":7,"device_name":"d"})");
  const std::size_t balances = daemon.count("WalletBalance");
  apply_link_change(app, LinkChange::Restored);
  run_jobs();
  EXPECT_EQ(daemon.count("WalletDetails"), 1u);
  const std::string not_known =
      "Not known: transfer of 0.05 SOL to Rcpt: the transfer's answer was lost before its signature came back, so "
      "how it ended cannot be told. Look at the wallet's history before any retry.";
  EXPECT_EQ(app.wallets_tab.status().text, not_known);
  EXPECT_NE(app.wallets_tab.status().text, landed);
  EXPECT_GT(daemon.count("WalletBalance"), balances);
  ASSERT_EQ(app.wallets_tab.state.kept_sends[w.id].size(), 2u) << "the wallet's view shows each kept send";
  const auto said = [&] {
    return std::count_if(app.activity_log.entries.begin(), app.activity_log.entries.end(),
                         [&](const vorn::LogEntry& e) { return e.message == not_known; });
  };
  EXPECT_EQ(said(), 1);
  // Said once: a later reconnection reads the kept sends again, and says nothing more of it.
  apply_link_change(app, LinkChange::Restored);
  run_jobs();
  EXPECT_EQ(daemon.count("WalletDetails"), 2u);
  EXPECT_EQ(said(), 1);
}

// The wait for a transfer's answer ran out while the daemon kept working on
// it: it may have landed, said with no word of a closed connection or of the
// daemon coming back, and the wallet's kept sends are read at once, so the
// send kept under its command tells how it ended.
TEST_F(TransferHold, ATransferWhoseAnswerCameTooLateIsSaidSoAndFollowedAtOnce) {
  auto late = ziza_dodezi::DaemonClientError::receive(ziza_dodezi::io_error_timed_out("waiting for the daemon", 120000));
  late.command_id = "cmd-late";
  const MoneyOutcome lost = money_outcome(DaemonReply(std::unexpect, late));
  ASSERT_TRUE(lost.reply_lost);
  const std::string landed = vorn_core::settled_send_text(kEarlier, "transfer", true, "");
  daemon.replies["WalletDetails"] = json(
      R"({"id":")" + vorn_codec::to_string(w.id) + R"(","kept_sends":[)"
      R"({"amount":"50000000","command_id":"cmd-late","kind":"transfer","mint":null,"recipient":"Rcpt",)"
      R"("settled_at":"2026-01-01T10:00:00+00:00","signature":")" + kEarlier + R"(","state":"landed","text":")" + landed + R"("}]})");
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app), TransferJobResult{w.id, "Rcpt", "0.05", lost});
  EXPECT_EQ(app.wallets_tab.status().text,
            "May have landed: no answer about the transfer's outcome came from the daemon in time. Look at the wallet's "
            "history before any retry.");
  EXPECT_EQ(app.activity_log.entries.back().message,
            "May have landed: transfer of 0.05 SOL to Rcpt: no answer about the transfer's outcome came from the daemon "
            "in time. Look at the wallet's history before any retry.");
  run_jobs();
  EXPECT_EQ(daemon.count("WalletDetails"), 1u) << "read at once: the daemon never left";
  EXPECT_EQ(app.wallets_tab.status().text,
            "Landed: transfer of 0.05 SOL to Rcpt: the transfer that may have landed did land (signature " + kEarlier +
                ").");
  for (const auto& e : app.activity_log.entries) {
    EXPECT_EQ(e.message.find("connection to the daemon closed"), std::string::npos) << e.message;
    EXPECT_EQ(e.message.find("once the daemon is back"), std::string::npos) << e.message;
  }
}

// A send the daemon settles is said at once.
TEST_F(TransferHold, ASendTheDaemonSettlesIsSaidAtOnce) {
  const std::string failed = vorn_core::settled_send_text(kEarlier, "transfer", false, "Not landed: expired");
  zere_zover::DaemonEvent settled{zere_zover::DaemonEventType::SendSettled,
                                  json(R"({"command_id":"cmd-earlier","signature":")" + kEarlier +
                                       R"(","state":"failed","text":")" + failed + R"(","wallet_id":")" +
                                       vorn_codec::to_string(w.id) + R"("})")};
  PendingRefreshes pending;
  handle_daemon_event(app, settled, pending);
  EXPECT_EQ(app.wallets_tab.status().text, failed);
  EXPECT_TRUE(pending.wallets);
}

// The card of an agent's transfer that repeats an earlier payment says so
// first, in its list row and its details.
TEST(RepeatCard, AnAgentsRepeatNamesTheEarlierSendFirst) {
  ListedRequest r;
  r.id = "again";
  r.action = "wallet_send";
  r.details = json(R"({"amount":"0.2","earlier_send":{"landed":true,"signature":")" + kEarlier +
                   R"(","text":"t"},"recipient":"Rcpt","token":"SOL","wallet":"main"})");
  const auto lines = ui::request_effect_lines(r);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "PAID BEFORE: an earlier send of the same amount to the same recipient landed");
  EXPECT_EQ(lines[1], "Its signature:" + kEarlier);
  EXPECT_EQ(lines[2], "Approving:   pays again");
  EXPECT_TRUE(ui::request_effect_summary(r).starts_with("PAID BEFORE: 0.2 SOL")) << ui::request_effect_summary(r);
}

}  // namespace
}  // namespace transfer_hold_test
