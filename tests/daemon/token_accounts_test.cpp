// Token accounts through the daemon: sends never create an account that no key
// can sign for, and closing an account returns its rent.
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

using TokenAccounts = KeyRoute;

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

}  // namespace
}  // namespace dadur::test
