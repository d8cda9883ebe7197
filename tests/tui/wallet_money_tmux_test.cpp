// The Wallets tab's money dialogs end to end: `vorn tui` in tmux, a real daemon,
// and the litesvm peer as devnet (set through the Settings tab). What the screen
// says is checked against what landed on the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fstream>

#include "peer_session.hpp"
#include "../support/private_key_file.hpp"

namespace wallet_money_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

constexpr auto kLong = PeerSession::kLong;
constexpr std::uint64_t kFee = 5000;  // one signature
constexpr std::uint64_t kSol = 1'000'000'000;
const std::string kPassword = "pw-main-1";
// Bob, a contact the transfer picks from the suggestions.
const std::string kBob = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

std::string text_field(const vorn_json::Value& v, const std::string& key) {
  const auto* f = v.find(key);
  EXPECT_TRUE(f != nullptr && f->is_string()) << key;
  return f != nullptr && f->is_string() ? f->as_string() : std::string();
}

using vorn_test::fields;

struct Wallet {
  std::string id;
  std::string address;
};

struct MoneyInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};
  Wallet main;

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }

  Wallet create_wallet(const std::string& name, const std::string& password) {
    auto created = s.daemon(Action{Action::WalletCreate{name, password, "solana"}});
    Wallet w{text_field(created, "id"), text_field(created, "address")};
    s.daemon(Action{Action::WalletUpdateSettings{w.id, "devnet", std::nullopt, std::uint64_t{0}}});
    return w;
  }

  // Main (password), the contact Bob, whatever `more` adds; then the interface
  // with the peer as devnet, on the Wallets tab.
  template <class More>
  void start(More more) {
    s.start([&] {
      main = create_wallet("Main", kPassword);
      s.daemon(Action{Action::AddressBookAdd{"Bob", kBob, std::nullopt, std::nullopt}});
      more();
    });
    s.peer_as_devnet();
    s.open("wallets", "Main");
  }
  void start() {
    start([] {});
  }

  // Selects the wallet row showing `name` from the top of the list.
  void select(const std::string& name, int row) {
    h.literal("g");
    for (int i = 0; i < row; ++i) h.literal("j");
    ASSERT_TRUE(h.wait_for("> " + name)) << h.capture();
  }

  // The airdrop dialog's amount replaced by `amount`, then Enter.
  void airdrop(const std::string& amount) {
    h.literal("a");
    ASSERT_TRUE(h.wait_for("[Enter] Request Airdrop")) << h.capture();
    for (int i = 0; i < 12; ++i) h.keys("BSpace");
    h.literal(amount);
    h.keys("Enter");
  }
};

