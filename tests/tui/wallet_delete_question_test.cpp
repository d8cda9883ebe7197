// The Wallets tab's delete question against a recording daemon: a wallet that
// holds anything has its name typed (its letters, the answer keys' included,
// go into the name), the delete says what the question showed, and a delete
// refused while the wallet holds something else opens the question again on
// that, where any other refusal is said on the list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui_test_helpers.hpp"

namespace wallet_delete_question_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_test::ch;
using vorn_test::code;
using Action = zere_zover::DaemonAction;

namespace {

constexpr std::string_view kId = "33333333-3333-4333-8333-333333333333";
const zere_zover::TokenBalanceResponse kToken{"MintAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Acct1", 500, "5.00", 2,
                                              std::string("TOK"), std::nullopt};

struct DeleteQuestion : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = vorn_test::wallets_tab_holding_main(daemon, kId);

  void SetUp() override {
    daemon.keep_wallets_of(app);
    daemon.confirm({"WalletDelete"});
  }
  const WalletState& state() const { return app.wallets_tab.state; }
  // Each key given once the screen before it was read.
  void press(const vorn_config::KeyEvent& key) {
    vorn_test::read_wallet_screen(app);
    vorn_test::press(app, key);
  }
  void type(std::string_view text) {
    for (char c : text) press(ch(static_cast<unsigned char>(c)));
  }
  std::vector<Action::WalletDelete> deletes() const {
    std::vector<Action::WalletDelete> out;
    for (const auto& a : daemon.sent)
      if (const auto* d = std::get_if<Action::WalletDelete>(&a.kind)) out.push_back(*d);
    return out;
  }
};

TEST_F(DeleteQuestion, AFundedWalletsNameIsTypedAndItsDeleteSaysWhatTheQuestionShowed) {
  daemon.answer_holdings(2'000'000'000, {kToken});
  press(ch(U'd'));
  ASSERT_EQ(state().view, WalletView::DeleteConfirm);
  ASSERT_TRUE(state().delete_question.asks_name());
  EXPECT_EQ(app.wallets_tab.input_mode(), InputMode::TextEntry);
  // y and n are letters of the name here, not answers.
  type("yn");
  EXPECT_EQ(state().delete_question.typed_name.value(), "yn");
  EXPECT_EQ(state().view, WalletView::DeleteConfirm);
  press(code(KeyCode::Enter));
  EXPECT_TRUE(deletes().empty());
  EXPECT_EQ(app.wallets_tab.status().text, "Nothing deleted: type its name \"Main\" exactly to delete it");
  press(code(KeyCode::Backspace));
  press(code(KeyCode::Backspace));
  type("Main");
  press(code(KeyCode::Enter));
  const auto sent = deletes();
  ASSERT_EQ(sent.size(), 1u);
  const auto& asked = sent.front();
  EXPECT_EQ(asked.wallet_id, kId);
  EXPECT_EQ(asked.shown_lamports, 2'000'000'000u);
  EXPECT_EQ(asked.shown_tokens, (std::map<std::string, std::string>{{kToken.mint, "5.00"}}));
  EXPECT_EQ(asked.typed_name, "Main");
  EXPECT_EQ(state().view, WalletView::List);
}

TEST_F(DeleteQuestion, ARefusalWhileTheWalletHoldsSomethingElseAsksAgainOnIt) {
  struct Case {
    const char* name;
    std::uint64_t held_at_the_answer;
    bool asked_again;
  };
  const std::vector<Case> cases = {
      {"funded while the question was open", 1'000'000'000, true},
      {"refused for another reason", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.answer_holdings(0);
    press(ch(U'd'));
    ASSERT_EQ(state().view, WalletView::DeleteConfirm);
    ASSERT_FALSE(state().delete_question.asks_name());
    daemon.replies["WalletDelete"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("refused"));
    daemon.answer_holdings(c.held_at_the_answer);
    press(ch(U'y'));
    ASSERT_EQ(deletes().size(), 1u);
    EXPECT_EQ(deletes().front().shown_lamports, 0u);
    EXPECT_EQ(deletes().front().typed_name, std::nullopt);
    if (c.asked_again) {
      ASSERT_EQ(state().view, WalletView::DeleteConfirm);
      const auto& q = state().delete_question;
      ASSERT_TRUE(q.holdings && *q.holdings);
      EXPECT_EQ((*q.holdings)->lamports, 1'000'000'000u);
      EXPECT_TRUE(q.asks_name());
      EXPECT_EQ(q.note, "Nothing deleted: what it holds changed. Read it, then type its name.");
      // Asked anew: a key before it was read answers nothing.
      vorn_test::press(app, code(KeyCode::Enter));
      EXPECT_EQ(deletes().size(), 1u);
      press(code(KeyCode::Escape));
    } else {
      EXPECT_EQ(state().view, WalletView::List);
      EXPECT_EQ(app.wallets_tab.status().text, "Delete failed: Daemon error: refused");
    }
    daemon.sent.clear();
  }
}

}  // namespace
}  // namespace wallet_delete_question_test
