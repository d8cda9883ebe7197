// The Wallets tab's questions whose answer cannot be undone (a delete, the
// seed export's prompt, a transfer's review, a token transfer's, a closing):
// each is answered only by a key given once its dialog has been drawn,
// uncovered, about a second since it opened. Drawn with the tab's clock
// standing in for time; what the daemon was asked tells what was done.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/landing.hpp"
#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "swap_review_fixture.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui_test_helpers.hpp"

namespace wallet_questions_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;
using std::chrono::milliseconds;

namespace {

Instant g_now;
Instant now() { return g_now; }

const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

struct WalletQuestions : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                        "/nonexistent/vorn.sock");
  vorn_wallet::Wallet w;

  void SetUp() override {
    daemon.replies["WalletTokenList"] = json("[]");
    daemon.replies["WalletDetails"] = json(R"({"kept_sends":[]})");
    w.id = vorn_codec::uuid_v4();
    w.name = "Main";
    w.public_address = "Addr1";
    w.protection_level = vorn_wallet::ProtectionLevel::Cleartext;
    app.shared.wallets.push_back(w);
    daemon.keep_wallets_of(app);
    daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
    // What each answer asks the daemon for, answered as done.
    daemon.confirm({"WalletDelete"});
    daemon.replies["WalletExportSeed"] = json(R"({"seed_phrase":"one two three","private_key":"Key58"})");
    for (const char* send : {"WalletSend", "WalletTokenSend", "WalletCloseTokenAccount"})
      daemon.replies[send] = json(R"({"signature":"Sig1"})");
    app.current_tab = Tab::Wallets;
    app.content_focused = true;
    app.wallets_tab.clock = &now;
    g_now = Instant{} + std::chrono::hours(1);
  }
  void press(const vorn_config::KeyEvent& key) { vorn_test::press(app, key); }
  // One frame of the interface `after` the last, at `width` x `height`.
  vorn_term::Buffer frame_after(milliseconds after, std::uint16_t width = 120, std::uint16_t height = 40) {
    g_now += after;
    return vorn_test::drawn(app, width, height);
  }
  // Frames every 50 ms for `span`, the last at its end.
  void frames_for(milliseconds span) {
    frame_after(milliseconds(0));
    for (milliseconds at{0}; at < span; at += milliseconds(50)) frame_after(milliseconds(50));
  }
};

// How a question is opened (by the keys a human gives) and the daemon action
// its answer asks for.
struct Question {
  const char* name;
  std::function<void(WalletQuestions&)> open;
  WalletView view;
  const char* action;
  const char* refusal;
};

const Question kQuestions[] = {
    {"d on the list",
     [](WalletQuestions& t) { t.press(ch(U'd')); }, WalletView::DeleteConfirm, "WalletDelete",
     "Nothing deleted: the question was shown under a second, read it first"},
    {"the palette's Delete Wallet",
     [](WalletQuestions& t) {
       t.app.wallets_tab.run_command(WalletCommand::Delete, vorn_test::WalletsUses(t.app));
       vorn_test::pump(t.app);  // what the wallet holds, read as it opens
     },
     WalletView::DeleteConfirm, "WalletDelete",
     "Nothing deleted: the question was shown under a second, read it first"},
    {"x on the list",
     [](WalletQuestions& t) { t.press(ch(U'x')); }, WalletView::EnterPassword, "WalletExportSeed",
     "Nothing shown: the prompt was shown under a second, read it first"},
    {"the palette's Export Seed/Key",
     [](WalletQuestions& t) { t.app.wallets_tab.run_command(WalletCommand::ExportSeed, vorn_test::WalletsUses(t.app)); },
     WalletView::EnterPassword, "WalletExportSeed",
     "Nothing shown: the prompt was shown under a second, read it first"},
    {"Confirm Transfer",
     [](WalletQuestions& t) {
       t.press(ch(U't'));
       auto& transfer = t.app.wallets_tab.state.transfer;
       transfer.recipient = vorn_term::TextInput(kRecipient);
       transfer.amount = vorn_term::TextInput("0.1");
       t.press(code(KeyCode::Enter));
     },
     WalletView::TransferConfirm, "WalletSend", "Nothing sent: the review was shown under a second, read it first"},
    {"Confirm Token Transfer",
     [](WalletQuestions& t) {
       auto& tab = t.app.wallets_tab;
       tab.state.view = WalletView::Details;
       tab.state.details.wallet = t.w.id;
       open_token_transfer_dialog(tab, t.w.id, vorn_wallet::make_token_balance("MintT", "AcctT", 500, 2, "USDT", std::nullopt));
       tab.state.transfer.recipient = vorn_term::TextInput(kRecipient);
       tab.state.transfer.amount = vorn_term::TextInput("1.00");
       t.press(code(KeyCode::Enter));
     },
     WalletView::TokenTransferConfirm, "WalletTokenSend",
     "Nothing sent: the review was shown under a second, read it first"},
    {"Close empty token accounts",
     [](WalletQuestions& t) {
       auto& tab = t.app.wallets_tab;
       t.app.shared.token_lists[t.w.id] = {
           vorn_wallet::make_token_balance("MintE", "AcctE", 0, 2, "EMP", std::nullopt)};
       tab.state.view = WalletView::Details;
       tab.state.details.wallet = t.w.id;
       t.press(ch(U'z'));
     },
     WalletView::CloseEmptyTokens, "WalletCloseTokenAccount",
     "Nothing closed: the question was shown under a second, read it first"},
    {"a swap's quote, as it arrives",
     [](WalletQuestions& t) {
       auto& tab = t.app.wallets_tab;
       t.press(ch(U's'));  // the form, opened for the selected wallet
       vorn_test::fill_swap_review(tab.money.swap);
       tab.money.swap.amount = vorn_term::TextInput("0.1");
       t.daemon.replies["WalletSwap"] =
           std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("Swap failed: no route"));
       tab.state.view = WalletView::SwapQuote;
       tab.view_opened();
     },
     WalletView::SwapQuote, "WalletSwap", "Nothing swapped: the quote was shown under a second, read it first"},
};