TEST_F(MoneyInTmux, AirdropTransferToAContactAndTheMainRoad) {
  start();
  select("Main", 0);

  for (const std::string amount : {"5.000000001", "0"}) {
    airdrop(amount);
    ASSERT_TRUE(h.wait_for("Amount must be between 0 and 5 SOL")) << amount << "\n" << h.capture();
    h.keys("Escape");
    ASSERT_TRUE(h.wait_gone("[Enter] Request Airdrop")) << h.capture();
  }
  EXPECT_EQ(s.rpc_count("requestAirdrop"), 0u);
  airdrop("1");
  ASSERT_TRUE(h.wait_for("Airdrop complete! 1 SOL received. Sig: ", kLong)) << h.capture();
  ASSERT_TRUE(h.wait_for("1.000000000 SOL", kLong)) << h.capture();
  EXPECT_EQ(s.balance(main.address), kSol);

  // Bob picked from the suggestions, 0.25 SOL.
  h.literal("t");
  ASSERT_TRUE(h.wait_for("Transfer Funds")) << h.capture();
  h.literal("Bo");
  ASSERT_TRUE(h.wait_for("Bob (9WzDXw..AWWM)")) << h.capture();
  h.keys("Tab");
  ASSERT_TRUE(h.wait_for("> " + kBob)) << h.capture();
  h.keys("Tab");
  h.literal("0.25");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Review transaction details before confirming:")) << h.capture();
  ASSERT_TRUE(h.wait_for("Amount: 0.25 SOL")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Enter password for 'Main':")) << h.capture();

  // A wrong password sends nothing and keeps the prompt.
  h.literal("not-the-password");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Wrong password")) << h.capture();
  ASSERT_TRUE(h.wait_for("Enter password for 'Main':")) << h.capture();
  EXPECT_EQ(s.rpc_count("sendTransaction"), 0u);

  // Enter three times: one transaction.
  for (int i = 0; i < 16; ++i) h.keys("BSpace");
  h.literal(kPassword);
  h.keys("Enter Enter Enter");
  ASSERT_TRUE(h.wait_for("Transfer complete! Sig: ", kLong)) << h.capture();
  EXPECT_EQ(s.rpc_count("sendTransaction"), 1u);
  EXPECT_EQ(s.balance(kBob), kSol / 4);
  EXPECT_EQ(s.balance(main.address), kSol - kSol / 4 - kFee);
  h.keys("Escape");

  // The main road: Main is unlocked by that transfer; the request waits for y.
  const std::string send = "wallet send Main " + kBob + " 0.1";
  s.link_start(send, "approved");
  ASSERT_TRUE(h.wait_for(" 1 pending request", kLong)) << h.capture();
  s.open("req", "wallet_send");
  h.literal("g");
  vorn_test::read_shown_request();  // it came on screen by itself: read before it is decided
  h.literal("y");
  auto [approved, approved_rc] = s.link_result("approved");
  EXPECT_EQ(approved_rc, "0") << approved;
  const std::string signature = text_field(s.peer("lastTransaction"), "signature");
  ASSERT_FALSE(signature.empty());
  EXPECT_NE(approved.find(signature), std::string::npos) << approved;
  EXPECT_EQ(s.balance(kBob), kSol / 4 + kSol / 10);
  EXPECT_EQ(s.balance(main.address), kSol - kSol / 4 - kSol / 10 - 2 * kFee);
  EXPECT_EQ(s.rpc_count("sendTransaction"), 2u);

  s.link_start(send, "denied");
  ASSERT_TRUE(h.wait_for(" 1 pending request", kLong)) << h.capture();
  h.literal("g");
  vorn_test::read_shown_request();
  h.literal("n");
  auto [denied, denied_rc] = s.link_result("denied");
  EXPECT_EQ(denied_rc, "1") << denied;
  EXPECT_NE(denied.find("Request denied by user"), std::string::npos) << denied;
  EXPECT_EQ(s.balance(main.address), kSol - kSol / 4 - kSol / 10 - 2 * kFee);
  EXPECT_EQ(s.rpc_count("sendTransaction"), 2u);

  // The password never reached the activity log.
  EXPECT_EQ(TmuxHarness::read_file(h.root() / "data" / "vorn.log").find(kPassword), std::string::npos);
}

TEST_F(MoneyInTmux, AKeyFileWalletReadsItsFileAndSendsTheMaximum) {
  const auto key = h.root() / "wallet.key";
  const std::string contents = "a key file with enough bytes";
  vorn_test::write_key_file(key, contents);
  Wallet keyed;
  start([&] {
    keyed = create_wallet("Keyed", contents);
    s.daemon(Action{Action::WalletChangeProtection{keyed.id, contents, contents, "keyfile", key.string()}});
  });
  s.peer("airdrop", fields({{"address", keyed.address}, {"lamports", kSol}}));
  h.literal("g");
  ASSERT_TRUE(h.wait_screen([&](const std::string& screen) {
    if (screen.find("> Keyed") != std::string::npos) return true;
    h.literal("j");
    return false;
  })) << h.capture();

  h.literal("t");
  ASSERT_TRUE(h.wait_for("From: Keyed")) << h.capture();
  h.literal("Bo");
  ASSERT_TRUE(h.wait_for("Bob (9WzDXw..AWWM)")) << h.capture();
  h.keys("Tab");
  h.keys("Tab");
  h.literal("m");
  // All but the rent-exempt minimum of an empty account and the fee.
  const std::uint64_t rent = 890'880;
  ASSERT_TRUE(h.wait_for("> 0.99910412 SOL", kLong)) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Amount: 0.99910412 SOL")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it

  // Without its file the wallet cannot sign; with it back, the same Enter sends.
  const auto away = h.root() / "wallet.key.away";
  std::filesystem::rename(key, away);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Key file error: ")) << h.capture();
  EXPECT_EQ(s.rpc_count("sendTransaction"), 0u);
  std::filesystem::rename(away, key);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Transfer complete! Sig: ", kLong)) << h.capture();
  EXPECT_EQ(s.rpc_count("sendTransaction"), 1u);
  EXPECT_EQ(s.balance(kBob), kSol - rent - kFee);
  EXPECT_EQ(s.balance(keyed.address), rent);
}

TEST_F(MoneyInTmux, ASixDecimalTokenIsShownSentAndItsEmptyAccountsClosed) {
  start();
  s.peer("airdrop", fields({{"address", main.address}, {"lamports", kSol}}));
  const std::string mint = text_field(s.peer("createMint", fields({{"decimals", 6}})), "mint");
  s.peer("setMetadata", fields({{"mint", mint}, {"name", "Test Token"}, {"symbol", "TTK"}}));
  const std::string account =
      text_field(s.peer("mintTo", fields({{"mint", mint}, {"owner", main.address}, {"amount", 2'500'000}})), "account");
  std::vector<std::string> empty;
  for (int i = 0; i < 3; ++i) {
    const std::string other = text_field(s.peer("createMint", fields({{"decimals", 2}})), "mint");
    empty.push_back(
        text_field(s.peer("mintTo", fields({{"mint", other}, {"owner", main.address}, {"amount", 0}})), "account"));
  }
  const auto exists = [&](const std::string& address) {
    const auto reply = s.peer("accountExists", fields({{"address", address}}));
    const auto* e = reply.find("exists");
    return e != nullptr && e->is_bool() && e->as_bool();
  };
  const auto token_balance = [&](const std::string& token_account) {
    return text_field(s.peer("tokenBalance", fields({{"account", token_account}})), "amount");
  };

  select("Main", 0);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("[o] Tokens")) << h.capture();
  h.literal("o");  // the list the interface loaded at start is from before the minting
  ASSERT_TRUE(h.wait_for("Found 4 token accounts (3 empty)", kLong)) << h.capture();
  h.keys("Tab");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Mint:    " + mint)) << h.capture();
  EXPECT_TRUE(h.wait_for("Balance: 2.5")) << h.capture();
  EXPECT_TRUE(h.wait_for("Decimals: 6")) << h.capture();
  EXPECT_TRUE(h.wait_for("Raw:     2500000")) << h.capture();

  h.literal("t");
  ASSERT_TRUE(h.wait_for("[Tab] Switch Field  [M] Max  [Enter] Review  [Esc] Cancel")) << h.capture();
  h.literal(kBob);
  h.keys("Tab");
  h.literal("1.0000001");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Invalid amount format")) << h.capture();
  for (int i = 0; i < 9; ++i) h.keys("BSpace");
  h.literal("1.5");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Amount: 1.5")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Enter password for 'Main':")) << h.capture();
  h.literal(kPassword);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Token transfer complete! Sig: ", kLong)) << h.capture();
  EXPECT_EQ(token_balance(account), "1000000");
  const std::string bob_account = text_field(s.peer("ata", fields({{"mint", mint}, {"owner", kBob}})), "account");
  EXPECT_EQ(token_balance(bob_account), "1500000");

  // Each closing waits a little at the peer, so its status can be read.
  auto delays = vorn_json::Value::array();
  for (int i = 0; i < 3; ++i) delays.push(fields({{"delayMs", 1500}, {"method", "sendTransaction"}}));
  s.peer("faults", fields({{"route", "rpc"}, {"faults", delays}}));
  const std::uint64_t before = s.balance(main.address);
  const std::uint64_t rent = 2'039'280;  // a token account's rent-exempt minimum
  ASSERT_TRUE(h.wait_for("Test Token (TTK)                                    1.000000", kLong)) << h.capture();
  h.literal("z");
  ASSERT_TRUE(h.wait_for("3 empty token accounts will be closed")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the question read: a key may answer it
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Enter wallet password to close token accounts:")) << h.capture();
  h.literal(kPassword);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Closing 3 empty token accounts...")) << h.capture();
  ASSERT_TRUE(h.wait_for("Token account closed! Rent recovered. Sig: ", kLong)) << h.capture();
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return s.rpc_count("sendTransaction") == 4; }, kLong));
  for (const auto& a : empty) {
    EXPECT_TRUE(h.wait_screen([&](const std::string&) { return !exists(a); }, kLong)) << a;
  }
  EXPECT_TRUE(exists(account));
  EXPECT_EQ(s.balance(main.address), before + 3 * rent - 3 * kFee);
  h.literal("o");
  EXPECT_TRUE(h.wait_for("Found 1 token account (0 empty)", kLong)) << h.capture();
  const auto log = TmuxHarness::read_file(h.root() / "data" / "vorn.log");
  EXPECT_NE(log.find("Token transfer: 1.5 TTK to " + kBob), std::string::npos) << log;
}

