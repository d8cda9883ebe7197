// What the chain says, read right: a paid send is never called unpaid on a
// reading that did not see the chain past its last valid block height, a send
// is settled wherever its wallet went, and only a request the human saw is
// told resolved.
#include <algorithm>
#include <functional>

#include "chain_readings_fixture.hpp"

namespace dadur::test {
namespace {

struct StaleNode {
  const char* name;
  const char* statuses;     // its getSignatureStatuses result
  const char* first_block;  // its getFirstAvailableBlock result
};

class StaleReadings : public ChainReadings, public ::testing::WithParamInterface<StaleNode> {};

// The send landed; the node asked afterwards answers [null] past the send's
// bound, but its reading proves nothing: read at a slot before the landing
// (a lagging node), or by a node whose history starts after the send (one
// without history). The send stays unsure and its claim held until a fresh
// reading says it landed.
TEST_P(StaleReadings, APaidSendStaysUnsureUntilAFreshReadingSaysItLanded) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");
  landed_unanswered(token, to, "0.2");
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);

  constexpr int kStale = 40;  // a few seconds of passes
  answers("getSignatureStatuses", GetParam().statuses, kStale);
  answers("getFirstAvailableBlock", GetParam().first_block, kStale);
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  restart_with_quick_checks();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(newest_outcome(), "unknown");
  EXPECT_EQ(amount_used(), "0.2");

  ASSERT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 30s));
  EXPECT_EQ(newest_outcome(), "success") << json(newest_use());
  EXPECT_EQ(amount_used(), "0.2");
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, StaleReadings,
    ::testing::Values(StaleNode{"lagging", R"({"context":{"slot":1},"value":[null]})", "0"},
                      StaleNode{"historyless", R"({"context":{"slot":4000000000},"value":[null]})", "4000000000"}),
    [](const ::testing::TestParamInfo<StaleNode>& info) { return std::string(info.param.name); });

