// A key bounds a swap by everything its transaction does, as the swap service
// built it: no control of the wallet's accounts granted to another party, a
// priority fee counted as SOL spending, the wallet as its own fee payer, and at
// least the quoted output less the slippage. Driven as an agent, with the
// local swap stand-in handing out hand-made transactions.
#include <fmt/format.h>

#include "codec/bytes.hpp"
#include "db/connection.hpp"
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

  // The other party is made a delegate of `account` for `amount`, as an
  // earlier approval of the wallet's would have left it.
  static std::string plant_delegate(const std::string& account, std::uint64_t amount) {
    return RpcPeer::shared()
        .control("plantDelegate", fields({{"account", account}, {"amount", amount}}))
        .find("attacker")
        ->as_string();
  }

  // How many requests of `method` the RPC peer logged since its log was cleared.
  static int rpc_calls(const std::string& method) {
    int n = 0;
    const vorn_json::Value log = RpcPeer::shared().control("log");
    for (const auto& e : log.find("log")->items()) {
      const vorn_json::Value* asked = e.find("rpcMethod");
      if (asked && asked->is_string() && asked->as_string() == method) ++n;
    }
    return n;
  }

  vorn_json::Value newest_use() {
    auto uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    if (uses.items().empty()) vorn_test::stop_test("no use recorded");
    return uses.items()[0];
  }
  // A member of the newest use: its text, or its JSON when it is no text.
  std::string newest_use_says(const std::string& member) {
    const vorn_json::Value use = newest_use();
    const vorn_json::Value* value = use.find(member);
    if (!value) return "no " + member;
    return value->is_string() ? value->as_string() : vorn_json::to_compact(*value);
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

  // A price with no unit limit: the runtime reserves 3,000 units for each
  // built-in instruction (the transfer, the price itself) and 200,000 for each
  // other (the account creation, the token transfer): 406,000 units at 0.1
  // lamports. The key is charged what the wallet pays.
  craft(fields({{"priority", fields({{"microLamports", 100'000}})}}));
  const std::uint64_t paying = RpcPeer::shared().balance(address);
  s = swap(token, "default-units");
  EXPECT_TRUE(s.success) << s.error.value_or("");
  EXPECT_EQ(paying - RpcPeer::shared().balance(address), 100'000'000u + 10'000u + 40'600u);
  EXPECT_EQ(newest_use().find("amount")->as_string(), "0.1 + 0.0000406 SOL priority fee");
  EXPECT_EQ(amount_used(), "0.2000416");
}

// An account counts as the wallet's only as its program reads it and only
// while the wallet alone can take its lamports back: SOL the swap puts into a
// multisig shaped like the wallet's token account, into a token account
// another party's mint freezes, or into a stake account locked with another
// party as custodian, is refused; nothing is charged, nothing is made.
TEST_F(KeyedSwap, AccountsAreReadAsTheirProgramsDefineThem) {
  const std::string token = swap_key();
  const std::uint64_t before = RpcPeer::shared().balance(address);
  struct Case {
    const char* what;
    vorn_json::Value craft;
    std::string refusal;  // after "would ", with {account} and {mint}
  };
  const Case cases[] = {
      {"a multisig that reads by shape as the wallet's token account",
       fields({{"grant", "disguisedMultisig"}, {"lamports", 1'500'000'000}}),
       "take 1.600015 SOL from the wallet; the request allows 0.100015 SOL with the network fee"},
      {"a token account frozen by the other party's mint",
       fields({{"grant", "frozenAccount"}, {"lamports", 1'000'000'000}}),
       "leave the wallet's token account {account} (mint {mint}) frozen"},
      {"a stake account locked with the other party as custodian",
       fields({{"grant", "lockedStake"}, {"lamports", 1'000'000'000}}),
       "take 1.100015 SOL from the wallet; the request allows 0.100015 SOL with the network fee"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const vorn_json::Value made = RpcPeer::shared().control("swapCraft", c.craft);
    auto s = swap(token, "shape-" + std::to_string(n++));
    const std::string account = RpcPeer::shared().control("craftedAccount").find("account")->as_string();
    const vorn_json::Value* mint = made.find("attackerMint");
    const std::string refusal = fmt::format(fmt::runtime(c.refusal), fmt::arg("account", account),
                                            fmt::arg("mint", mint && mint->is_string() ? mint->as_string() : ""));
    EXPECT_FALSE(s.success) << c.what;
    EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would " + refusal) << c.what;
    EXPECT_FALSE(exists(account)) << c.what;
    EXPECT_EQ(RpcPeer::shared().balance(address), before) << c.what;
    EXPECT_EQ(amount_used(), "0") << c.what;
  }
}

// What the wallet owned before the swap counts, whoever else its accounts let
// act: its wrapped SOL account closed to another party, or a token it does not
// sell moved by a delegate the account already had, is refused and stays.
TEST_F(KeyedSwap, AccountsTheWalletOwnsCountWhateverTheyAllowOthers) {
  const std::string token = swap_key();
  const std::string wrapped =
      RpcPeer::shared().control("wrapSol", fields({{"owner", address}, {"lamports", 2'000'000'000}}))
          .find("account")
          ->as_string();
  plant_delegate(wrapped, 2'000'000'000);
  const std::string held_mint = create_mint(0);
  const std::string held = mint_to(held_mint, address, 5);
  plant_delegate(held, 5);
  const std::uint64_t before = RpcPeer::shared().balance(address);

  craft(fields({{"grant", "closeToOther"}, {"account", wrapped}}));
  auto s = swap(token, "close-wrapped");
  EXPECT_EQ(s.error.value_or(""),
            "Swap refused: the swap's transaction would take 2.10204928 SOL from the wallet; the request allows "
            "0.10001 SOL with the network fee");
  EXPECT_EQ(token_balance(wrapped), "2000000000");

  craft(fields({{"grant", "delegateTakes"}, {"account", held}, {"mint", held_mint}, {"amount", 5}}));
  s = swap(token, "delegate-takes");
  EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would take 5 base units of " + held_mint +
                                      " from the wallet, a token the swap does not sell");
  EXPECT_EQ(token_balance(held), "5");
  EXPECT_EQ(RpcPeer::shared().balance(address), before);
  EXPECT_EQ(amount_used(), "0");
}

// An honest swap into an output account another party may move from is
// refused for that reason, not for an output it did deliver.
TEST_F(KeyedSwap, AnOutputAccountWithADelegateIsRefusedSayingSo) {
  const std::string token = swap_key();
  const std::string output = mint_to(pool_mint, address, 0);
  const std::string delegate = plant_delegate(output, 100'000);
  craft(vorn_json::Value::object());
  auto s = swap(token, "delegated-output");
  EXPECT_EQ(s.error.value_or(""), "Swap refused: the swap's transaction would leave the wallet's token account " +
                                      output + " (mint " + pool_mint + ") open to its delegate " + delegate);
  EXPECT_EQ(token_balance(output), "0");
  EXPECT_EQ(amount_used(), "0");
}

// A swap is checked on the state it lands on: while the first swap (filling the
// wallet's own wrapped SOL account) is still on its way, answered by the node
// but not yet on the chain, the second (closing that account to another party)
// waits, and is then refused for what the account holds by then.
TEST_F(KeyedSwap, ASecondSwapIsCheckedOnTheStateTheFirstLeaves) {
  const std::string token = swap_key();
  const std::string wrapped =
      RpcPeer::shared().control("wrapSol", fields({{"owner", address}, {"lamports", 0}})).find("account")->as_string();
  craft(fields({{"wrapInto", 1'500'000'000}}));
  RpcPeer::shared().control("landLater", fields({{"ms", 1500}}));
  auto first = swap(token, "fill");
  EXPECT_TRUE(first.success) << first.error.value_or("");
  EXPECT_EQ(token_balance(wrapped), "1500000000");  // answered once landed
  // The pool is paid the account's rent less, which the close hands the other party.
  craft(fields({{"grant", "closeToOther"}, {"account", wrapped}, {"payLess", 2'039'280}}));
  auto second = swap(token, "close");
  EXPECT_EQ(second.error.value_or(""),
            "Swap refused: the swap's transaction would take 1.60001 SOL from the wallet; the request allows 0.10001 "
            "SOL with the network fee");
  EXPECT_EQ(token_balance(wrapped), "1500000000");
  EXPECT_EQ(amount_used(), "0.1");
}

// The wallet signs only its own slot and pays its own fee: a transaction with
// another fee payer is refused before signing. A send the node refused may
// still land: it keeps its claim until the chain says it never landed, and
// gives it back then; one that may have landed keeps it and says so.
TEST_F(KeyedSwap, TheWalletPaysItsOwnFeeAndARefusedSendCostsTheKeyNothing) {
  restart_with_peer_swaps(1500ms, 100ms);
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
  ASSERT_TRUE(s.signature.has_value()) << s.error.value_or("");
  EXPECT_NE(s.error.value_or("").find("The swap may have landed: check signature " + *s.signature),
            std::string::npos)
      << s.error.value_or("");
  EXPECT_EQ(amount_used(), "0.1");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "unknown");
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  ASSERT_TRUE(eventually([&] { return newest_use().find("outcome")->as_string() == "failed"; }))
      << json(newest_use());
  EXPECT_EQ(amount_used(), "0");
  EXPECT_EQ(RpcPeer::shared().balance(address), before);

  // The node holds the transaction past the time-out, then runs it. Built on
  // a new blockhash, as a swap service on a cluster builds each swap: the same
  // bytes again would be the refused send's own transaction, which is refused.
  RpcPeer::shared().control("expireBlockhash");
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

// The human's road: a swap the human approved and the human's own swap on the
// client socket pass the same check before signing, the amount asked being
// the limit: up to 0.005 SOL besides it and the base fee goes and is said in
// the reply; a grant, or more, is refused naming it, and nothing is signed.
TEST_F(KeyedSwap, TheHumansSwapsAreCheckedBeforeSigning) {
  const std::string held_mint = create_mint(6);
  const std::string held = mint_to(held_mint, address, 5'000'000);
  struct Case {
    const char* what;
    vorn_json::Value craft;
    std::string refusal;  // after "would ", with {a} for the other party; empty when it goes
    std::string extra_cost;
  };
  const Case cases[] = {
      {"a delegate over a token the swap does not sell",
       fields({{"grant", "approve"}, {"account", held}, {"amount", 5'000'000}}),
       "make {a} a delegate of the wallet's token account " + held + " (mint " + held_mint +
           ") for 5000000 base units",
       ""},
      {"a tip of 1 SOL", fields({{"tip", 1'000'000'000}}),
       "cost 1 SOL besides the amount and the network fee (1 SOL to accounts the wallet does not alone control); a "
       "swap may cost at most 0.005 SOL more",
       ""},
      {"a priority fee and a tip past the spare room",
       fields({{"tip", 5'000'000}, {"priority", fields({{"units", 200'000}, {"microLamports", 5'000}})}}),
       "cost 0.005001 SOL besides the amount and the network fee (a priority fee of 0.000001 SOL and 0.005 SOL to "
       "accounts the wallet does not alone control); a swap may cost at most 0.005 SOL more",
       ""},
      {"a priority fee and a tip within it",
       fields({{"tip", 4'000'000}, {"priority", fields({{"units", 200'000}, {"microLamports", 5'000}})}}), "",
       "0.004001000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string attacker = craft(c.craft);
    const std::string refusal =
        c.refusal.empty() ? "" : "Swap refused: the swap's transaction would " +
                                     fmt::format(fmt::runtime(c.refusal), fmt::arg("a", attacker));
    // Approved by the human, as the agent asked it.
    const std::string id = "approved-" + std::to_string(n++);
    std::uint64_t before = RpcPeer::shared().balance(address);
    AgentConnection agent(daemon->agent_socket());
    agent.send_line(zere_zover::to_json(Request{Request::WalletSwap{id, "main", "SOL", pool_mint, "0.1", std::nullopt,
                                                                    std::string("raydium")}}));
    wait_pending(id);
    const vorn_json::Value approved = ok_data(Action{Action::ApproveRequest{id}});
    const vorn_json::Value* outcome = approved.find("outcome");
    ASSERT_NE(outcome, nullptr) << json(approved);
    EXPECT_EQ(outcome->find("success")->as_bool(), refusal.empty()) << c.what << ": " << json(approved);
    if (!refusal.empty()) {
      const vorn_json::Value* error = outcome->find("error");
      EXPECT_EQ(error && error->is_string() ? error->as_string() : json(*outcome), refusal) << c.what;
      EXPECT_TRUE(outcome->find("signature")->is_null()) << c.what;
      EXPECT_EQ(RpcPeer::shared().balance(address), before) << c.what;
    }
    // The human's own, on a new blockhash: the same swap is a new transaction.
    RpcPeer::shared().control("expireBlockhash");
    before = RpcPeer::shared().balance(address);
    auto own = command(Action{Action::WalletSwap{wallet_id, "SOL", pool_mint, "0.1", std::nullopt,
                                                 std::string("raydium")}});
    if (refusal.empty()) {
      ASSERT_EQ(own.status, zere_zover::DaemonResponseStatus::Ok) << c.what << ": " << own.error.value_or("");
      const vorn_json::Value* extra = own.data->find("extra_cost");
      EXPECT_EQ(extra && extra->is_string() ? extra->as_string() : json(*own.data), c.extra_cost) << c.what;
    } else {
      EXPECT_EQ(own.error.value_or(""), refusal) << c.what;
      EXPECT_EQ(RpcPeer::shared().balance(address), before) << c.what;
    }
  }
  // The delegate that was asked for was never made.
  EXPECT_FALSE(attacker_takes(held, held_mint, 5'000'000));
  EXPECT_EQ(token_balance(held), "5000000");
  // Two swaps went, of 100,000 units each.
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "200000");
}

// A swap is answered by what the chain did with it: one that failed there is
// a failure, and its key's claim goes back but for the priority fee it paid.
TEST_F(KeyedSwap, ASwapThatFailedOnTheChainIsAFailureAndCostsTheKeyItsFeeOnly) {
  const std::string token = swap_key();
  craft(fields({{"priority", fields({{"units", 200'000}, {"microLamports", 5'000}})}}));
  vorn_json::Value failed = vorn_json::Value::object();
  failed.set("status", 200);
  failed.set("body", *vorn_json::parse(
                         R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":9},"value":[{"slot":9,"confirmations":null,)"
                         R"("err":{"InstructionError":[2,{"Custom":1}]},"confirmationStatus":"finalized"}]}})"));
  fault("getSignatureStatuses", std::move(failed));
  auto s = swap(token, "failed-on-chain");
  EXPECT_FALSE(s.success);
  ASSERT_TRUE(s.signature.has_value()) << s.error.value_or("");
  EXPECT_NE(s.error.value_or("").find("Swap transaction failed: Error processing Instruction 2: custom program error: 0x1"),
            std::string::npos)
      << s.error.value_or("");
  EXPECT_EQ(s.error.value_or("").find("may have landed"), std::string::npos) << s.error.value_or("");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed");
  EXPECT_EQ(newest_use().find("amount")->as_string(), "0.000001 SOL priority fee");
  EXPECT_EQ(amount_used(), "0.000001");
  // The use names the transaction that failed, as a settled one does.
  EXPECT_EQ(newest_use_says("tx_id"), *s.signature);
}

// The sends table as the earlier release created it, before a swap's fee had
// a column of its own; the rows kept so far stay, without their fees.
void keep_sends_as_the_earlier_release(const std::filesystem::path& database) {
  auto c = vorn_db::Connection::open(database);
  ASSERT_TRUE(c) << c.error().to_string();
  ASSERT_TRUE(c->exec(R"(
    BEGIN;
    ALTER TABLE sends RENAME TO sends_now;
    DROP INDEX idx_sends_wallet_state;
    DROP INDEX idx_sends_request;
    CREATE TABLE sends (
        signature TEXT PRIMARY KEY,
        wallet_id TEXT NOT NULL,
        request_id TEXT,
        kind TEXT NOT NULL,
        recipient TEXT,
        mint TEXT,
        amount TEXT,
        last_valid_block_height INTEGER,
        sent_at TEXT NOT NULL,
        state TEXT NOT NULL DEFAULT 'unsure' CHECK (state IN ('unsure', 'landed', 'failed')),
        error TEXT
    );
    CREATE INDEX idx_sends_wallet_state ON sends(wallet_id, state);
    CREATE INDEX idx_sends_request ON sends(request_id);
    ALTER TABLE sends ADD COLUMN settled_at TEXT;
    ALTER TABLE sends ADD COLUMN answered_unsure INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE sends ADD COLUMN rpc_url TEXT;
    ALTER TABLE sends ADD COLUMN read_at_slot INTEGER;
    INSERT INTO sends SELECT signature, wallet_id, request_id, kind, recipient, mint, amount, last_valid_block_height,
      sent_at, state, error, settled_at, answered_unsure, rpc_url, read_at_slot FROM sends_now;
    DROP TABLE sends_now;
    COMMIT;
  )"));
}

// A swap that failed on the chain keeps its priority fee on its key whoever
// settles it. Its answer lost, the settler finds the failure, while the daemon
// runs, after a restart, or after an upgrade from the earlier release (which
// kept the swap without its fee: the key's use recorded it), and gives the
// claim back but for the fee, as when the failure was answered at once.
enum class SettledBy { ThisDaemon, ADaemonStartedAgain, TheNextRelease };
class LostSwapAnswer : public KeyedSwap, public ::testing::WithParamInterface<SettledBy> {};

TEST_P(LostSwapAnswer, ASwapThatFailedOnTheChainKeepsItsFeeOnTheKeyWhoeverSettlesIt) {
  const SettledBy by = GetParam();
  restart_with_peer_swaps(std::nullopt, by == SettledBy::ThisDaemon ? 100ms : std::chrono::milliseconds(1h));
  const std::string token = swap_key();
  craft(fields({{"priority", fields({{"units", 1'000'000}, {"microLamports", 50'000'000}})}}));  // 0.05 SOL
  // Taken by the node at once and run only once the wallet can pay the fees
  // but no longer the swap; the swap's own status read that would have told
  // is lost (a settling pass's reading, history searched, is answered).
  RpcPeer::shared().control("landLater", fields({{"held", true}}));
  fault("getSignatureStatuses", fields({{"status", 503}, {"live", true}}));
  auto s = swap(token, "answer-lost");
  ASSERT_TRUE(s.signature.has_value()) << s.error.value_or("");
  EXPECT_NE(s.error.value_or("").find("may have landed"), std::string::npos) << s.error.value_or("");
  RpcPeer::shared().control("setAccount",
                            fields({{"address", address}, {"owner", kSystemProgram}, {"lamports", 60'000'000}}));
  EXPECT_EQ(newest_use().find("amount")->as_string(), "0.1 + 0.05 SOL priority fee");
  EXPECT_EQ(amount_used(), "0.15");
  ASSERT_EQ(RpcPeer::shared().control("landHeld").find("landed")->as_int(), 1);
  switch (by) {
    case SettledBy::ThisDaemon:
      break;
    case SettledBy::ADaemonStartedAgain:
      restart_with_peer_swaps(std::nullopt, 100ms);
      break;
    case SettledBy::TheNextRelease:
      daemon->stop();
      daemon.reset();
      ASSERT_NO_FATAL_FAILURE(keep_sends_as_the_earlier_release(dir.path() / "data" / "vorn.db"));
      start(peer_swap_options(std::nullopt, 100ms));
      break;
  }
  ASSERT_TRUE(eventually([&] { return newest_use().find("outcome")->as_string() == "failed"; }))
      << vorn_json::to_compact(newest_use());
  EXPECT_FALSE(RpcPeer::shared().control("signatureStatus", fields({{"signature", *s.signature}})).find("err")->is_null());
  EXPECT_EQ(newest_use_says("amount"), "0.05 SOL priority fee");
  EXPECT_EQ(newest_use_says("tx_id"), *s.signature);
  EXPECT_EQ(amount_used(), "0.05");
}

INSTANTIATE_TEST_SUITE_P(SettledLater, LostSwapAnswer,
                         ::testing::Values(SettledBy::ThisDaemon, SettledBy::ADaemonStartedAgain,
                                           SettledBy::TheNextRelease),
                         [](const auto& info) {
                           switch (info.param) {
                             case SettledBy::ThisDaemon: return std::string("WhileRunning");
                             case SettledBy::ADaemonStartedAgain: return std::string("AcrossARestart");
                             case SettledBy::TheNextRelease: return std::string("AcrossAnUpgrade");
                           }
                           return std::string();
                         });

// A swap is checked on the state it runs on: right after the wallet received
// funds, a node whose account reading lags the simulation's state would let
// the swap take them uncounted. Read at one commitment and of the
// simulation's slot, the taking is counted; a node that stays behind is
// refused; an honest swap goes.
TEST_F(KeyedSwap, ASwapRightAfterTheWalletReceivedFundsIsCheckedOnTheStateItRunsOn) {
  const std::string token = swap_key();
  struct Case {
    const char* what;
    int lagging_reads;  // getMultipleAccounts answered from before the funds came
    vorn_json::Value craft;
    std::string refusal;  // with {read} and {simulated} for the slots; empty when it goes
    std::string used;
  };
  const Case cases[] = {
      {"the funds taken, the node one reading behind", 1, fields({{"tip", 2'000'000'000}}),
       "the swap's transaction would take 2.10001 SOL from the wallet; the request allows 0.10001 SOL with the "
       "network fee",
       "0"},
      {"the funds taken, the node staying behind", 100, fields({{"tip", 2'000'000'000}}),
       "the swap's transaction could not be checked on one state of the chain: the node read the wallet's accounts "
       "at slot {read} and simulated the transaction at slot {simulated}",
       "0"},
      {"an honest swap, the node one reading behind", 1, vorn_json::Value::object(), "", "0.1"},
  };
  RpcPeer::shared().control("clearLog");
  int n = 0;
  for (const auto& c : cases) {
    craft(c.craft);
    RpcPeer::shared().control("expireBlockhash");
    const std::uint64_t read_at =
        RpcPeer::shared()
            .control("staleAccounts", fields({{"addresses", vorn_json::Value::array({vorn_json::Value(address)})},
                                              {"calls", c.lagging_reads}}))
            .find("slot")
            ->as_uint();
    RpcPeer::shared().control("airdrop", fields({{"address", address}, {"lamports", 2'000'000'000}}));
    const std::uint64_t funded = RpcPeer::shared().balance(address);
    auto s = swap(token, "fresh-" + std::to_string(n++));
    RpcPeer::shared().control("staleAccounts", fields({{"addresses", vorn_json::Value::array()}, {"calls", 0}}));
    EXPECT_EQ(s.success, c.refusal.empty()) << c.what << ": " << s.error.value_or("");
    if (!c.refusal.empty()) {
      EXPECT_EQ(s.error.value_or(""), "Swap refused: " + fmt::format(fmt::runtime(c.refusal), fmt::arg("read", read_at),
                                                                     fmt::arg("simulated", read_at + 1)))
          << c.what;
      EXPECT_EQ(RpcPeer::shared().balance(address), funded) << c.what;
    }
    EXPECT_EQ(amount_used(), c.used) << c.what;
  }
  // The accounts are read at the commitment the simulation runs at.
  const vorn_json::Value log = RpcPeer::shared().control("log");
  int readings = 0;
  for (const auto& e : log.find("log")->items()) {
    const vorn_json::Value* method = e.find("rpcMethod");
    if (!method || !method->is_string()) continue;
    if (method->as_string() != "getMultipleAccounts" && method->as_string() != "simulateTransaction") continue;
    ++readings;
    const vorn_json::Value* params = e.find("params");
    const vorn_json::Value* config = params && params->is_array() && params->items().size() > 1 ? &params->items()[1]
                                                                                                : nullptr;
    const vorn_json::Value* commitment = config ? config->find("commitment") : nullptr;
    EXPECT_EQ(commitment && commitment->is_string() ? commitment->as_string() : "none", "confirmed")
        << method->as_string();
  }
  EXPECT_GE(readings, 6);
}

// A delegate the wallet's token account already had, that the swap does not
// grant, counts only for what the swap puts within its reach: selling the
// token out of that account goes on both roads; buying into it is refused.
TEST_F(KeyedSwap, ADelegateTheSwapDidNotGrantCountsOnlyForWhatItPutsWithinItsReach) {
  const std::string token = swap_key();
  const std::string held = mint_to(pool_mint, address, 10);
  const std::string delegate = plant_delegate(held, 1);
  craft(vorn_json::Value::object());
  const std::string into_reach = "Swap refused: the swap's transaction would leave the wallet's token account " + held +
                                 " (mint " + pool_mint + ") open to its delegate " + delegate;
  struct Case {
    const char* what;
    bool keyed;
    std::string input;
    std::string output;
    std::string amount;
    std::string refusal;  // empty when it goes
    std::string held_after;
  };
  const Case cases[] = {
      {"selling it under a key", true, pool_mint, "SOL", "0.000004", "", "6"},
      {"selling it as the human", false, pool_mint, "SOL", "0.000004", "", "2"},
      {"buying into it under a key", true, "SOL", pool_mint, "0.1", into_reach, "2"},
      {"buying into it as the human", false, "SOL", pool_mint, "0.1", into_reach, "2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    RpcPeer::shared().control("expireBlockhash");
    const std::uint64_t before = RpcPeer::shared().balance(address);
    std::string error;
    bool went = false;
    if (c.keyed) {
      auto r = keyed(token, Request{Request::WalletSwap{"reach-" + std::to_string(n++), "main", c.input, c.output,
                                                        c.amount, std::nullopt, std::string("raydium")}});
      const auto* s = std::get_if<Response::SwapResult>(&r.kind);
      ASSERT_NE(s, nullptr) << c.what << ": " << zere_zover::to_json(r);
      went = s->success;
      error = s->error.value_or("");
    } else {
      auto own = command(
          Action{Action::WalletSwap{wallet_id, c.input, c.output, c.amount, std::nullopt, std::string("raydium")}});
      went = own.status == zere_zover::DaemonResponseStatus::Ok;
      error = own.error.value_or("");
    }
    EXPECT_EQ(went, c.refusal.empty()) << c.what << ": " << error;
    if (!c.refusal.empty()) {
      EXPECT_EQ(error, c.refusal) << c.what;
      EXPECT_EQ(RpcPeer::shared().balance(address), before) << c.what;
    } else {
      // 4 units at 1,000 lamports each, the two signatures' fee paid.
      EXPECT_EQ(RpcPeer::shared().balance(address), before + 4'000 - 10'000) << c.what;
    }
    EXPECT_EQ(token_balance(held), c.held_after) << c.what;
  }
  // The delegate's allowance is what it was, over what stayed.
  EXPECT_TRUE(attacker_takes(held, pool_mint, 1));
  EXPECT_EQ(token_balance(held), "1");
  EXPECT_EQ(amount_used(), "0");
}

// A stop while swaps wait on a swap service that never answers cuts their
// requests as it cuts the chain's: it ends within seconds, and a new daemon
// starts.
TEST_F(KeyedSwap, AStopWithFiftySwapsOnASilentSwapServiceEndsInSecondsAndANewDaemonStarts) {
  const std::string token = swap_key();
  constexpr int kSwaps = 50;
  vorn_json::Value silent = vorn_json::Value::array();
  for (int i = 0; i < 4 * kSwaps; ++i) silent.push(fields({{"silent", true}}));
  RpcPeer::shared().control("faults", fields({{"route", "raydium"}, {"faults", std::move(silent)}}));
  RpcPeer::shared().control("clearLog");
  std::vector<std::unique_ptr<AgentConnection>> agents;
  for (int i = 0; i < kSwaps; ++i) {
    agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
    ASSERT_TRUE(agents.back()->ok());
    agents.back()->send_line(zere_zover::to_json(zere_zover::McpRequestEnvelope{
        token, Request{Request::WalletSwap{"silent-" + std::to_string(i), "main", "SOL", pool_mint, "0.01",
                                           std::nullopt, std::string("raydium")}}}));
  }
  // Every worker waits on the swap service; the other swaps wait for a worker.
  auto asked_of_service = [] {
    int n = 0;
    const vorn_json::Value log = RpcPeer::shared().control("log");
    for (const auto& e : log.find("log")->items())
      if (e.find("route")->as_string() == "raydium") ++n;
    return n;
  };
  ASSERT_TRUE(eventually([&] { return asked_of_service() >= 8; }, 30s)) << asked_of_service();
  const auto stopping = std::chrono::steady_clock::now();
  daemon->stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopping);
  EXPECT_LT(took, 10s) << took.count() << " ms";
  std::printf("stop with %d swaps on a silent swap service: %lld ms\n", kSwaps, static_cast<long long>(took.count()));
  agents.clear();
  RpcPeer::shared().control("clearFaults");
  restart_with_peer_swaps();
  ASSERT_TRUE(daemon);
  EXPECT_EQ(amount_used(), "0");
}

// What a swap cost beyond its quote is said where the human and the agent
// look: before approval the request's details name the most it may cost;
// once approved, the approval's reply, the agent's answer and the stored
// outcome say what it cost. A swap that cost nothing beyond its quote says nothing.
TEST_F(KeyedSwap, WhatAnApprovedSwapCostBeyondItsQuoteIsSaidInItsResult) {
  struct Case {
    const char* what;
    vorn_json::Value craft;
    std::optional<std::string> said;
  };
  const Case cases[] = {
      {"an honest swap", vorn_json::Value::object(), std::nullopt},
      {"a tip of 0.004 SOL", fields({{"tip", 4'000'000}}),
       "It cost 0.004 SOL beyond its quote (a priority fee or tip)"},
  };
  const auto listed = [&](const std::string& id) {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& r : rows.items()) {
      if (r.find("id")->as_string() == id) return r;
    }
    vorn_test::stop_test("request " + id + " is not listed");
  };
  const auto text_or_null = [](const vorn_json::Value* v) {
    return v != nullptr && v->is_string() ? std::optional(v->as_string()) : std::nullopt;
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RpcPeer::shared().control("swapCraft", c.craft);
    const std::string id = "cost-" + std::to_string(n++);
    AgentConnection agent(daemon->agent_socket());
    agent.send_line(zere_zover::to_json(Request{Request::WalletSwap{id, "main", "SOL", pool_mint, "0.1", std::nullopt,
                                                                    std::string("raydium")}}));
    wait_pending(id);
    const vorn_json::Value waiting = listed(id);
    const vorn_json::Value* details = waiting.find("details");
    ASSERT_TRUE(details != nullptr && details->is_object()) << json(waiting);
    EXPECT_EQ(text_or_null(details->find("extra_cost_limit")), "0.005") << json(waiting);

    const vorn_json::Value approved = ok_data(Action{Action::ApproveRequest{id}});
    const vorn_json::Value* outcome = approved.find("outcome");
    ASSERT_NE(outcome, nullptr) << json(approved);
    ASSERT_TRUE(outcome->find("success")->as_bool()) << json(approved);
    EXPECT_EQ(text_or_null(outcome->find("error")), c.said) << json(approved);

    const auto answer = agent.read_response(60s);
    ASSERT_TRUE(answer.has_value());
    const auto* result = std::get_if<Response::SwapResult>(&answer->kind);
    ASSERT_NE(result, nullptr) << zere_zover::to_json(*answer);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->error, c.said);

    const vorn_json::Value stored = listed(id);
    const vorn_json::Value* kept = stored.find("outcome");
    ASSERT_TRUE(kept != nullptr && kept->is_object()) << json(stored);
    EXPECT_EQ(text_or_null(kept->find("error")), c.said) << json(stored);
    RpcPeer::shared().control("expireBlockhash");
  }
}

// Nothing the wallet signs may land after the bound it was counted for. The
// swap service hands a swap built on its own durable nonce, its advance
// signed by the service: such a transaction lands whenever its holder sends
// it, long after its send was settled as never landed and its claim given
// back. It is refused before signing on every road, as is one that advances a
// nonce on a recent blockhash; nothing leaves, nothing is charged, and an
// honest swap still goes.
TEST_F(KeyedSwap, ASwapNotBoundedInTimeIsRefusedOnEveryRoad) {
  const std::string token = swap_key();
  enum class Road { Keyed, Approved, Own };
  // The error the road answered; empty when the swap went.
  int n = 0;
  const auto swap_on = [&](Road road) -> std::string {
    const std::string id = "unbounded-" + std::to_string(n++);
    switch (road) {
      case Road::Keyed: {
        auto s = swap(token, id);
        return s.success ? std::string() : s.error.value_or("no text");
      }
      case Road::Approved: {
        AgentConnection agent(daemon->agent_socket());
        agent.send_line(zere_zover::to_json(Request{Request::WalletSwap{id, "main", "SOL", pool_mint, "0.1",
                                                                        std::nullopt, std::string("raydium")}}));
        wait_pending(id);
        const vorn_json::Value approved = ok_data(Action{Action::ApproveRequest{id}});
        const vorn_json::Value* outcome = approved.find("outcome");
        if (!outcome || !outcome->is_object()) vorn_test::stop_test("no outcome: " + json(approved));
        if (outcome->find("success")->as_bool()) return {};
        const vorn_json::Value* error = outcome->find("error");
        return error && error->is_string() ? error->as_string() : json(*outcome);
      }
      case Road::Own: {
        auto own = command(Action{Action::WalletSwap{wallet_id, "SOL", pool_mint, "0.1", std::nullopt,
                                                     std::string("raydium")}});
        return own.status == zere_zover::DaemonResponseStatus::Ok ? std::string() : own.error.value_or("no text");
      }
    }
    return "no road";
  };
  const std::pair<Road, const char*> roads[] = {
      {Road::Keyed, "under a key"}, {Road::Approved, "approved by the human"}, {Road::Own, "the human's own"}};
  for (const char* nonce : {"durable", "advance"}) {
    const std::string nonce_account = RpcPeer::shared().control("swapCraft", fields({{"nonce", nonce}}))
                                          .find("nonce")
                                          ->as_string();
    for (const auto& [road, what] : roads) {
      SCOPED_TRACE(std::string(nonce) + ", " + what);
      RpcPeer::shared().control("clearLog");
      const std::uint64_t before = RpcPeer::shared().balance(address);
      EXPECT_EQ(swap_on(road), "Swap refused: the swap's transaction is not bounded in time: it advances the durable "
                               "nonce account " + nonce_account);
      EXPECT_EQ(RpcPeer::shared().balance(address), before);
      EXPECT_EQ(rpc_calls("sendTransaction"), 0);
    }
  }
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "none");
  EXPECT_EQ(amount_used(), "0");
  craft(vorn_json::Value::object());
  EXPECT_EQ(swap_on(Road::Keyed), "");
  EXPECT_EQ(amount_used(), "0.1");
}

// A swap is signed only with a bound the wallet read itself: when the newest
// blockhash cannot be read, it is neither signed nor kept (a send kept with no
// bound would hold the wallet's swaps for good), its claim goes back, and the
// next swap goes.
TEST_F(KeyedSwap, ASwapWhoseBoundCannotBeReadIsNeitherSignedNorKept) {
  const std::string token = swap_key();
  craft(vorn_json::Value::object());
  RpcPeer::shared().control("clearLog");
  fault("getLatestBlockhash", fields({{"status", 503}}));
  auto s = swap(token, "no-bound");
  EXPECT_FALSE(s.success);
  EXPECT_FALSE(s.signature.has_value());
  EXPECT_EQ(s.error.value_or(""),
            "Swap send failed: RPC error: Not signed: the transaction cannot be bounded in time: cannot read the "
            "newest blockhash: HTTP status 503 Service Unavailable");
  EXPECT_EQ(rpc_calls("sendTransaction"), 0);
  EXPECT_EQ(amount_used(), "0");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed");
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "none");

  s = swap(token, "bounded");
  EXPECT_TRUE(s.success) << s.error.value_or("");
  EXPECT_EQ(amount_used(), "0.1");
}

// A simulation refused because its backend is a slot behind is asked again,
// as a lagging account reading is: an honest swap through an endpoint whose
// simulation lags once goes; one whose simulation always lags is refused,
// saying so, after the bounded readings.
TEST_F(KeyedSwap, ALaggingSimulationIsAskedAgain) {
  const std::string token = swap_key();
  craft(vorn_json::Value::object());
  struct Case {
    const char* what;
    int lagging;
    bool goes;
    int simulations;
  };
  const Case cases[] = {
      {"lagging once", 1, true, 2},
      {"always lagging", 100, false, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RpcPeer::shared().control("expireBlockhash");
    RpcPeer::shared().control("clearLog");
    RpcPeer::shared().control("lagSimulations", fields({{"calls", c.lagging}}));
    auto s = swap(token, "lagging-" + std::to_string(n++));
    RpcPeer::shared().control("lagSimulations", fields({{"calls", 0}}));
    EXPECT_EQ(s.success, c.goes) << s.error.value_or("");
    if (!c.goes) {
      const std::string error = s.error.value_or("");
      EXPECT_TRUE(error.starts_with("Swap refused: the swap's transaction could not be checked on one state of the "
                                    "chain: the node read the wallet's accounts at slot "))
          << error;
      EXPECT_TRUE(error.ends_with(" and could not simulate the transaction at that slot: Simulation RPC error: RPC "
                                  "response error -32016: Minimum context slot has not been reached"))
          << error;
    }
    EXPECT_EQ(rpc_calls("simulateTransaction"), c.simulations);
  }
  EXPECT_EQ(amount_used(), "0.1");
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "100000");
}

// A swap is bounded by a blockhash height read at the slot asked or later: one
// read from before it may end before the swap can land, and the swap would be
// settled "not landed", its claim given back, while it still lands. A backend
// behind that slot, refusing it or answering from before it, is asked again a
// slot apart: one that catches up within the readings lets the honest swap go;
// one that stays behind refuses it, unsigned, and nothing is counted.
TEST_F(KeyedSwap, ABlockhashReadFromBeforeTheSlotAskedIsAskedAgain) {
  restart_with_peer_swaps(std::nullopt, std::nullopt, true);
  const std::string token = swap_key();
  struct Case {
    const char* what;
    bool stale;          // answers from before the slot, else refuses it
    long behind_for_ms;  // from the first reading asked for a slot
    bool goes;
  };
  const Case cases[] = {
      {"refuses the slot for two readings", false, 600, true},
      {"answers from before the slot for two readings", true, 600, true},
      {"answers from before the slot throughout", true, 60'000, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RpcPeer::shared().control("expireBlockhash");
    RpcPeer::shared().control("lagBlockhashes", fields({{"forMs", c.behind_for_ms}, {"stale", c.stale}}));
    auto s = swap(token, "behind-" + std::to_string(n++));
    RpcPeer::shared().control("clearFaults");
    EXPECT_EQ(s.success, c.goes) << s.error.value_or("");
    if (!c.goes) {
      EXPECT_FALSE(s.signature.has_value());
      EXPECT_TRUE(s.error.value_or("").find("Not signed: the transaction cannot be bounded in time: cannot read the "
                                            "newest blockhash: a lagging answer: the node read it at slot ") !=
                  std::string::npos)
          << s.error.value_or("");
    }
  }
  EXPECT_EQ(amount_used(), "0.2");
  EXPECT_EQ(token_balance(ata(pool_mint, address)), "200000");
}

}  // namespace dadur::test::keyed_swap