// When the answering key comes, and what covered the question meanwhile.
struct Timing {
  const char* name;
  std::function<void(WalletQuestions&)> before_key;
  int keys;  // Enters given at once
  bool acts;
};

const Timing kTimings[] = {
    {"Enter before any frame drew it", [](WalletQuestions&) {}, 1, false},
    {"Enter 150 ms after it was drawn", [](WalletQuestions& t) { t.frames_for(milliseconds(150)); }, 1, false},
    {"ten Enters 100 ms after it was drawn", [](WalletQuestions& t) { t.frames_for(milliseconds(100)); }, 10, false},
    {"Enter 100 ms after the help over it for 3 s closed",
     [](WalletQuestions& t) {
       t.app.show_help = true;
       t.frames_for(milliseconds(3000));
       t.app.show_help = false;
       t.frames_for(milliseconds(100));
     },
     1, false},
    {"Enter 1.5 s after it was drawn", [](WalletQuestions& t) { t.frames_for(milliseconds(1500)); }, 1, true},
};

TEST_F(WalletQuestions, EachIsAnsweredOnlyOnceItWasOnScreenUncoveredAboutASecond) {
  for (const auto& q : kQuestions) {
    for (const auto& timing : kTimings) {
      SCOPED_TRACE(std::string(q.name) + ": " + timing.name);
      daemon.sent.clear();
      app.wallets_tab.state.view = WalletView::List;
      app.wallets_tab.state.selected_wallet = 0;
      q.open(*this);
      ASSERT_EQ(app.wallets_tab.state.view, q.view);
      timing.before_key(*this);
      for (int i = 0; i < timing.keys; ++i) press(code(KeyCode::Enter));
      EXPECT_EQ(daemon.count(q.action), timing.acts ? 1u : 0u);
      if (timing.acts) continue;
      EXPECT_EQ(app.wallets_tab.state.view, q.view) << "the question stays";
      EXPECT_EQ(app.wallets_tab.status().text, q.refusal);
      // n and Esc still cancel at once.
      press(code(KeyCode::Escape));
      EXPECT_NE(app.wallets_tab.state.view, q.view);
    }
  }
}

// A question opened again is read again, however long it stood before.
TEST_F(WalletQuestions, AQuestionOpenedAgainIsReadAgain) {
  press(ch(U'd'));
  frames_for(milliseconds(3000));
  press(ch(U'n'));
  press(ch(U'd'));
  frame_after(milliseconds(0));
  g_now += milliseconds(150);
  press(code(KeyCode::Enter));
  EXPECT_EQ(daemon.count("WalletDelete"), 0u);
  frames_for(milliseconds(1500));
  press(ch(U'y'));
  EXPECT_EQ(daemon.count("WalletDelete"), 1u);
}