// A load-balanced endpoint whose status backend started from a snapshot after
// the send (its answer, at the tip, knows nothing before it) while another
// backend answers getFirstAvailableBlock 0 and lists every block: a null
// status there proves nothing, so no paid send is called never landed and no
// claim or fee is given back. A dropped send, whose blocks all came after the
// snapshot, is settled there; each send is settled as the chain holds it once
// the status backend knows the whole history.
TEST_F(ChainReadings, ANullStatusFromABackendWithoutTheSendsHistorySettlesNothing) {
  restart_with_peer_swaps(std::nullopt, 1h);  // settled only when a daemon starts
  const vorn_json::Value payer = funded_wallet("payer");
  const std::string id = payer.find("id")->as_string();
  const std::string address = payer.find("address")->as_string();
  const std::string pool_mint = vorn_wallet::test::swap_pool_mint(RpcPeer::shared());
  auto lost_transfer = [&](const std::string& token, const std::string& request_id, const std::string& amount) {
    auto r = keyed(token, Request{Request::WalletSend{request_id, "payer",
                                                      vorn_wallet::test::random_keypair().pubkey().to_base58(), amount}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_TRUE(t && !t->success && t->signature) << zere_zover::to_json(r);
    EXPECT_NE(t->error.value_or("").find("may have landed"), std::string::npos) << t->error.value_or("");
  };
  auto lost_swap = [&](const std::string& token, const std::string& request_id) {
    auto r = keyed(token, Request{Request::WalletSwap{request_id, "payer", "SOL", pool_mint, "0.1", std::nullopt,
                                                      std::string("raydium")}});
    auto* s = std::get_if<Response::SwapResult>(&r.kind);
    if (!s || s->success || !s->signature) vorn_test::stop_test("the swap's answer was not lost: " + zere_zover::to_json(r));
    EXPECT_NE(s->error.value_or("").find("may have landed"), std::string::npos) << s->error.value_or("");
    return *s->signature;
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& token)> lose_answer;  // its agent is told it may have landed
    std::string held;     // the key's amount_used while the send may still land
    std::string outcome;  // the key's use once the chain decided it
    std::string used;     // the key's amount_used then
    bool after_snapshot;  // every block it could have landed in came after the snapshot
  };
  const Case cases[] = {
      {"a keyed transfer that landed",
       [&](const std::string& token) {
         fault("getSignatureStatuses", fields({{"status", 503}}));
         lost_transfer(token, "transfer-landed", "0.1");
       },
       "0.1", "success", "0.1", false},
      {"a keyed swap that landed",
       [&](const std::string& token) {
         fault("getSignatureStatuses", fields({{"status", 503}}));
         lost_swap(token, "swap-landed");
       },
       "0.1", "success", "0.1", false},
      {"a keyed transfer the node dropped",
       [&](const std::string& token) {
         fault("sendTransaction", fields({{"drop", true}}));
         lost_transfer(token, "transfer-dropped", "0.2");
       },
       "0.2", "failed", "0", true},
      // Run later, when the wallet can pay the fees (0.05 SOL of priority
      // fee among them) but no longer the swap.
      {"a keyed swap that failed on the chain",
       [&](const std::string& token) {
         RpcPeer::shared().control(
             "swapCraft", fields({{"priority", fields({{"units", 1'000'000}, {"microLamports", 50'000'000}})}}));
         RpcPeer::shared().control("landLater", fields({{"ms", 2000}}));
         fault("getSignatureStatuses", fields({{"status", 503}}));
         const std::string signature = lost_swap(token, "swap-failed");
         RpcPeer::shared().control("swapCraft");
         RpcPeer::shared().control(
             "setAccount", fields({{"address", address}, {"owner", "11111111111111111111111111111111"},
                                   {"lamports", 60'000'000}}));
         ASSERT_TRUE(eventually([&] {
           return RpcPeer::shared().control("signatureStatus", fields({{"signature", signature}})).find("known")->as_bool();
         }));
       },
       "0.15", "failed", "0.05", false},
  };
  zere_zover::SlkGrantInput grants;
  grants.can_balance = true;
  grants.can_send = true;
  grants.can_swap = true;
  grants.max_amount_per_tx = "0.2";
  grants.total_amount = "1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string token = key_with(id, grants);
    c.lose_answer(token);
    EXPECT_EQ(newest_outcome(), "unknown");
    EXPECT_EQ(amount_used(), c.held);

    RpcPeer::shared().control("snapshotStatuses");
    RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
    RpcPeer::shared().control("clearLog");
    restart_with_peer_swaps(std::nullopt, 100ms);
    if (!c.after_snapshot) {
      // Passes enough to have settled it, had their answers proved anything.
      ASSERT_TRUE(eventually([&] { return passes() >= 3; }, 20s));
      EXPECT_EQ(newest_outcome(), "unknown") << json(newest_use());
      EXPECT_EQ(amount_used(), c.held);
      RpcPeer::shared().control("clearFaults");  // every backend with the whole history
    }
    EXPECT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 15s));
    EXPECT_EQ(newest_outcome(), c.outcome) << json(newest_use());
    EXPECT_EQ(amount_used(), c.used);
    ok_data(Action{Action::SlkRevoke{active_key_id()}});
    restart_with_peer_swaps(std::nullopt, 1h);
  }
}

