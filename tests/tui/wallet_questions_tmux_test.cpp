// `vorn tui` in tmux beside a real daemon and the litesvm peer: every Wallets-tab
// question whose answer cannot be undone (a wallet deleted, its seed shown,
// SOL or a token sent, empty token accounts closed) takes its answer only from
// a key given once it has been on screen about a second. A key that bounced
// from the one that opened it, or a burst of keys, does nothing and says so
// inside the question; Esc still cancels at once; a key 1.5 s later acts.
// What was done is read from the daemon and the peer, not from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../support/wallet_delete_as_shown.hpp"
#include "peer_session.hpp"

namespace wallet_questions_tmux_test {
namespace {

using vorn_test::fields;
using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

constexpr auto kLong = PeerSession::kLong;
const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
// An empty wallet's delete question once it has read what the wallet holds:
// it is read from then on.
const std::string kEmptyShown = "Balance: 0.000000000 SOL";

std::string text_field(const vorn_json::Value& v, const std::string& key) {
  const auto* f = v.find(key);
  EXPECT_TRUE(f != nullptr && f->is_string()) << key;
  return f != nullptr && f->is_string() ? f->as_string() : std::string();
}

// One question: how it is reached, the key that opens it, what shows it is
// drawn, what a too early key is answered, whether its answer was acted on,
// and how a case that acted on nothing leaves it.
struct Question {
  const char* name;
  std::function<void()> prepare;  // up to the opening key, waiting for each screen
  std::function<void()> open;     // the opening key alone, waiting for nothing
  std::string shown;              // a text of the question's dialog
  std::string refusal;
  std::function<bool()> done;
  std::function<void()> leave;  // back to where `prepare` starts, from the question or from where Esc took it
};

// How a question is answered.
enum class Answer : std::uint8_t {
  EnterAt150ms,       // Enter 150 ms after the opening key
  TenEntersIn100ms,   // ten Enters at once, as a held key or a bounce sends them
  EscapeAt150ms,      // Esc 150 ms after the opening key: cancelled at once
  EnterOnceRead,      // Enter 1.5 s after the question was drawn
};

struct AnswerCase {
  const char* name;
  Answer answer;
  bool acts;
};

const std::vector<AnswerCase> kAnswers = {
    {"Enter 150 ms after it opened", Answer::EnterAt150ms, false},
    {"ten Enters in 100 ms", Answer::TenEntersIn100ms, false},
    {"Esc 150 ms after it opened", Answer::EscapeAt150ms, false},
    {"Enter 1.5 s after it was drawn", Answer::EnterOnceRead, true},
};

struct WalletQuestionsInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // Main (cleartext, 2 SOL on the peer), and the wallets `more` names, on the Wallets tab.
  void start(const std::vector<std::string>& more = {}, int width = 120, int height = 40) {
    s.start(
        [&] {
          s.main_wallet_on_peer(2'000'000'000);
          for (const auto& name : more) {
            auto created = s.daemon(Action{Action::WalletCreate{name, std::nullopt, "solana"}});
            ASSERT_TRUE(created.find("id") != nullptr);
          }
        },
        width, height);
    s.open("wallets", "Main");
  }

  // The selected wallet's transfer form, filled with kRecipient and `amount` SOL, not yet reviewed.
  void fill_transfer(const std::string& amount) {
    h.literal("t");
    ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
    h.literal(kRecipient);
    h.keys("Tab");
    h.literal(amount);
    ASSERT_TRUE(h.wait_for("> " + amount + " SOL")) << h.capture();
  }

  bool wallet_exists(const std::string& name) {
    const auto wallets = s.daemon(Action{Action::WalletList{}});
    EXPECT_TRUE(wallets.is_array());
    if (!wallets.is_array()) return false;
    for (const auto& w : wallets.items()) {
      if (const auto* n = w.find("name"); n != nullptr && n->is_string() && n->as_string() == name) return true;
    }
    return false;
  }

  // Selects the wallet row showing `name`, from the top of the list.
  void select(const std::string& name) {
    h.literal("g");
    for (int i = 0; i < 8 && !h.wait_for("> " + name, 300ms); ++i) h.literal("j");
    ASSERT_TRUE(h.wait_for("> " + name)) << h.capture();
  }

  // Each answer of the table given to `q`.
  void answer_each_way(const Question& q) {
    for (const auto& a : kAnswers) {
      SCOPED_TRACE(std::string(q.name) + ": " + a.name);
      ASSERT_NO_FATAL_FAILURE(q.prepare());
      q.open();
      switch (a.answer) {
        case Answer::EnterAt150ms:
          std::this_thread::sleep_for(150ms);
          h.keys("Enter");
          break;
        case Answer::TenEntersIn100ms:
          h.keys("Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter");
          break;
        case Answer::EscapeAt150ms:
          std::this_thread::sleep_for(150ms);
          h.keys("Escape");
          break;
        case Answer::EnterOnceRead:
          ASSERT_TRUE(h.wait_for(q.shown)) << h.capture();
          std::this_thread::sleep_for(1500ms);
          h.keys("Enter");
          break;
      }
      if (a.acts) {
        EXPECT_TRUE(h.wait_screen([&](const std::string&) { return q.done(); }, kLong)) << h.capture();
        continue;
      }
      if (a.answer == Answer::EscapeAt150ms) {
        // Cancelled at once: the question is gone, and it says no refusal.
        EXPECT_TRUE(h.wait_gone(q.shown)) << h.capture();
        EXPECT_EQ(h.capture().find("read it first"), std::string::npos) << h.capture();
      } else {
        // Said inside the question, which stays open.
        EXPECT_TRUE(s.wait_read(q.refusal, 5s)) << h.capture();
        // (A delete question shows its text once it has read what the wallet holds.)
        EXPECT_TRUE(h.wait_for(q.shown, 5s)) << h.capture();
        std::this_thread::sleep_for(1s);  // whatever a key had started would have been done by now
      }
      EXPECT_FALSE(q.done()) << h.capture();
      ASSERT_NO_FATAL_FAILURE(q.leave());
    }
  }

  // The question a palette command opens: Space, its name, then Enter as the opening key.
  std::function<void()> from_palette(const std::string& command) {
    return [this, command] {
      h.literal(" ");
      ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
      h.literal(command);
      ASSERT_TRUE(h.wait_for(command)) << h.capture();
    };
  }
};

TEST_F(WalletQuestionsInTmux, ADeleteAndTheSeedExportActOnlyOnAKeyGivenOnceTheyWereRead) {
  ASSERT_NO_FATAL_FAILURE(start({"Victim", "Other"}));
  const std::string delete_refusal = "Nothing deleted: the question was shown under a second, read it first";
  const std::string export_refusal = "Nothing shown: the prompt was shown under a second, read it first";
  const auto seed_shown = [&] { return h.capture().find("Private Data - KEEP SECRET!") != std::string::npos; };
  const auto leave = [&](const std::string& shown) {
    return [this, shown] {
      if (h.capture().find(shown) != std::string::npos) h.keys("Escape");
      ASSERT_TRUE(h.wait_gone(shown)) << h.capture();
    };
  };
  const std::vector<Question> questions = {
      {"d on the list", [&] { select("Victim"); }, [&] { h.literal("d"); }, kEmptyShown, delete_refusal,
       [&] { return !wallet_exists("Victim"); }, leave(kEmptyShown)},
      {"the palette's Delete Wallet", [&] { select("Other"); from_palette("Delete Wallet")(); },
       [&] { h.keys("Enter"); }, kEmptyShown, delete_refusal, [&] { return !wallet_exists("Other"); },
       leave(kEmptyShown)},
      {"x on a wallet without a password", [&] { select("Main"); }, [&] { h.literal("x"); },
       "Enter password to unlock wallet:", export_refusal, seed_shown, leave("Enter password to unlock wallet:")},
      {"the palette's Export Seed/Key", [&] {
         h.keys("Escape");  // the seed the case before showed, wiped
         ASSERT_TRUE(h.wait_gone("Private Data - KEEP SECRET!")) << h.capture();
         select("Main");
         from_palette("Export Seed")();
       },
       [&] { h.keys("Enter"); }, "Enter password to unlock wallet:", export_refusal, seed_shown,
       leave("Enter password to unlock wallet:")},
  };
  for (const auto& q : questions) ASSERT_NO_FATAL_FAILURE(answer_each_way(q));
  EXPECT_TRUE(wallet_exists("Main"));
}

TEST_F(WalletQuestionsInTmux, ATransferIsSentOnlyOnAKeyGivenOnceItsReviewWasRead) {
  ASSERT_NO_FATAL_FAILURE(start());
  const Question transfer{
      "Confirm Transfer",
      [&] { fill_transfer("0.1"); },
      [&] { h.keys("Enter"); },
      "Review transaction details before confirming:",
      "Nothing sent: the review was shown under a second, read it first",
      [&] { return s.balance(kRecipient) == 100'000'000; },
      [&] {
        // The review, then the form.
        if (h.capture().find("Review transaction details") != std::string::npos) h.keys("Escape");
        ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
        h.keys("Escape");
        ASSERT_TRUE(h.wait_gone("[Enter] Continue")) << h.capture();
      }};
  ASSERT_NO_FATAL_FAILURE(answer_each_way(transfer));
  EXPECT_TRUE(h.wait_for("Transfer complete!", kLong)) << h.capture();
  EXPECT_EQ(s.balance(kRecipient), 100'000'000u) << "paid once";
}

TEST_F(WalletQuestionsInTmux, ATokenTransferAndAClosingActOnlyOnAKeyGivenOnceTheyWereRead) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto wallets = s.daemon(Action{Action::WalletList{}});
  ASSERT_TRUE(wallets.is_array() && wallets.items().size() == 1) << vorn_json::to_compact(wallets);
  const std::string owner = text_field(wallets.items()[0], "address");
  const std::string mint = text_field(s.peer("createMint", fields({{"decimals", 2}})), "mint");
  s.peer("mintTo", fields({{"mint", mint}, {"owner", owner}, {"amount", 100'000}}));
  const std::string other = text_field(s.peer("createMint", fields({{"decimals", 2}})), "mint");
  const std::string empty =
      text_field(s.peer("mintTo", fields({{"mint", other}, {"owner", owner}, {"amount", 0}})), "account");
  const auto received = [&]() -> std::uint64_t {
    const std::string account = text_field(s.peer("ata", fields({{"mint", mint}, {"owner", kRecipient}})), "account");
    const auto reply = s.peer("tokenBalance", fields({{"account", account}}));
    const auto* amount = reply.find("amount");
    return amount != nullptr && amount->is_string() ? std::stoull(amount->as_string()) : 0;
  };
  const auto closed = [&] {
    const auto reply = s.peer("accountExists", fields({{"address", empty}}));
    const auto* e = reply.find("exists");
    return e != nullptr && e->is_bool() && !e->as_bool();
  };
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("[o] Tokens")) << h.capture();
  h.literal("o");
  ASSERT_TRUE(h.wait_for("Found 2 token accounts (1 empty)", kLong)) << h.capture();
  const std::vector<Question> questions = {
      {"Confirm Token Transfer",
       [&] {
         // The funded token selected in the details: the first, else the one after it.
         if (h.capture().find("[Tab=select]") != std::string::npos) h.keys("Tab");
         ASSERT_TRUE(h.wait_for("[t=transfer]")) << h.capture();
         h.literal("gt");
         if (!h.wait_for("[Enter] Review", 1s)) {
           ASSERT_TRUE(h.wait_for("Cannot transfer: token balance is zero")) << h.capture();
           h.literal("jt");
         }
         ASSERT_TRUE(h.wait_for("[Enter] Review")) << h.capture();
         h.literal(kRecipient);
         h.keys("Tab");
         h.literal("1.00");
       },
       [&] { h.keys("Enter"); }, "This action cannot be undone!",
       "Nothing sent: the review was shown under a second, read it first", [&] { return received() == 100; },
       [&] {
         if (h.capture().find("This action cannot be undone!") != std::string::npos) h.keys("Escape");
         ASSERT_TRUE(h.wait_for("[Enter] Review")) << h.capture();
         h.keys("Escape");
         ASSERT_TRUE(h.wait_gone("[Enter] Review")) << h.capture();
       }},
      {"Close empty token accounts",
       [&] { ASSERT_TRUE(h.wait_gone("Confirm Token Transfer")) << h.capture(); },
       [&] { h.literal("z"); }, "1 empty token account will be closed",
       "Nothing closed: the question was shown under a second, read it first", closed,
       [&] {
         if (h.capture().find("1 empty token account will be closed") != std::string::npos) h.keys("Escape");
         ASSERT_TRUE(h.wait_gone("1 empty token account will be closed")) << h.capture();
       }},
  };
  for (const auto& q : questions) ASSERT_NO_FATAL_FAILURE(answer_each_way(q));
  EXPECT_EQ(received(), 100u) << "paid once";
}

// At 80x24 a question fills most of the screen: the refusal of an early key is
// still said, inside it.
TEST_F(WalletQuestionsInTmux, AtEightyByTwentyFourTheRefusalIsSaidInsideTheQuestion) {
  ASSERT_NO_FATAL_FAILURE(start({"Victim"}, 80, 24));
  const Question del{"d on the list at 80x24", [&] { select("Victim"); }, [&] { h.literal("d"); }, kEmptyShown,
                     "Nothing deleted: the question was shown under a second, read it first",
                     [&] { return !wallet_exists("Victim"); },
                     [&] {
                       if (h.capture().find(kEmptyShown) != std::string::npos) h.keys("Escape");
                       ASSERT_TRUE(h.wait_gone(kEmptyShown)) << h.capture();
                     }};
  ASSERT_NO_FATAL_FAILURE(answer_each_way(del));
}

// A question whose wallet another client of the same daemon deletes while it
// is open. The list is read again at the next balance refresh (Main refreshes
// every 2 s) and keeps its row number, which now names the wallet below.
// The question held its own wallet: it closes and says so, and a key given
// once it would have been read deletes or sends nothing from another wallet.
// What happened is read from the daemon's list and from the peer.
TEST_F(WalletQuestionsInTmux, AQuestionWhoseWalletIsDeletedElsewhereClosesAndActsOnNoOtherWallet) {
  struct Made {
    std::string id, address;
  };
  std::map<std::string, Made> made;
  std::string mint;
  constexpr std::uint64_t kTokens = 10'000;  // 100.00 of a 2-decimal mint
  ASSERT_NO_FATAL_FAILURE(s.start([&] {
    s.main_wallet_on_peer(2'000'000'000);
    const auto main = s.daemon(Action{Action::WalletList{}});
    ASSERT_TRUE(main.is_array() && main.items().size() == 1);
    s.daemon(Action{Action::WalletUpdateSettings{text_field(main.items()[0], "id"), "devnet", std::nullopt,
                                                  std::uint64_t{2}}});
    mint = text_field(s.peer("createMint", fields({{"decimals", 2}})), "mint");
    // Newest first in the list: each victim lies right above the wallet its row moves to.
    const std::vector<std::pair<std::string, std::uint64_t>> wallets = {
        {"Keep", 5'000'000'000}, {"Victim", 1'000'000'000}, {"Rich", 1'000'000'000},
        {"Src", 1'000'000'000},  {"TBeta", 1'000'000'000},  {"TAlpha", 1'000'000'000}};
    for (const auto& [name, lamports] : wallets) {
      const auto created = s.daemon(Action{Action::WalletCreate{name, std::nullopt, "solana"}});
      made[name] = {text_field(created, "id"), text_field(created, "address")};
      s.daemon(Action{Action::WalletUpdateSettings{made[name].id, "devnet", std::nullopt, std::uint64_t{0}}});
      s.peer("airdrop", fields({{"address", made[name].address}, {"lamports", lamports}}));
    }
    for (const char* holder : {"TBeta", "TAlpha"})
      s.peer("mintTo", fields({{"mint", mint}, {"owner", made[holder].address}, {"amount", kTokens}}));
  }));
  s.open("wallets", "Main");
  const auto received_tokens = [&]() -> std::uint64_t {
    const std::string account = text_field(s.peer("ata", fields({{"mint", mint}, {"owner", kRecipient}})), "account");
    const auto* amount = s.peer("tokenBalance", fields({{"account", account}})).find("amount");
    return amount != nullptr && amount->is_string() ? std::stoull(amount->as_string()) : 0;
  };
  const auto fill_recipient_and = [&](const std::string& amount) {
    h.literal(kRecipient);
    h.keys("Tab");
    h.literal(amount);
  };
  struct Case {
    const char* name;
    std::string victim;
    std::function<void()> open;   // from the list with the victim selected, up to the question
    std::string shown;            // the question's text naming its wallet
    std::function<bool()> wrong;  // what a key acting on another wallet does
  };
  const std::vector<Case> cases = {
      {"the delete", "Victim", [&] { h.literal("d"); }, "Delete wallet \"Victim\"?",
       [&] { return !wallet_exists("Keep"); }},
      {"Confirm Transfer", "Src",
       [&] {
         ASSERT_NO_FATAL_FAILURE(fill_transfer("0.1"));
         h.keys("Enter");
         ASSERT_TRUE(h.wait_for("Review transaction details before confirming:")) << h.capture();
       },
       "From: Src", [&] { return s.balance(kRecipient) != 0 || s.balance(made["Rich"].address) != 1'000'000'000; }},
      {"Confirm Token Transfer", "TAlpha",
       [&] {
         h.keys("Enter");
         ASSERT_TRUE(h.wait_for("[o] Tokens")) << h.capture();
         h.literal("o");
         ASSERT_TRUE(h.wait_for("Found 1 token account", kLong)) << h.capture();
         h.keys("Tab");
         ASSERT_TRUE(h.wait_for("[t=transfer]")) << h.capture();
         h.literal("t");
         ASSERT_TRUE(h.wait_for("[Enter] Review")) << h.capture();
         fill_recipient_and("1.00");
         h.keys("Enter");
         ASSERT_TRUE(h.wait_for("This action cannot be undone!")) << h.capture();
       },
       "From: TAlpha", [&] { return received_tokens() != 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(select(c.victim));
    ASSERT_NO_FATAL_FAILURE(c.open());
    ASSERT_TRUE(h.wait_for(c.shown)) << h.capture();
    s.daemon(vorn_test::wallet_delete_as_shown([&](Action a) { return s.daemon(std::move(a)); }, made[c.victim].id));
    // The list read again: the question no longer stands for the victim.
    ASSERT_TRUE(h.wait_gone(c.shown, kLong)) << h.capture();
    EXPECT_TRUE(s.wait_read("Wallet \"" + c.victim + "\" was deleted elsewhere; nothing done", 5s)) << h.capture();
    std::this_thread::sleep_for(1500ms);  // whatever question stood there now has been read
    h.keys("Enter");
    EXPECT_FALSE(h.wait_screen([&](const std::string&) { return c.wrong(); }, 5s)) << h.capture();
    EXPECT_FALSE(wallet_exists(c.victim));
    // Back to the list, whatever the Enter opened.
    for (int i = 0; i < 4 && !h.wait_gone("Wallet Details", 1s); ++i) h.keys("Escape");
    ASSERT_TRUE(h.wait_gone("Wallet Details")) << h.capture();
  }
  for (const char* kept : {"Main", "Keep", "Rich", "TBeta"}) EXPECT_TRUE(wallet_exists(kept)) << kept;
  EXPECT_EQ(s.balance(kRecipient), 0u);
}

// A transfer's review answered too early at the smallest size the interface
// draws and at 80x24: the refusal is said, and the review still shows what it
// asks (its recipient and amount) beside it. Nothing is sent.
TEST_F(WalletQuestionsInTmux, AnEarlyKeyLeavesTheReviewsRecipientAndAmountInViewAtEverySize) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto solid = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    for (auto at = text.find("│"); at != std::string::npos; at = text.find("│")) text.erase(at, std::string("│").size());
    return text;
  };
  // The refusal's words, wrapped inside the dialog (what lies beside it may show between its rows).
  const std::string refusal = solid("Nothing sent: the review was shown"), refusal_end = solid("read it first");
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{40, 10}, Size{80, 24}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    h.resize(120, 40);
    ASSERT_NO_FATAL_FAILURE(fill_transfer("0.1"));
    h.resize(size.width, size.height);
    // The form's Enter opens the review; the ones after it come too soon.
    const auto sent = std::chrono::steady_clock::now();
    h.keys("Enter Enter Enter Enter Enter");
    if (!vorn_test::sent_early(sent)) GTEST_SKIP() << vorn_test::kHeldBack;
    EXPECT_TRUE(h.wait_screen([&](const std::string& screen) {
      const std::string read = solid(screen);
      return read.find(refusal) != std::string::npos && read.find(refusal_end) != std::string::npos &&
             read.find("To:9WzDXwBb...AWWM") != std::string::npos &&
             read.find("Amount:0.1SOL") != std::string::npos;
    })) << h.capture();
    std::this_thread::sleep_for(1s);  // whatever a key had started would have been done by now
    EXPECT_EQ(s.balance(kRecipient), 0u);
    h.resize(120, 40);
    h.keys("Escape");
    ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
    h.keys("Escape");
    ASSERT_TRUE(h.wait_gone("[Enter] Continue")) << h.capture();
  }
}

}  // namespace
}  // namespace wallet_questions_tmux_test
