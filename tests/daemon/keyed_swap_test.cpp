// A key bounds a swap by everything its transaction does, as the swap service
// built it: no control of the wallet's accounts granted to another party, a
// priority fee counted as SOL spending, the wallet as its own fee payer, and at
// least the quoted output less the slippage. Driven as an agent, with the
// local swap stand-in handing out hand-made transactions.
#include <fmt/format.h>

#include "codec/bytes.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test::keyed_swap {

constexpr const char* kWrappedSolMint = "So11111111111111111111111111111111111111112";
constexpr const char* kTokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
constexpr const char* kSystemProgram = "11111111111111111111111111111111";

class KeyedSwap : public KeyRoute {
 protected:
  void SetUp() override {
    KeyRoute::SetUp();
    restart_with_peer_swaps();
    auto main = funded_wallet("main");
    wallet_id = main.find("id")->as_string();
    address = main.find("address")->as_string();
    pool_mint = vorn_wallet::test::swap_pool_mint(RpcPeer::shared());
  }
  void TearDown() override {
    RpcPeer::shared().control("swapCraft");
    KeyRoute::TearDown();
  }

  // A swapping key: 0.2 SOL a transaction, 1 in all; no token sends.
  std::string swap_key(std::optional<std::uint16_t> max_slippage = std::nullopt) {
    zere_zover::SlkGrantInput g;
    g.can_swap = true;
    g.can_balance = true;
    g.max_amount_per_tx = "0.2";
    g.total_amount = "1";
    g.max_slippage_bps = max_slippage;
    return key_with(wallet_id, g);
  }

  // What the next swap transactions do besides the swap; the other party's address.
  static std::string craft(vorn_json::Value what) {
    return RpcPeer::shared().control("swapCraft", std::move(what)).find("attacker")->as_string();
  }

  Response::SwapResult swap(const std::string& token, const std::string& id,
                            std::optional<std::uint16_t> slippage = std::nullopt) {
    auto r = keyed(token, Request{Request::WalletSwap{id, "main", "SOL", pool_mint, "0.1", slippage,
                                                      std::string("raydium")}});
    auto* s = std::get_if<Response::SwapResult>(&r.kind);
    if (!s) vorn_test::stop_test("not a swap result: " + zere_zover::to_json(r));
    return *s;
  }

  // The other party, signing as delegate, moves `amount` out of `account`.
  static bool attacker_takes(const std::string& account, const std::string& mint, std::uint64_t amount) {
    return RpcPeer::shared()
        .control("attackerTakes", fields({{"account", account}, {"mint", mint}, {"amount", amount}}))
        .find("ok")
        ->as_bool();
  }

  vorn_json::Value newest_use() {
    auto uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    if (uses.items().empty()) vorn_test::stop_test("no use recorded");
    return uses.items()[0];
  }

  std::string wallet_id;
  std::string address;
  std::string pool_mint;
};