// A settling pass asks the chain only what it needs: a send whose status
// settles it, one status reading beside the height; a send the chain does not
// know past its bound, the blocks it could have landed in, each with its
// transactions (the block its blockhash was read at, the listing after it,
// then every block listed up to the one at its bound). Its wallet's history
// is not read, whatever landed before it.
TEST_F(ChainReadings, ASettlingPassAsksTheChainOnlyWhatItNeeds) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string token = create_key(id, "1");
  auto lost = [&](const std::string& request_id, const std::string& amount) {
    auto r = keyed(token, Request{Request::WalletSend{request_id, "payer",
                                                      vorn_wallet::test::random_keypair().pubkey().to_base58(), amount}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_TRUE(t && !t->success && t->signature) << zere_zover::to_json(r);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    bool expire;  // the chain moves past its bound before the pass
    std::vector<std::string> calls;
    std::string outcome;
  };
  // The peer's blockhashes bind a send for 150 blocks after the one they name.
  std::vector<std::string> dropped{"getEpochInfo", "getSignatureStatuses(1)", "getBlock(signatures)", "getBlocks"};
  dropped.insert(dropped.end(), 150, "getBlock(signatures)");
  const Case cases[] = {
      {"dropped, none of its wallet's sends known landed when it was kept",
       [&] {
         fault("sendTransaction", fields({{"drop", true}}));
         lost("dropped-first", "0.2");
       },
       true, dropped, "failed"},
      {"landed, its answer lost",
       [&] {
         fault("getSignatureStatuses", fields({{"drop", true}}));
         lost("landed", "0.1");
       },
       false, {"getEpochInfo", "getSignatureStatuses(1)"}, "success"},
      {"dropped after a send of its wallet was known landed",
       [&] {
         fault("sendTransaction", fields({{"drop", true}}));
         lost("dropped-after", "0.3");
       },
       true, dropped, "failed"},
      // Last: the snapshot stays until the test ends.
      {"dropped, its kept witness unknown to a status backend restarted from a snapshot, a deposit since",
       [&] {
         RpcPeer::shared().control("snapshotStatuses");
         ok_data(Action{Action::WalletAirdrop{id, 0.5}});
         fault("sendTransaction", fields({{"drop", true}}));
         lost("dropped-unknown-witness", "0.2");
       },
       true, dropped, "failed"},
  };
  restart_settling_every(1h);  // one pass, when a daemon starts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_EQ(newest_outcome(), "unknown");
    if (c.expire) RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
    RpcPeer::shared().control("clearLog");
    restart_settling_every(1h);
    EXPECT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 15s));
    EXPECT_EQ(newest_outcome(), c.outcome) << json(newest_use());
    EXPECT_EQ(settling_calls(), c.calls);
  }
}