// At every size the interface draws, the refusal of an early key is said
// inside the question that refused it: the held review fills an 80x24 screen
// and the status line under it would not show.
TEST_F(WalletQuestions, TheRefusalIsDrawnInsideTheQuestionAtEightyByTwentyFour) {
  const std::string earlier(88, '5');
  // The held review.
  open_transfer_dialog(app.wallets_tab, w.id);
  auto& t = app.wallets_tab.state.transfer;
  t.recipient = vorn_term::TextInput(kRecipient);
  t.amount = vorn_term::TextInput("0.05");
  app.wallets_tab.state.view = WalletView::TransferConfirm;
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                        TransferJobResult{w.id, kRecipient, "0.05", {std::nullopt, vorn_core::held_for_earlier_text(earlier)}});
  ASSERT_EQ(app.wallets_tab.state.transfer.held_for, earlier);
  struct Size {
    std::uint16_t width, height;
  };
  for (const Size size : {Size{80, 24}, Size{120, 40}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    frame_after(milliseconds(0), size.width, size.height);
    g_now += milliseconds(100);
    press(code(KeyCode::Enter));
    ASSERT_EQ(daemon.count("WalletSend"), 0u);
    const vorn_term::Buffer buffer = frame_after(milliseconds(0), size.width, size.height);
    std::string screen;
    for (std::uint16_t y = 0; y < size.height; ++y) screen += buffer.row_text(y) + "\n";
    const auto solid = [](std::string text) {
      std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
      for (const std::string_view cut : {"│"}) {
        for (auto at = text.find(cut); at != std::string::npos; at = text.find(cut)) text.erase(at, cut.size());
      }
      return text;
    };
    const std::string words = vorn_test::wallet_dialog_words(app, buffer);
    EXPECT_NE(solid(words).find(solid("Nothing sent: the hold was shown under a second, read it first")),
              std::string::npos)
        << screen;
    EXPECT_NE(words.find("Amount: 0.05 SOL"), std::string::npos) << screen;
    EXPECT_NE(solid(words).find(solid("Confirm again to send it anyway.")), std::string::npos) << screen;
  }
  // And the delete question at 80x24.
  app.wallets_tab.state.view = WalletView::List;
  press(ch(U'd'));
  frame_after(milliseconds(0), 80, 24);
  g_now += milliseconds(150);
  press(code(KeyCode::Enter));
  const vorn_term::Buffer buffer = frame_after(milliseconds(0), 80, 24);
  const std::string words = vorn_test::wallet_dialog_words(app, buffer);
  EXPECT_NE(words.find("Nothing deleted: the question was shown under a second, read it first"), std::string::npos)
      << words;
  EXPECT_NE(words.find("This cannot be undone!"), std::string::npos) << words;
}

// Letters and digits alone: a text wrapped over rows, or cut by a border,
// reads the same.
std::string solid(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  for (const std::string_view cut : {"│"}) {
    for (auto at = out.find(cut); at != std::string::npos; at = out.find(cut)) out.erase(at, cut.size());
  }
  return out;
}

// A question opened for "Main", the list's first row, with "Keep" under it:
// Main is deleted by another client while the question is open, and the list
// is read again from the daemon, as a balance refresh does. The row number
// now names Keep; the question held Main, and answers nothing for Keep.
struct Opened {
  const char* name;
  std::function<void(WalletQuestions&)> open;
  WalletView view;
  const char* action;
};

const Opened kOpenedForMain[] = {
    {"the delete, from d", [](WalletQuestions& t) { t.press(ch(U'd')); }, WalletView::DeleteConfirm, "WalletDelete"},
    {"the delete, from the palette",
     [](WalletQuestions& t) { t.app.wallets_tab.run_command(WalletCommand::Delete, vorn_test::WalletsUses(t.app)); },
     WalletView::DeleteConfirm, "WalletDelete"},
    {"the seed export's prompt", [](WalletQuestions& t) { t.press(ch(U'x')); }, WalletView::EnterPassword,
     "WalletExportSeed"},
    {"Confirm Transfer",
     [](WalletQuestions& t) {
       t.press(ch(U't'));
       t.app.wallets_tab.state.transfer.recipient = vorn_term::TextInput(kRecipient);
       t.app.wallets_tab.state.transfer.amount = vorn_term::TextInput("0.1");
       t.press(code(KeyCode::Enter));
     },
     WalletView::TransferConfirm, "WalletSend"},
    {"Confirm Token Transfer, from the details",
     [](WalletQuestions& t) {
       t.app.shared.token_lists[t.w.id] = {
           vorn_wallet::make_token_balance("MintT", "AcctT", 500, 2, "USDT", std::nullopt)};
       t.press(code(KeyCode::Enter));  // Main's details
       t.press(code(KeyCode::Tab));    // its first token
       t.press(ch(U't'));
       t.app.wallets_tab.state.transfer.recipient = vorn_term::TextInput(kRecipient);
       t.app.wallets_tab.state.transfer.amount = vorn_term::TextInput("1.00");
       t.press(code(KeyCode::Enter));
     },
     WalletView::TokenTransferConfirm, "WalletTokenSend"},
    {"Close empty, from the details",
     [](WalletQuestions& t) {
       t.app.shared.token_lists[t.w.id] = {
           vorn_wallet::make_token_balance("MintE", "AcctE", 0, 2, "EMP", std::nullopt)};
       t.press(code(KeyCode::Enter));  // Main's details
       t.press(ch(U'z'));
     },
     WalletView::CloseEmptyTokens, "WalletCloseTokenAccount"},
    {"a swap's quote",
     [](WalletQuestions& t) {
       auto& tab = t.app.wallets_tab;
       t.press(ch(U's'));
       ASSERT_EQ(tab.state.view, WalletView::Swap);
       vorn_test::fill_swap_review(tab.money.swap);
       tab.money.swap.amount = vorn_term::TextInput("0.1");
       tab.state.view = WalletView::SwapQuote;  // as the quote's answer opens it
       tab.view_opened();
     },
     WalletView::SwapQuote, "WalletSwap"},
};