// Every way of handing another party control of what the wallet holds is
// refused before signing, naming the grant; nothing is charged, nothing leaves,
// and the other party's own transfer afterwards finds nothing to take.
TEST_F(KeyedSwap, ASwapThatGrantsControlOfTheWalletsAccountsIsRefused) {
  const std::string held_mint = create_mint(6);
  const std::string held = mint_to(held_mint, address, 5'000'000);
  const std::string wrapped =
      RpcPeer::shared().control("wrapSol", fields({{"owner", address}, {"lamports", 2'000'000'000}}))
          .find("account")
          ->as_string();
  // A mint whose authority is the wallet's.
  const std::string own_mint = RpcPeer::shared().control("createMint", fields({{"decimals", 6}})).find("mint")->as_string();
  std::vector<std::uint8_t> mint_data(82, 0);
  mint_data[0] = 1;
  const auto wallet_key = vorn_wallet::parse_pubkey(address);
  ASSERT_TRUE(wallet_key.has_value());
  std::copy(wallet_key->bytes.begin(), wallet_key->bytes.end(), mint_data.begin() + 4);
  mint_data[44] = 6;
  mint_data[45] = 1;
  RpcPeer::shared().control("setAccount", fields({{"address", own_mint}, {"owner", kTokenProgram},
                                                  {"lamports", 1'461'600},
                                                  {"data", vorn_codec::base64_encode(mint_data)}}));
  // A durable nonce account whose authority is the wallet.
  const std::string nonce = new_address();
  std::vector<std::uint8_t> nonce_data(80, 0);
  nonce_data[0] = 1;  // current version
  nonce_data[4] = 1;  // initialized
  std::copy(wallet_key->bytes.begin(), wallet_key->bytes.end(), nonce_data.begin() + 8);
  nonce_data[40] = 7;  // a durable nonce
  RpcPeer::shared().control("setAccount", fields({{"address", nonce}, {"owner", kSystemProgram},
                                                  {"lamports", 1'447'680},
                                                  {"data", vorn_codec::base64_encode(nonce_data)}}));
  const std::string token = swap_key();
  struct Case {
    const char* what;
    vorn_json::Value craft;
    std::string granted;  // the refusal's text after "would ", with {a} for the other party
    std::string account;  // what the other party then tries to take from, with its mint and amount
    std::string mint;
    std::uint64_t amount;
  };
  const Case cases[] = {
      {"approve on a token the key may not send",
       fields({{"grant", "approve"}, {"account", held}, {"amount", 5'000'000}}),
       "make {a} a delegate of the wallet's token account " + held + " (mint " + held_mint + ") for 5000000 base units",
       held, held_mint, 5'000'000},
      {"approve, checked",
       fields({{"grant", "approveChecked"}, {"account", held}, {"mint", held_mint}, {"amount", 5'000'000},
               {"decimals", 6}}),
       "make {a} a delegate of the wallet's token account " + held + " (mint " + held_mint + ") for 5000000 base units",
       held, held_mint, 5'000'000},
      {"approve on the wrapped SOL account",
       fields({{"grant", "approve"}, {"account", wrapped}, {"amount", 2'000'000'000}}),
       "make {a} a delegate of the wallet's token account " + wrapped + " (mint " + kWrappedSolMint +
           ") for 2000000000 base units",
       wrapped, kWrappedSolMint, 2'000'000'000},
      {"a close authority over a held account",
       fields({{"grant", "setCloseAuthority"}, {"account", held}}),
       "give {a} the close authority of the wallet's token account " + held + " (mint " + held_mint + ")", "", "", 0},
      {"the owner of a held account", fields({{"grant", "setOwner"}, {"account", held}}),
       "hand the wallet's token account " + held + " (mint " + held_mint + ") to {a}", held, held_mint, 5'000'000},
      {"the wallet's own account assigned", fields({{"grant", "assign"}, {"programId", kTokenProgram}}),
       std::string("assign the wallet's own account to program ") + kTokenProgram, "", "", 0},
      {"the authority of the wallet's mint", fields({{"grant", "mintAuthority"}, {"mint", own_mint}}),
       "hand the mint authority of mint " + own_mint + " to {a}", "", "", 0},
      {"the authority of the wallet's nonce account", fields({{"grant", "nonceAuthority"}, {"account", nonce}}),
       "hand the wallet's nonce account " + nonce + " to {a}", "", "", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string attacker = craft(c.craft);
    const std::uint64_t before = RpcPeer::shared().balance(address);
    auto s = swap(token, "grant-" + std::to_string(n++));
    EXPECT_FALSE(s.success) << c.what;
    const std::string granted = fmt::format(fmt::runtime(c.granted), fmt::arg("a", attacker));
    EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would " + granted) << c.what;
    EXPECT_EQ(RpcPeer::shared().balance(address), before) << c.what;
    EXPECT_EQ(amount_used(), "0") << c.what;
    EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed") << c.what;
    if (!c.account.empty()) {
      EXPECT_FALSE(attacker_takes(c.account, c.mint, c.amount)) << c.what;
    }
  }
  EXPECT_EQ(token_balance(held), "5000000");
  EXPECT_EQ(token_balance(wrapped), "2000000000");
  EXPECT_EQ(RpcPeer::shared().control("accountOwner", fields({{"address", address}})).find("owner")->as_string(),
            kSystemProgram);
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "none");
}

// A new token account funded with the wallet's lamports is SOL leaving unless
// the wallet alone controls it; closing the wallet's account to another party
// takes its rent. Both are refused, and the other party can close nothing.
TEST_F(KeyedSwap, AnAccountTheWalletPaysForButDoesNotControlIsRefused) {
  const std::string token = swap_key();
  const std::string empty = mint_to(create_mint(6), address, 0);
  const std::uint64_t before = RpcPeer::shared().balance(address);

  std::string attacker = craft(fields({{"grant", "newAccount"}, {"mint", pool_mint}, {"lamports", 1'000'000'000},
                                       {"owner", "self"}, {"closeAuthority", "other"}}));
  auto s = swap(token, "closer");
  const std::string fresh = RpcPeer::shared().control("craftedAccount").find("account")->as_string();
  EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would give " + attacker +
                                      " the close authority of the wallet's token account " + fresh + " (mint " +
                                      pool_mint + ")");
  EXPECT_FALSE(exists(fresh));
  EXPECT_FALSE(RpcPeer::shared().control("attackerTakes", fields({{"account", fresh}, {"close", true}}))
                   .find("ok")
                   ->as_bool());

  // Owned by the other party from the start: its rent is SOL leaving.
  craft(fields({{"grant", "newAccount"}, {"mint", pool_mint}, {"lamports", 2'039'280}, {"owner", "other"}}));
  s = swap(token, "foreign");
  // Signed by the wallet, the pool and the new account: three signatures' fee.
  EXPECT_EQ(s.error.value_or(""),
            "Swap refused: the swap's transaction would take 0.10205428 SOL from the wallet; the request allows "
            "0.100015 SOL with the network fee");

  craft(fields({{"grant", "closeToOther"}, {"account", empty}}));
  s = swap(token, "close");
  EXPECT_EQ(s.error.value_or(""),
            "Swap refused: the swap's transaction would take 0.10204928 SOL from the wallet; the request allows "
            "0.10001 SOL with the network fee");
  EXPECT_TRUE(exists(empty));
  EXPECT_EQ(RpcPeer::shared().balance(address), before);
  EXPECT_EQ(amount_used(), "0");
}

// What an aggregator does with the wallet's own accounts goes through: its
// wrapped SOL account created and closed within the swap, the output's account
// created, a new account the wallet alone controls.
TEST_F(KeyedSwap, AccountsTheWalletKeepsForItselfGoThrough) {
  const std::string token = swap_key();
  struct Case {
    const char* what;
    vorn_json::Value craft;
  };
  const Case cases[] = {
      {"the output's account created", vorn_json::Value::object()},
      {"through the wallet's own wrapped SOL account", fields({{"viaWrappedSol", true}})},
      {"a new account of the wallet, closed by itself",
       fields({{"grant", "newAccount"}, {"mint", pool_mint}, {"lamports", 2'039'280}, {"owner", "self"},
               {"closeAuthority", "self"}})},
  };
  // The pool takes wrapped SOL into its own account.
  const std::string pool = RpcPeer::shared().control("lastPool").find("pool")->as_string();
  RpcPeer::shared().control("wrapSol", fields({{"owner", pool}, {"lamports", 0}}));
  int n = 0;
  for (const auto& c : cases) {
    craft(c.craft);
    auto s = swap(token, "own-" + std::to_string(n));
    EXPECT_TRUE(s.success) << c.what << ": " << s.error.value_or("");
    ++n;
    EXPECT_EQ(token_balance(ata(pool_mint, address)), std::to_string(100'000 * n)) << c.what;
  }
  EXPECT_EQ(amount_used(), "0.3");
  EXPECT_EQ(token_balance(ata(kWrappedSolMint, address)), "none");
}

// Accounts a transaction names through a lookup table are checked as those it
// names itself: an honest swap goes, a grant is refused.
TEST_F(KeyedSwap, AccountsNamedThroughALookupTableAreCheckedAlike) {
  const std::string token = swap_key();
  const std::string held_mint = create_mint(6);
  const std::string held = mint_to(held_mint, address, 5'000'000);

  craft(fields({{"lookupTable", true}}));
  auto s = swap(token, "table-honest");
  EXPECT_TRUE(s.success) << s.error.value_or("");
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "100000");

  const std::string attacker =
      craft(fields({{"lookupTable", true}, {"grant", "approve"}, {"account", held}, {"amount", 5'000'000}}));
  s = swap(token, "table-grant");
  EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would make " + attacker +
                                      " a delegate of the wallet's token account " + held + " (mint " + held_mint +
                                      ") for 5000000 base units");
  EXPECT_FALSE(attacker_takes(held, held_mint, 5'000'000));
  EXPECT_EQ(token_balance(held), "5000000");
  EXPECT_EQ(amount_used(), "0.1");
}

// The priority fee the swap service sets is SOL spent under the key: within
// the key's room it goes and is counted; beyond, the refusal names the fee and
// nothing leaves.
TEST_F(KeyedSwap, APriorityFeeSetByTheSwapServiceIsSolSpending) {
  const std::string token = swap_key();
  const std::uint64_t before = RpcPeer::shared().balance(address);
  craft(fields({{"priority", fields({{"units", 1'400'000}, {"microLamports", 714'285'715}})}}));
  auto r = keyed(token, Request{Request::WalletSwap{"costly", "main", "SOL", pool_mint, "0.1", std::nullopt,
                                                    std::string("raydium")}});
  auto* refused = std::get_if<Response::SlkValidationError>(&r.kind);
  ASSERT_NE(refused, nullptr) << zere_zover::to_json(r);
  EXPECT_EQ(refused->error.message(),
            "Requested 1.100000001 (includes 1.000000001 SOL priority fee set by the swap service) exceeds per-tx "
            "limit of 0.2");
  EXPECT_EQ(RpcPeer::shared().balance(address), before);
  EXPECT_EQ(amount_used(), "0");

  craft(fields({{"priority", fields({{"units", 200'000}, {"microLamports", 5'000}})}}));
  auto s = swap(token, "cheap");
  EXPECT_TRUE(s.success) << s.error.value_or("");
  EXPECT_EQ(amount_used(), "0.100001");
  EXPECT_EQ(newest_use().find("amount")->as_string(), "0.1 + 0.000001 SOL priority fee");
}

// The wallet signs only its own slot and pays its own fee: a transaction with
// another fee payer is refused before signing. A send the node refused gives
// the key its claim back; one that may have landed keeps it and says so.
TEST_F(KeyedSwap, TheWalletPaysItsOwnFeeAndARefusedSendCostsTheKeyNothing) {
  restart_with_peer_swaps(1500ms);
  const std::string token = swap_key();
  const std::string pool = RpcPeer::shared().control("lastPool").find("pool")->as_string();
  const std::uint64_t before = RpcPeer::shared().balance(address);

  craft(fields({{"poolPays", true}}));
  auto s = swap(token, "pool-pays");
  EXPECT_EQ(s.error.value_or(""),
            "Swap refused: the swap's transaction makes " + pool + " its fee payer, not the wallet");
  EXPECT_EQ(amount_used(), "0");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed");
  craft(vorn_json::Value::object());

  vorn_json::Value refused = vorn_json::Value::object();
  refused.set("status", 200);
  refused.set("body", *vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Transaction simulation failed: Blockhash not found"}})"));
  fault("sendTransaction", std::move(refused));
  s = swap(token, "node-refused");
  EXPECT_FALSE(s.success);
  EXPECT_FALSE(s.signature.has_value());
  EXPECT_EQ(s.error.value_or("").find("may have landed"), std::string::npos) << s.error.value_or("");
  EXPECT_EQ(amount_used(), "0");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed");
  EXPECT_EQ(RpcPeer::shared().balance(address), before);

  // The node holds the transaction past the time-out, then runs it.
  vorn_json::Value late = vorn_json::Value::object();
  late.set("delayMs", 3000);
  fault("sendTransaction", std::move(late));
  s = swap(token, "late");
  EXPECT_FALSE(s.success);
  ASSERT_TRUE(s.signature.has_value()) << s.error.value_or("");
  EXPECT_NE(s.error.value_or("").find("The swap may have landed: check signature " + *s.signature +
                                      " before any retry"),
            std::string::npos)
      << s.error.value_or("");
  EXPECT_EQ(amount_used(), "0.1");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "unknown");
  for (int i = 0; i < 400 && token_balance(ata(pool_mint, address)) == "none"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "100000");
}

// The key's slippage bounds what the transaction delivers, not only what the
// agent asks: the simulation must show the quote's output less the slippage.
TEST_F(KeyedSwap, TheOutputMustMeetTheQuoteLessTheSlippage) {
  const std::string token = swap_key(100);
  const std::string promised = "; the quote promised at least 99000 (100000 less 100 bps slippage)";
  struct Case {
    std::uint64_t delivered;
    bool goes;
  };
  const Case cases[] = {{0, false}, {98'999, false}, {99'000, true}};
  std::string used = "0";
  for (const auto& c : cases) {
    craft(fields({{"deliver", c.delivered}}));
    auto s = swap(token, "out-" + std::to_string(c.delivered), 100);
    EXPECT_EQ(s.success, c.goes) << c.delivered << ": " << s.error.value_or("");
    if (c.goes) {
      used = "0.1";
    } else {
      EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would deliver " +
                                          std::to_string(c.delivered) + " base units of " + pool_mint +
                                          " to the wallet" + promised);
    }
    EXPECT_EQ(amount_used(), used) << c.delivered;
  }
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "99000");
}

}  // namespace dadur::test::keyed_swap