// A send the node dropped is settled on a node whose status answer does not
// know the wallet's kept witness (its status backend restarted from a
// snapshot after the wallet's last landed send) once that answer knows a
// newer transaction of the wallet before the send (a deposit since): its
// claim is given back and the same payment, or the wallet's next swap, goes.
// A send that landed before the snapshot is never called unpaid there, the
// deposit after it notwithstanding.
TEST_F(ChainReadings, ADroppedSendIsSettledWhereItsKeptWitnessIsUnknown) {
  restart_with_peer_swaps(std::nullopt, 1h);  // settled only when a daemon starts
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string pool_mint = vorn_wallet::test::swap_pool_mint(RpcPeer::shared());
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  auto transfer = [&](const std::string& token, const std::string& request_id, const std::string& recipient,
                      const std::string& amount) {
    auto r = keyed(token, Request{Request::WalletSend{request_id, "payer", recipient, amount}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    if (!t) vorn_test::stop_test("no transfer answer: " + zere_zover::to_json(r));
    return *t;
  };
  auto swap = [&](const std::string& token, const std::string& request_id) {
    auto r = keyed(token, Request{Request::WalletSwap{request_id, "payer", "SOL", pool_mint, "0.1", std::nullopt,
                                                      std::string("raydium")}});
    auto* s = std::get_if<Response::SwapResult>(&r.kind);
    if (!s) vorn_test::stop_test("no swap answer: " + zere_zover::to_json(r));
    return *s;
  };
  auto expect_lost = [](bool success, const std::optional<std::string>& error) {
    EXPECT_FALSE(success);
    EXPECT_NE(error.value_or("").find("may have landed"), std::string::npos) << error.value_or("");
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& token)> lose;  // its agent is told it may have landed
    bool landed;                                          // it paid
    std::string held;                                     // the key's amount_used while it may still land
    std::function<void(const std::string& token)> then;   // what goes once it is settled
  };
  const Case cases[] = {
      {"a keyed transfer the node dropped",
       [&](const std::string& token) {
         fault("sendTransaction", fields({{"drop", true}}));
         auto t = transfer(token, "dropped-transfer", to, "0.2");
         expect_lost(t.success, t.error);
       },
       false, "0.3",
       [&](const std::string& token) {
         auto t = transfer(token, "same-payment", to, "0.2");
         EXPECT_TRUE(t.success) << t.error.value_or("");
         EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
       }},
      {"a keyed swap the node dropped",
       [&](const std::string& token) {
         fault("sendTransaction", fields({{"drop", true}}));
         auto s = swap(token, "dropped-swap");
         expect_lost(s.success, s.error);
       },
       false, "0.2",
       [&](const std::string& token) {
         auto r = keyed(token, Request{Request::WalletSwap{"next-swap", "payer", "SOL", pool_mint, "0.1", std::nullopt,
                                                           std::string("raydium")}});
         auto* s = std::get_if<Response::SwapResult>(&r.kind);
         EXPECT_TRUE(s && s->success) << zere_zover::to_json(r);
       }},
      {"a keyed transfer that landed, its answer lost",
       [&](const std::string& token) {
         fault("getSignatureStatuses", fields({{"status", 503}}));
         auto t = transfer(token, "landed-transfer", vorn_wallet::test::random_keypair().pubkey().to_base58(), "0.2");
         expect_lost(t.success, t.error);
       },
       true, "0.3", nullptr},
  };
  zere_zover::SlkGrantInput grants;
  grants.can_balance = true;
  grants.can_send = true;
  grants.can_swap = true;
  grants.max_amount_per_tx = "0.2";
  grants.total_amount = "1";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string token = key_with(id, grants);
    // The wallet's kept witness: a send settled landed while its agent waited.
    auto witness = transfer(token, "witness-" + std::to_string(n++),
                            vorn_wallet::test::random_keypair().pubkey().to_base58(), "0.1");
    ASSERT_TRUE(witness.success) << witness.error.value_or("");
    // The status backend restarts from a snapshot after the wallet's last
    // landed send (after the lost one, when that one landed: else its status
    // would settle it), and a deposit lands after it.
    auto snapshot_and_deposit = [&] {
      RpcPeer::shared().control("snapshotStatuses");
      ok_data(Action{Action::WalletAirdrop{id, 0.5}});
    };
    if (!c.landed) snapshot_and_deposit();
    c.lose(token);
    if (c.landed) snapshot_and_deposit();
    EXPECT_EQ(newest_outcome(), "unknown");
    EXPECT_EQ(amount_used(), c.held);

    RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
    restart_with_peer_swaps(std::nullopt, 100ms);
    if (c.landed) {
      std::this_thread::sleep_for(1500ms);  // passes enough to have settled it, had the answers proved anything
      EXPECT_EQ(newest_outcome(), "unknown") << json(newest_use());
      EXPECT_EQ(amount_used(), c.held);
      RpcPeer::shared().control("clearFaults");  // the status backend with the whole history again
      EXPECT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 15s));
      EXPECT_EQ(newest_outcome(), "success") << json(newest_use());
      EXPECT_EQ(amount_used(), c.held);
    } else {
      EXPECT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 15s));
      EXPECT_EQ(newest_outcome(), "failed") << json(newest_use());
      EXPECT_EQ(amount_used(), "0.1");
      c.then(token);
    }
    RpcPeer::shared().control("clearFaults");
    ok_data(Action{Action::SlkRevoke{active_key_id()}});
    restart_with_peer_swaps(std::nullopt, 1h);
  }
}

