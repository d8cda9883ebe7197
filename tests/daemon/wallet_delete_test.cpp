// Deleting a wallet takes its seed with it: the daemon reads what the wallet
// holds when the delete comes, and deletes one that holds anything only when
// the question showed just that and its name was typed under it. An empty
// wallet goes as it always did; one whose holdings cannot be read goes only
// with its name typed.
#include <map>
#include <string>

#include "key_route_fixture.hpp"
#include "proto/amount_text.hpp"

namespace dadur::test {
namespace {

using WalletDeletes = KeyRoute;
using Delete = Action::WalletDelete;

// The wallet holds SOL and one minted token, so every refusal text below names both; eight deletes
// are refused before the one that carries exactly what the daemon reads and exactly the wallet's
// name.
TEST_F(WalletDeletes, AFundedWalletGoesOnlyOnWhatItsQuestionShowedAndItsNameTyped) {
  const vorn_json::Value made = funded_wallet("Kept Funds");
  const std::string id = made.find("id")->as_string();
  const std::string mint = create_mint(6);
  mint_to(mint, made.find("address")->as_string(), 1'500'000);
  // This balance, read just before the deletes, is the figure a delete must repeat to the lamport;
  // the "older balance" case sends lamports - 1 and is refused.
  const std::uint64_t lamports = ok_data(Action{Action::WalletBalance{id}}).find("balance_lamports")->as_uint();
  ASSERT_GT(lamports, 0u);
  const vorn_json::Value tokens = ok_data(Action{Action::WalletTokenList{id}});
  ASSERT_EQ(tokens.items().size(), 1u) << json(tokens);
  // The token map pairs the mint with the balance string as the token list reports it, the form a
  // delete's shown tokens are compared in.
  const std::map<std::string, std::string> held{{mint, tokens.items()[0].find("balance")->as_string()}};
  // The expected refusals are built from the lamports just read, formatted by sol_amount_text, so
  // the text tracks whatever the airdrop left; the two endings tell a mismatch in what was shown
  // apart from a name left out or mistyped.
  const std::string holds = "Not deleted: wallet 'Kept Funds' holds " + zere_zover::sol_amount_text(lamports) + " SOL and 1 token";
  const std::string unshown = holds + ", which its question did not show";
  const std::string unnamed = holds + "; deleting it needs its name typed";
  struct Case {
    const char* what;
    Delete asked;
    std::string refusal;
  };
  // A mismatch in the shown holdings gives the "did not show" refusal even with the name typed;
  // only once lamports and the token map both match does the name decide, and it is compared with
  // its capitals, so "kept funds" is refused.
  const Case refused[] = {
      {"nothing shown", Delete{id}, unshown},
      {"nothing shown, its name typed", Delete{id, std::nullopt, std::nullopt, "Kept Funds"}, unshown},
      {"an empty wallet shown", Delete{id, 0, std::map<std::string, std::string>{}, std::nullopt}, unshown},
      {"its SOL shown, not its token, its name typed", Delete{id, lamports, std::nullopt, "Kept Funds"}, unshown},
      {"an older balance shown, its name typed", Delete{id, lamports - 1, held, "Kept Funds"}, unshown},
      {"another token balance shown, its name typed",
       Delete{id, lamports, std::map<std::string, std::string>{{mint, "1"}}, "Kept Funds"}, unshown},
      {"all it holds shown, no name", Delete{id, lamports, held, std::nullopt}, unnamed},
      {"all it holds shown, its name in other capitals", Delete{id, lamports, held, "kept funds"}, unnamed},
  };
  // After each refusal the list still holds the one wallet, so no refused case removes it partway.
  for (const Case& c : refused) {
    EXPECT_EQ(error_of(Action{c.asked}), c.refusal) << c.what;
    EXPECT_EQ(ok_data(Action{Action::WalletList{}}).items().size(), 1u) << c.what << ": the wallet stays";
  }
  // Exact lamports, the exact token map and the exact name together delete it.
  EXPECT_EQ(json(ok_data(Action{Delete{id, lamports, held, "Kept Funds"}})), R"({"deleted":true})");
  EXPECT_EQ(json(ok_data(Action{Action::WalletList{}})), "[]");
}

// The wallet is pointed at the peer so its holdings can be read and found empty; a delete with
// only its id then succeeds.
TEST_F(WalletDeletes, AnEmptyWalletGoesWithoutItsName) {
  const std::string id = ok_data(Action{Action::WalletCreate{"Empty", std::nullopt, "solana"}}).find("id")->as_string();
  ok_data(Action{Action::WalletUpdateSettings{id, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
  EXPECT_EQ(json(ok_data(Action{Delete{id}})), R"({"deleted":true})");
  EXPECT_EQ(json(ok_data(Action{Action::WalletList{}})), "[]");
}

// Port 9 on loopback has no listener, so reading the holdings fails rather than coming back empty.
TEST_F(WalletDeletes, AWalletWhoseHoldingsCannotBeReadGoesOnlyWithItsNameTyped) {
  const std::string id = ok_data(Action{Action::WalletCreate{"Unread", std::nullopt, "solana"}}).find("id")->as_string();
  // Nothing listens there: the chain is not read.
  ok_data(Action{Action::WalletUpdateSettings{id, std::nullopt, std::string("http://127.0.0.1:9"), std::nullopt}});
  // Even a delete that shows zero SOL and no tokens is refused, since nothing confirms the wallet
  // is empty; the read error sits in the parentheses, so only the start and end of the text are
  // checked.
  const std::string refusal = error_of(Action{Delete{id, 0, std::map<std::string, std::string>{}, std::nullopt}});
  EXPECT_TRUE(refusal.starts_with("Not deleted: what wallet 'Unread' holds could not be read (") &&
              refusal.ends_with("); deleting it needs its name typed"))
      << refusal;
  EXPECT_EQ(ok_data(Action{Action::WalletList{}}).items().size(), 1u);
  // With nothing shown, the typed name alone is enough to delete an unreadable wallet.
  EXPECT_EQ(json(ok_data(Action{Delete{id, std::nullopt, std::nullopt, "Unread"}})), R"({"deleted":true})");
}

}  // namespace
}  // namespace dadur::test
