// A send is called never landed only from the blocks themselves: an endpoint
// may answer statuses from a backend that missed the send's blocks (down a
// few slots, restarted from a later snapshot) while its blocks come from a
// whole ledger. A send that landed there is never settled failed, its claim
// kept and its repeat held; a send the node dropped is settled failed there,
// and every block is read once in a pass, whatever number of sends share it.
#include <algorithm>
#include <iostream>
#include <set>

#include "chain_readings_fixture.hpp"

namespace dadur::test {
namespace {

class BlocksProof : public ChainReadings {};

// An endpoint whose statuses come from a backend with a hole over some slots
// while its blocks come from a whole ledger.
struct StatusBackend {
  const char* name;
  std::vector<const char*> hole_methods;  // the methods that backend answers
  int slots_per_block;                    // above 1, the chain's slots run ahead of its heights
};

class StatusHole : public BlocksProof, public ::testing::WithParamInterface<StatusBackend> {};

TEST_P(StatusHole, ASendThatLandedInTheStatusBackendsHoleIsNeverSettledFailed) {
  const StatusBackend& backend = GetParam();
  RpcPeer::shared().control("skipSlots", fields({{"slotsPerBlock", backend.slots_per_block}}));
  restart_settling_every(1h);  // settled only when a daemon starts
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string token = create_key(id, "1");
  auto t1 = keyed(token, Request{Request::WalletSend{"t1", "payer",
                                                     vorn_wallet::test::random_keypair().pubkey().to_base58(), "0.1"}});
  auto* first = std::get_if<Response::TransactionResult>(&t1.kind);
  ASSERT_TRUE(first && first->success) << zere_zover::to_json(t1);

  // T2: taken by the node, its answer lost, landed 5 blocks after its blockhash.
  const std::string r = vorn_wallet::test::random_keypair().pubkey().to_base58();
  RpcPeer::shared().control("landLater", fields({{"held", true}}));
  fault("getSignatureStatuses", fields({{"drop", true}}));
  auto sent = keyed(token, Request{Request::WalletSend{"t2", "payer", r, "0.2"}});
  auto* unsure = std::get_if<Response::TransactionResult>(&sent.kind);
  ASSERT_TRUE(unsure && !unsure->success && unsure->signature) << zere_zover::to_json(sent);
  const std::string t2 = *unsure->signature;
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 4}, {"keepBlockhash", true}}));
  ASSERT_EQ(RpcPeer::shared().control("landHeld").find("landed")->as_int(), 1);
  const vorn_json::Value landed = RpcPeer::shared().control("signatureStatus", fields({{"signature", t2}}));
  ASSERT_TRUE(landed.find("known")->as_bool());
  ASSERT_TRUE(landed.find("err")->is_null()) << json(landed);
  EXPECT_EQ(RpcPeer::shared().balance(r), 200'000'000u);
  std::vector<vorn_json::Value> methods;
  for (const char* m : backend.hole_methods) methods.emplace_back(m);
  RpcPeer::shared().control("ledgerHole", fields({{"from", landed.find("slot")->as_int()},
                                                  {"count", 3},
                                                  {"methods", vorn_json::Value::array(std::move(methods))}}));

  // A send the node dropped, on the same endpoint; then the chain far past both bounds.
  const std::string d = vorn_wallet::test::random_keypair().pubkey().to_base58();
  ASSERT_NO_FATAL_FAILURE(dropped_past_bound(token, "dropped", d, "0.3"));
  const std::string dropped = newest_signature();
  EXPECT_EQ(amount_used(), "0.6");
  RpcPeer::shared().control("clearLog");
  restart_with_quick_checks();

  EXPECT_TRUE(eventually([&] { return outcome_of(dropped) != "unknown"; }, 30s)) << outcome_of(dropped);
  ASSERT_TRUE(eventually([&] { return passes() >= 3; }, 20s));  // passes enough to have settled T2, had it been
  EXPECT_NE(outcome_of(t2), "failed");
  EXPECT_EQ(outcome_of(dropped), "failed");
  EXPECT_EQ(amount_used(), "0.3");
  expect_repeat_held(token, "t2-again", r, "0.2", t2);
  EXPECT_EQ(RpcPeer::shared().balance(r), 200'000'000u);
  EXPECT_EQ(amount_used(), "0.3");

  // The dropped payment's claim went back: the same payment goes.
  auto again = keyed(token, Request{Request::WalletSend{"dropped-again", "payer", d, "0.3"}});
  auto* paid = std::get_if<Response::TransactionResult>(&again.kind);
  ASSERT_TRUE(paid) << zere_zover::to_json(again);
  EXPECT_TRUE(paid->success) << paid->error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(d), 300'000'000u);
  EXPECT_EQ(amount_used(), "0.6");
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, StatusHole,
    ::testing::Values(
        StatusBackend{"StatusMethodsFromASnapshotBackend", {"getSignatureStatuses", "getSignaturesForAddress"}, 1},
        StatusBackend{"AHoleInTheStatusesOnly", {"getSignatureStatuses"}, 1},
        StatusBackend{"SlotsAheadOfHeights", {"getSignatureStatuses", "getSignaturesForAddress"}, 2}),
    [](const ::testing::TestParamInfo<StatusBackend>& info) { return std::string(info.param.name); });