// A node that cannot show the blocks a dropped send could have landed in (one
// without getBlocks, one with a hole there) leaves it unsure, its claim held;
// its blocks are asked once, not on every pass, while its status is read on
// each. A node that shows them whole settles it failed.
TEST_F(ChainReadings, ANodeThatCannotShowItsBlocksIsAskedForThemOnlyAfterAPause) {
  struct Case {
    const char* what;
    std::function<void(std::uint64_t first_slot)> fault;  // from the slot the send's blockhash was read at
  };
  const Case cases[] = {
      {"without getBlocks",
       [](std::uint64_t) {
         RpcPeer::shared().control(
             "refuseMethods", fields({{"methods", vorn_json::Value::array({vorn_json::Value("getBlocks")})}}));
       }},
      {"with a hole over the send's blocks",
       [](std::uint64_t first_slot) {
         RpcPeer::shared().control("ledgerHole", fields({{"from", first_slot + 5}, {"count", 3}}));
       }},
  };
  const std::string id = funded_wallet("payer").find("id")->as_string();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
    const std::string token = create_key(id, "1");
    const std::string request_id = "dropped-" + std::to_string(n++);
    const vorn_json::Value moved = RpcPeer::shared().control("advanceBlocks", fields({{"count", 1}}));
    const auto first_slot = static_cast<std::uint64_t>(moved.find("height")->as_int());
    ASSERT_NO_FATAL_FAILURE(dropped_past_bound(token, request_id, to, "0.2"));
    c.fault(first_slot);
    RpcPeer::shared().control("clearLog");
    restart_with_quick_checks();

    constexpr std::ptrdiff_t kPasses = 6;
    ASSERT_TRUE(eventually([&] { return passes() >= kPasses || newest_outcome() != "unknown"; }, 20s));
    EXPECT_EQ(newest_outcome(), "unknown") << json(newest_use());
    EXPECT_EQ(amount_used(), "0.2");
    std::vector<std::string> calls = settling_calls();
    EXPECT_EQ(std::ranges::count(calls, std::string("getBlocks")), 1) << ::testing::PrintToString(calls);
    // The passes read whole: those before the last one begun.
    const auto last_begun = std::ranges::find(calls.rbegin(), calls.rend(), std::string("getEpochInfo"));
    if (last_begun != calls.rend()) calls.erase(std::prev(last_begun.base()), calls.end());
    EXPECT_EQ(std::ranges::count(calls, std::string("getSignatureStatuses(1)")),
              std::ranges::count(calls, std::string("getEpochInfo")))
        << ::testing::PrintToString(calls);

    RpcPeer::shared().control("clearFaults");  // the node whole again, asked once the daemon starts again
    restart_with_quick_checks();
    ASSERT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 10s));
    EXPECT_EQ(newest_outcome(), "failed") << json(newest_use());
    EXPECT_EQ(amount_used(), "0");
    EXPECT_EQ(RpcPeer::shared().balance(to), 0u);
    ok_data(Action{Action::SlkRevoke{active_key_id()}});
  }
}