// At 80x24 the details keep a token's amount and every key, the transfer
// dialog its whole hint; a send to Bob's token account is refused with the
// owner's address to send to, whole, in the details it returns to.
TEST_F(MoneyInTmux, AtEightyByTwentyFourAmountsKeysAndARefusalAreWhole) {
  start();
  h.resize(80, 24);
  s.peer("airdrop", fields({{"address", main.address}, {"lamports", kSol}}));
  const std::string mint = text_field(s.peer("createMint", fields({{"decimals", 6}})), "mint");
  s.peer("setMetadata", fields({{"mint", mint}, {"name", "A Token Whose Name Runs On And On"}, {"symbol", "LONG"}}));
  s.peer("mintTo", fields({{"mint", mint}, {"owner", main.address}, {"amount", 123'456'789'123'456}}));
  const std::string bob_account =
      text_field(s.peer("mintTo", fields({{"mint", mint}, {"owner", kBob}, {"amount", 0}})), "account");

  select("Main", 0);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Esc Back")) << h.capture();
  h.literal("o");
  ASSERT_TRUE(h.wait_for("123456789.123456", kLong)) << h.capture();
  h.keys("Tab");
  ASSERT_TRUE(h.wait_for("[t=transfer]")) << h.capture();
  EXPECT_TRUE(h.wait_for("[o] Tokens")) << h.capture();
  EXPECT_TRUE(h.wait_for("Esc Back")) << h.capture();

  h.literal("t");
  ASSERT_TRUE(h.wait_for("[Esc] Cancel")) << h.capture();
  EXPECT_TRUE(h.wait_for("[Tab] Switch Field")) << h.capture();
  EXPECT_TRUE(h.wait_for("[Enter] Review")) << h.capture();
  h.literal(bob_account);
  h.keys("Tab");
  h.literal("1");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Amount: 1 LONG")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Enter password for 'Main':")) << h.capture();
  h.literal(kPassword);
  h.keys("Enter");
  // The refusal wraps over the dialog's rows; the owner's address is whole on one.
  ASSERT_TRUE(h.wait_for("send to its owner", kLong)) << h.capture();
  const std::string refused = h.capture();
  EXPECT_NE(refused.find(kBob + " instead"), std::string::npos) << "the owner's address is cut:\n" << refused;
  EXPECT_NE(refused.find("Esc Back"), std::string::npos) << refused;
  EXPECT_EQ(s.rpc_count("sendTransaction"), 0u);
  h.keys("Escape");
  h.literal("q");
}

}  // namespace

}  // namespace wallet_money_tmux_test
