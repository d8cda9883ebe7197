// Token accounts through the daemon: sends never create an account that no key
// can sign for, and closing an account returns its rent; a close is kept
// before it leaves, as every transaction the wallet signs.
#include <future>

#include "core/landing.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

class TokenAccounts : public KeyRoute {
 protected:
  void TearDown() override {
    RpcPeer::shared().control("clearFaults");
    KeyRoute::TearDown();
  }

  // The wallet's kept send that closes `account`, as an interface reads it; none when not listed.
  std::optional<vorn_json::Value> kept_close(const std::string& wallet_id, const std::string& account) {
    const vorn_json::Value details = ok_data(Action{Action::WalletDetails{wallet_id}});
    const vorn_json::Value* kept = details.find("kept_sends");
    if (!kept || !kept->is_array()) vorn_test::stop_test("no kept sends listed: " + json(details));
    for (const auto& k : kept->items())
      if (k.find("recipient")->is_string() && k.find("recipient")->as_string() == account) return k;
    return std::nullopt;
  }
};

// An associated account owned by an address off the curve could never move
// its tokens again: such a recipient is refused, on the key route and the
// human's alike, and a token account's text names its owner.
TEST_F(TokenAccounts, TokensAreNeverSentToAnAddressNoKeyCanSignFor) {
  auto main = funded_wallet("main");
  const std::string wallet_id = main.find("id")->as_string();
  const std::string mint = create_mint(6);
  const std::string held = mint_to(mint, main.find("address")->as_string(), 1'000'000);
  const std::string owner = new_address();
  const std::string token_account = mint_to(mint, owner, 0);
  // A program-derived address: the associated account of another owner, never created.
  const std::string derived = ata(create_mint(6), new_address());
  zere_zover::SlkGrantInput g;
  g.can_send_tokens = true;
  g.total_amount = "1";
  const std::string token = key_with(wallet_id, g);

  struct Case {
    const char* what;
    std::string recipient, error;
  };
  const Case cases[] = {
      {"a token account", token_account,
       "Token send failed: RPC error: Recipient " + token_account +
           " is a token account, not a wallet address; send to its owner " + owner + " instead"},
      {"a program-derived address", derived,
       "Token send failed: RPC error: Recipient " + derived +
           " is not a wallet address (it is off the ed25519 curve, so no key can sign for it); tokens sent there "
           "could never be moved"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto r = keyed(token, Request{Request::WalletTokenSend{"o" + std::to_string(n++), "main", mint, c.recipient, "1"}});
    auto* t = std::get_if<Response::TokenTransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << c.what << ": " << zere_zover::to_json(r);
    EXPECT_FALSE(t->success) << c.what;
    EXPECT_EQ(t->error.value_or(""), c.error) << c.what;
    EXPECT_EQ(error_of(Action{Action::WalletTokenSend{wallet_id, mint, c.recipient, "1"}}), c.error) << c.what;
    EXPECT_FALSE(exists(ata(mint, c.recipient))) << c.what;
  }
  EXPECT_EQ(token_balance(held), "1000000");
  EXPECT_EQ(token_balance(token_account), "0");
  EXPECT_EQ(amount_used(), "0");
}

// Closing an empty token account returns its rent to the wallet; one that
// still holds tokens stays, and the answer gives the chain's reason.
TEST_F(TokenAccounts, ClosingATokenAccountReturnsItsRent) {
  auto main = funded_wallet("main");
  const std::string wallet_id = main.find("id")->as_string();
  const std::string address = main.find("address")->as_string();
  const std::string empty = mint_to(create_mint(6), address, 0);
  const std::string full = mint_to(create_mint(6), address, 5);
  const std::uint64_t rent = 2'039'280, fee = 5'000;

  const std::uint64_t before = RpcPeer::shared().balance(address);
  auto closed = ok_data(Action{Action::WalletCloseTokenAccount{wallet_id, empty}});
  EXPECT_FALSE(closed.find("signature")->as_string().empty()) << json(closed);
  EXPECT_FALSE(exists(empty));
  EXPECT_EQ(RpcPeer::shared().balance(address), before + rent - fee);

  EXPECT_EQ(error_of(Action{Action::WalletCloseTokenAccount{wallet_id, full}}),
            "Close failed: RPC error: Transaction simulation failed: Error processing Instruction 0: custom program "
            "error: 0xb");
  EXPECT_EQ(token_balance(full), "5");
  EXPECT_EQ(RpcPeer::shared().balance(address), before + rent - fee);
}

// A node that closes the account and then loses its answer (an error status,
// a closed connection, no answer in time) has not failed the close: it is
// kept before it leaves, answered "may have landed" with its signature, and
// settled from the chain like any send.
TEST_F(TokenAccounts, AClosingWhoseAnswerIsLostAfterTheNodeTookItMayHaveLandedAndIsSettledFromTheChain) {
  auto main = funded_wallet("main");
  const std::string wallet_id = main.find("id")->as_string();
  const std::string address = main.find("address")->as_string();
  const std::uint64_t rent = 2'039'280, fee = 5'000;
  struct Case {
    const char* what;
    vorn_json::Value answer;  // the node's answer to sendTransaction, once it ran it
    std::string error_start;
  };
  const std::string lost = "Close failed: RPC error: Transaction failed: ";
  const Case cases[] = {
      {"an error status", fields({{"delayMs", 1500}, {"status", 500}}),
       lost + "HTTP status 500 Internal Server Error. The close may have landed: check signature "},
      {"a closed connection", fields({{"delayMs", 1500}, {"drop", true}}), lost},
      {"no answer in time", fields({{"silent", true}}), lost},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // RPC calls given up after 5 s; no settling pass while the close is on its way.
    restart_with_peer_swaps(5s, 1h);
    const std::string account = mint_to(create_mint(6), address, 0);
    const std::uint64_t before = RpcPeer::shared().balance(address);
    vorn_json::Value answer = c.answer;
    answer.set("afterRun", true);
    fault("sendTransaction", std::move(answer));
    const std::string command_id = "close-" + std::to_string(n++);
    auto closing = std::async(std::launch::async, [&] {
      return command(Action{Action::WalletCloseTokenAccount{wallet_id, account}}, command_id);
    });
    // Kept before it left: listed while the node still holds its answer.
    std::optional<vorn_json::Value> kept;
    eventually([&] {
      kept = kept_close(wallet_id, account);
      return kept.has_value() || closing.wait_for(0s) == std::future_status::ready;
    });
    ASSERT_TRUE(kept.has_value()) << "no send kept for the close while it was on its way";
    EXPECT_EQ(kept->find("kind")->as_string(), "close") << json(*kept);
    EXPECT_EQ(kept->find("amount")->as_string(), "0") << json(*kept);
    EXPECT_TRUE(kept->find("mint")->is_null()) << json(*kept);
    EXPECT_EQ(kept->find("state")->as_string(), "unsure") << json(*kept);
    EXPECT_EQ(kept->find("command_id")->as_string(), command_id) << json(*kept);
    const std::string signature = kept->find("signature")->as_string();
    EXPECT_EQ(kept->find("text")->as_string(), vorn_core::may_have_landed_text(signature, "close"));

    const zere_zover::DaemonResponse r = closing.get();
    EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::Error);
    const std::string error = r.error.value_or("");
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    EXPECT_EQ(vorn_core::may_have_landed_signature(error), signature) << error;
    EXPECT_TRUE(error.ends_with(vorn_core::may_have_landed_note(signature, "close"))) << error;
    EXPECT_FALSE(exists(account));
    kept = kept_close(wallet_id, account);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->find("state")->as_string(), "unsure") << json(*kept);

    // Asked of the chain, after a start as at any pass: it landed, and the kept send reads so.
    restart_with_peer_swaps(5s, 100ms);
    ASSERT_TRUE(eventually([&] {
      kept = kept_close(wallet_id, account);
      return kept && kept->find("state")->as_string() == "landed";
    })) << (kept ? json(*kept) : "not listed");
    EXPECT_EQ(kept->find("text")->as_string(), vorn_core::settled_send_text(signature, "close", true, ""));
    EXPECT_EQ(RpcPeer::shared().balance(address), before + rent - fee);
  }
}

}  // namespace
}  // namespace dadur::test