// A send the node dropped is settled failed past its bound on any node that
// shows its blocks whole, whatever its wallet's history: its status history
// starting after the wallet's only earlier transaction (its funding), an
// endpoint that refuses to list an address's history, a payer with thousands
// of transactions after the send. Its claim is given back and the same
// payment then goes.
TEST_F(ChainReadings, ADroppedSendIsSettledOnANodeThatShowsItsBlocksWhole) {
  struct Case {
    const char* what;
    std::function<void(const std::string& address)> before;  // before the send
    std::function<void(const std::string& address)> after;   // once it was dropped
  };
  const Case cases[] = {
      {"a status history that starts after the funding",
       [](const std::string&) { RpcPeer::shared().control("snapshotStatuses"); }, [](const std::string&) {}},
      {"an endpoint that refuses getSignaturesForAddress", [](const std::string&) {},
       [](const std::string&) {
         const vorn_json::Value refused = vorn_json::Value::array({vorn_json::Value("getSignaturesForAddress")});
         RpcPeer::shared().control("refuseMethods", fields({{"methods", refused}}));
       }},
      {"a payer with 6,000 later transactions", [](const std::string&) {},
       [](const std::string& address) {
         RpcPeer::shared().control("deposits", fields({{"address", address}, {"count", 6000}}));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string case_id = std::to_string(n++);
    const vorn_json::Value payer = funded_wallet("payer");
    const std::string id = payer.find("id")->as_string();
    const std::string address = payer.find("address")->as_string();
    const std::string token = create_key(id, "1");
    const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
    // Each case judged whole, whatever the one before showed.
    [&] {
      c.before(address);
      ASSERT_NO_FATAL_FAILURE(dropped_past_bound(token, "dropped-" + case_id, to, "0.2"));
      c.after(address);
      EXPECT_EQ(amount_used(), "0.2");
      restart_with_quick_checks();
      ASSERT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 20s)) << json(newest_use());
      EXPECT_EQ(newest_outcome(), "failed") << json(newest_use());
      EXPECT_EQ(amount_used(), "0");
      auto again = keyed(token, Request{Request::WalletSend{"again-" + case_id, "payer", to, "0.2"}});
      auto* t = std::get_if<Response::TransactionResult>(&again.kind);
      ASSERT_TRUE(t) << zere_zover::to_json(again);
      EXPECT_TRUE(t->success) << t->error.value_or("");
      EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
    }();
    RpcPeer::shared().control("clearFaults");
    ok_data(Action{Action::SlkRevoke{active_key_id()}});
    delete_wallet_as_shown(id);
  }
}

// A send that landed in slots over which the node's ledger has a hole (it fell
// behind and caught up from a later snapshot: no blocks, null statuses, no
// listing there) is never called unpaid by it, though an earlier send of its
// wallet it knows landed before: past its bound it stays unsure, its claim
// held, and the same payment is refused naming it. Without the hole it
// settles landed.
class LedgerHole : public ChainReadings, public ::testing::WithParamInterface<bool> {};

TEST_P(LedgerHole, ASendThatLandedInAHoleOfTheNodesLedgerIsNeverCalledUnpaid) {
  const bool hole = GetParam();
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string token = create_key(id, "1");
  const std::string r = vorn_wallet::test::random_keypair().pubkey().to_base58();
  auto t1 = keyed(token, Request{Request::WalletSend{"t1", "payer",
                                                     vorn_wallet::test::random_keypair().pubkey().to_base58(), "0.1"}});
  auto* first = std::get_if<Response::TransactionResult>(&t1.kind);
  ASSERT_TRUE(first && first->success) << zere_zover::to_json(t1);
  ASSERT_NO_FATAL_FAILURE(landed_unanswered(token, r, "0.2"));
  const std::string t2 = newest_signature();
  const vorn_json::Value landed = RpcPeer::shared().control("signatureStatus", fields({{"signature", t2}}));
  ASSERT_TRUE(landed.find("known")->as_bool());
  if (hole) RpcPeer::shared().control("ledgerHole", fields({{"from", landed.find("slot")->as_int()}, {"count", 3}}));
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 350}}));  // 200 blocks past its bound
  RpcPeer::shared().control("clearLog");
  restart_with_quick_checks();

  if (!hole) {
    ASSERT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 20s));
    EXPECT_EQ(newest_outcome(), "success") << json(newest_use());
    EXPECT_EQ(amount_used(), "0.3");
    return;
  }
  ASSERT_TRUE(eventually([&] { return passes() >= 3 || newest_outcome() != "unknown"; }, 20s));
  EXPECT_EQ(newest_outcome(), "unknown") << json(newest_use());
  EXPECT_EQ(amount_used(), "0.3");
  expect_repeat_held(token, "t2-again", r, "0.2", t2);
  EXPECT_EQ(amount_used(), "0.3");
  EXPECT_EQ(RpcPeer::shared().balance(r), 200'000'000u);
}