// What the peer answered for the settler's methods since the tally was cleared.
struct Spent {
  std::int64_t calls = 0;
  std::int64_t bytes = 0;
};
Spent settling_spent() {
  Spent spent;
  const vorn_json::Value served = RpcPeer::shared().control("served", fields({{"clear", true}}));
  for (const char* m : {"getEpochInfo", "getSignatureStatuses", "getBlocks", "getBlock"}) {
    const vorn_json::Value* tally = served.find("methods")->find(m);
    if (!tally) continue;
    spent.calls += tally->find("calls")->as_int();
    spent.bytes += tally->find("bytes")->as_int();
  }
  return spent;
}

// The slots of the getBlock calls the peer logged since its log was cleared.
std::vector<std::int64_t> blocks_read() {
  std::vector<std::int64_t> slots;
  const vorn_json::Value log = RpcPeer::shared().control("log");
  for (const auto& e : log.find("log")->items())
    if (const vorn_json::Value* m = e.find("rpcMethod"); m && m->is_string() && m->as_string() == "getBlock")
      slots.push_back(e.find("params")->items()[0].as_int());
  return slots;
}

// Dropped sends kept a couple of blocks apart (their ranges overlapping) are
// all settled failed in one pass, each block they could have landed in read
// once; what that pass cost is written out.
TEST_F(BlocksProof, DroppedSendsAreProvedFromTheirBlocksEachReadOnce) {
  restart_settling_every(1h);  // one pass, when a daemon starts
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string token = create_key(id, "1");
  for (int count : {1, 25}) {
    SCOPED_TRACE(std::to_string(count) + " dropped sends");
    std::vector<std::string> dropped;
    for (int i = 0; i < count; ++i) {
      fault("sendTransaction", fields({{"drop", true}}));
      auto r = keyed(token, Request{Request::WalletSend{"dropped-" + std::to_string(count) + "-" + std::to_string(i),
                                                        "payer",
                                                        vorn_wallet::test::random_keypair().pubkey().to_base58(),
                                                        "0.01"}});
      auto* t = std::get_if<Response::TransactionResult>(&r.kind);
      ASSERT_TRUE(t && !t->success && t->signature) << zere_zover::to_json(r);
      dropped.push_back(*t->signature);
      RpcPeer::shared().control("advanceBlocks", fields({{"count", 2}}));
    }
    RpcPeer::shared().control("advanceBlocks", fields({{"count", 400}}));
    RpcPeer::shared().control("clearLog");
    settling_spent();
    restart_settling_every(1h);
    ASSERT_TRUE(eventually(
        [&] { return std::ranges::all_of(dropped, [&](const std::string& s) { return outcome_of(s) == "failed"; }); },
        60s));
    EXPECT_EQ(amount_used(), "0");
    EXPECT_EQ(passes(), 1);
    const Spent spent = settling_spent();
    std::cout << "[ settling ] " << count << " dropped send(s) proved never landed in one pass: " << spent.calls
              << " RPC calls, " << spent.bytes << " response bytes\n";
    const std::vector<std::int64_t> read = blocks_read();
    const std::set<std::int64_t> distinct(read.begin(), read.end());
    EXPECT_EQ(distinct.size(), read.size()) << ::testing::PrintToString(read);
  }
}

}  // namespace
}  // namespace dadur::test