TEST_F(WalletQuestions, AQuestionWhoseWalletIsDeletedElsewhereClosesSayingSoAndAnswersNothing) {
  vorn_wallet::Wallet keep;
  keep.id = vorn_codec::uuid_v4();
  keep.name = "Keep";
  keep.public_address = "Addr2";
  keep.balance = 5'000'000'000;
  keep.protection_level = vorn_wallet::ProtectionLevel::Cleartext;
  daemon.replies["WalletSwap"] = json(R"({"signature":"Sig1"})");
  for (const auto& q : kOpenedForMain) {
    SCOPED_TRACE(q.name);
    auto& tab = app.wallets_tab;
    daemon.sent.clear();
    app.shared.wallets = {w, keep};
    daemon.keep_wallets_of(app);
    tab.state.view = WalletView::List;
    tab.state.selected_wallet = 0;
    tab.state.status.clear();
    app.content_focused = true;
    ASSERT_NO_FATAL_FAILURE(q.open(*this));
    ASSERT_EQ(tab.state.view, q.view);
    frames_for(milliseconds(1500));
    // Main deleted elsewhere; the daemon now lists Keep alone.
    daemon.answers["WalletList"] = [keep](const zere_zover::DaemonAction&) -> DaemonReply {
      return vorn_test::wallet_list_reply({keep});
    };
    app.with_tab(&App::wallets_tab, [](WalletsTab& t, const WalletsTab::Uses& uses) { t.reload(uses); });
    vorn_test::pump(app);
    ASSERT_EQ(app.shared.wallets.size(), 1u);
    const std::string screen = vorn_test::screen_text(app);
    frames_for(milliseconds(1500));
    press(ch(U'y'));
    press(code(KeyCode::Enter));
    EXPECT_EQ(daemon.count(q.action), 0u) << "nothing done for Keep";
    EXPECT_NE(screen.find("Wallet \"Main\" was deleted elsewhere; nothing done"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Keep\"?"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("From: Keep"), std::string::npos) << screen;
  }
}

// An early key on a transfer's review, at the smallest size the interface
// draws and at 80x24: the refusal is said, and what the review asks (its
// recipient and amount) stays on screen beside it.
TEST_F(WalletQuestions, AnEarlyKeyOnAReviewLeavesItsRecipientAndAmountInView) {
  struct Review {
    const char* name;
    std::function<void(WalletQuestions&)> open;
    std::vector<std::string> asked;
  };
  const Review reviews[] = {
      {"Confirm Transfer", kQuestions[4].open, {"To: 9WzDXwBb...AWWM", "Amount: 0.1 SOL"}},
      {"Confirm Token Transfer", kQuestions[5].open, {"To: " + kRecipient, "Amount: 1.00 USDT"}},
  };
  struct Size {
    std::uint16_t width, height;
  };
  for (const auto& review : reviews) {
    for (const Size size : {Size{40, 10}, Size{80, 24}}) {
      SCOPED_TRACE(std::string(review.name) + " at " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      app.wallets_tab.state.view = WalletView::List;
      app.wallets_tab.state.selected_wallet = 0;
      app.content_focused = true;
      review.open(*this);
      frame_after(milliseconds(0), size.width, size.height);
      g_now += milliseconds(150);
      press(code(KeyCode::Enter));
      ASSERT_EQ(daemon.count("WalletSend") + daemon.count("WalletTokenSend"), 0u);
      const vorn_term::Buffer buffer = frame_after(milliseconds(0), size.width, size.height);
      const std::string screen = vorn_test::buffer_text(buffer);
      const std::string words = solid(vorn_test::wallet_dialog_words(app, buffer));
      EXPECT_NE(words.find(solid("Nothing sent: the review was shown under a second, read it first")),
                std::string::npos)
          << screen;
      for (const auto& asked : review.asked)
        EXPECT_NE(words.find(solid(asked)), std::string::npos) << asked << "\n" << screen;
    }
  }
}

}  // namespace
}  // namespace wallet_questions_test