INSTANTIATE_TEST_SUITE_P(Nodes, LedgerHole, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithTheHole" : "Whole");
                         });

// A status at a level the reader does not know, or below the commitment, is
// no landing; an error read there is no failure either.
TEST_F(ChainReadings, AStatusBelowTheCommitmentSettlesNothing) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");
  landed_unanswered(token, to, "0.2");
  constexpr int kEach = 15;
  for (const char* status :
       {R"({"context":{"slot":4000000000},"value":[{"slot":5,"confirmations":0,"err":null,"confirmationStatus":"optimistic"}]})",
        R"({"context":{"slot":4000000000},"value":[{"slot":5,"confirmations":0,"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"processed"}]})"})
    answers("getSignatureStatuses", status, kEach);
  restart_with_quick_checks();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(newest_outcome(), "unknown");
  EXPECT_EQ(amount_used(), "0.2");
  ASSERT_TRUE(eventually([&] { return newest_outcome() != "unknown"; }, 30s));
  EXPECT_EQ(newest_outcome(), "success") << json(newest_use());
}

// A key's use whose send is on its way (its claim open: kept, handed to the
// node, not yet answered) may have landed: read back it says so with the
// send's signature, never failed; then it reads as the chain ended it.
TEST_F(ChainReadings, AKeysUseWhoseSendIsOnItsWayReadsMayHaveLandedWithItsSignature) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");
  fault("sendTransaction", fields({{"delayMs", 3000}}));
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(send_line(token, "on-its-way", "payer", to, "0.2"));
  // The newest use once it names a transaction (it is recorded before signing).
  auto named = [&]() -> std::optional<vorn_json::Value> {
    const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    if (!uses.is_array() || uses.items().empty() || !uses.items()[0].find("tx_id")->is_string()) return std::nullopt;
    return uses.items()[0];
  };
  std::optional<vorn_json::Value> seen;
  ASSERT_TRUE(eventually([&] { return (seen = named()).has_value(); }, 10s));
  const vorn_json::Value on_its_way = *seen;
  EXPECT_EQ(on_its_way.find("outcome")->as_string(), "unknown") << json(on_its_way);
  EXPECT_FALSE(on_its_way.find("success")->as_bool());
  const std::string signature = on_its_way.find("tx_id")->as_string();
  const vorn_json::Value* error = on_its_way.find("error");
  EXPECT_EQ(vorn_core::may_have_landed_signature(error->is_string() ? error->as_string() : ""), signature)
      << json(on_its_way);
  EXPECT_EQ(amount_used(), "0.2");

  auto answer = agent.read_response(30s);
  ASSERT_TRUE(answer);
  auto* sent = std::get_if<Response::TransactionResult>(&answer->kind);
  ASSERT_TRUE(sent && sent->success) << zere_zover::to_json(*answer);
  EXPECT_EQ(sent->signature, signature);
  EXPECT_EQ(newest_outcome(), "success") << json(newest_use());
  EXPECT_EQ(newest_use().find("tx_id")->as_string(), signature);
}

// A node that refuses a reading one send needs (one without getBlocks: a send
// the chain does not know past its bound needs its blocks shown whole) holds
// that send alone: the send beside it whose status says it landed is settled,
// its use closed; the other stays unsure, its claim held, until a node gives
// the reading.
TEST_F(ChainReadings, ASendTheNodeCannotDecideHoldsOnlyItself) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");
  landed_unanswered(token, to, "0.2");
  const std::string landed = newest_use().find("tx_id")->as_string();
  fault("sendTransaction", fields({{"drop", true}}));
  auto dropped = keyed(token, Request{Request::WalletSend{"dropped", "payer", to, "0.3"}});
  auto* unsure = std::get_if<Response::TransactionResult>(&dropped.kind);
  ASSERT_TRUE(unsure && !unsure->success && unsure->signature) << zere_zover::to_json(dropped);
  EXPECT_EQ(amount_used(), "0.5");

  RpcPeer::shared().control("refuseMethods",
                            fields({{"methods", vorn_json::Value::array({vorn_json::Value("getBlocks")})}}));
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  restart_with_quick_checks();

  ASSERT_TRUE(eventually([&] { return outcome_of(landed) == "success"; }, 10s)) << outcome_of(landed);
  std::this_thread::sleep_for(1s);  // passes enough to have settled the other, had it been decidable
  EXPECT_EQ(outcome_of(*unsure->signature), "unknown");
  EXPECT_EQ(amount_used(), "0.5");

  RpcPeer::shared().control("clearFaults");
  restart_with_quick_checks();  // the node's blocks are asked again after a pause, or by a daemon started again
  ASSERT_TRUE(eventually([&] { return outcome_of(*unsure->signature) == "failed"; }, 10s))
      << outcome_of(*unsure->signature);
  EXPECT_EQ(amount_used(), "0.2");
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
}

// A wallet deleted while its keyed send may still land: the send is settled
// all the same, at the endpoint it went through, and its claim given back.
TEST_F(ChainReadings, ADeletedWalletsSendIsSettled) {
  restart_with_quick_checks();
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");
  fault("sendTransaction", fields({{"drop", true}}));
  auto dropped = keyed(token, Request{Request::WalletSend{"dropped", "payer", to, "0.2"}});
  auto* unsure = std::get_if<Response::TransactionResult>(&dropped.kind);
  ASSERT_TRUE(unsure && !unsure->success && unsure->signature) << zere_zover::to_json(dropped);
  EXPECT_EQ(amount_used(), "0.2");
  delete_wallet_as_shown(id);
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  ASSERT_TRUE(eventually([&] { return newest_outcome() == "failed"; }, 30s)) << json(newest_use());
  EXPECT_EQ(amount_used(), "0");
  EXPECT_EQ(RpcPeer::shared().balance(to), 0u);
}

// A keyed request that ran at once was never on screen: settling its send
// tells no interface that a request was resolved; a parked one it tells.
TEST_F(ChainReadings, OnlyARequestTheHumanSawIsToldResolved) {
  restart_with_quick_checks();
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");
  fault("sendTransaction", fields({{"drop", true}}));
  auto dropped = keyed(token, Request{Request::WalletSend{"keyed-dropped", "payer", to, "0.2"}});
  ASSERT_TRUE(std::holds_alternative<Response::TransactionResult>(dropped.kind)) << zere_zover::to_json(dropped);

  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(Request{Request::WalletSend{"parked-dropped", "payer", to, "0.3"}}));
  ASSERT_TRUE(eventually([&] { return json(ok_data(Action{Action::ListRequests{}})).find("\"Pending\"") != std::string::npos; }));
  fault("sendTransaction", fields({{"drop", true}}));
  ok_data(Action{Action::ApproveRequest{"parked-dropped"}});

  auto events = watch_events();
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  std::vector<std::string> resolved;
  std::optional<std::string> line;
  while ((line = events->read_line(5s))) {
    if (line->find("request_resolved") == std::string::npos && line->find("RequestResolved") == std::string::npos)
      continue;
    resolved.push_back(*line);
    if (line->find("\"parked-dropped\"") != std::string::npos) break;
  }
  ASSERT_FALSE(resolved.empty());
  EXPECT_NE(resolved.back().find("\"parked-dropped\""), std::string::npos) << resolved.back();
  // The keyed one settled in the same pass or before, unannounced.
  EXPECT_TRUE(eventually([&] { return newest_outcome() == "failed"; }, 10s)) << json(newest_use());
  for (const std::string& l : resolved) EXPECT_EQ(l.find("keyed-dropped"), std::string::npos) << l;
}

}  // namespace
}  // namespace dadur::test
