// Reading the chain for what became of transactions: statuses in batches with
// the slot they were read at, counted only at the client's commitment, and the
// block height with the slot it was reached at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.hpp"
#include "rpc_peer.hpp"
#include "wallet/rpc.hpp"

namespace vorn_wallet {
namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;
using Level = SolanaRpc::SignatureStatus::Level;

class ChainReading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer().ok()) << "rpc_server.js did not start";
    peer().control("clearFaults");
    peer().control("clearLog");
  }
  void TearDown() override { peer().control("clearFaults"); }
  static RpcPeer& peer() { return RpcPeer::shared(); }

  static SolanaRpc client() {
    RpcTuning tuning;
    tuning.confirm_poll = std::chrono::milliseconds(5);
    tuning.sleep = [](std::chrono::milliseconds) {};
    return SolanaRpc(peer().rpc_url(), "localnet", Commitment::Confirmed, tuning);
  }

  // The next call of `method` is answered with `result`.
  static void answer(const std::string& method, const std::string& result) {
    auto body = vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}");
    ASSERT_TRUE(body) << result;
    Value f = fields({{"method", method}, {"status", 200}});
    f.set("body", *body);
    peer().control("faults", fields({{"route", "rpc"}, {"faults", Value::array({std::move(f)})}}));
  }

  // The params of every call of `method` the peer saw since the last clearLog.
  static std::vector<Value> params_of(const std::string& method) {
    std::vector<Value> out;
    Value log = peer().control("log");
    for (const auto& e : log.find("log")->items())
      if (const Value* m = e.find("rpcMethod"); m && m->is_string() && m->as_string() == method)
        out.push_back(*e.find("params"));
    return out;
  }
};

TEST_F(ChainReading, StatusesCountOnlyWhatReachedTheCommitment) {
  struct Case {
    const char* entry;
    Level level;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"null", Level::Unknown, ""},
      {R"({"slot":5,"err":null,"confirmationStatus":"processed"})", Level::Processed, ""},
      // A level this client does not know is not "confirmed".
      {R"({"slot":5,"err":null,"confirmationStatus":"optimistic"})", Level::Processed, ""},
      {R"({"slot":5,"err":null,"confirmationStatus":null})", Level::Processed, ""},
      {R"({"slot":5,"err":null,"confirmationStatus":"confirmed"})", Level::Confirmed, ""},
      {R"({"slot":5,"err":null,"confirmationStatus":"finalized"})", Level::Confirmed, ""},
      // A failure seen below the commitment may be on a fork that is dropped.
      {R"({"slot":5,"err":{"InstructionError":[2,{"Custom":1}]},"confirmationStatus":"processed"})", Level::Processed,
       ""},
      {R"({"slot":5,"err":{"InstructionError":[2,{"Custom":1}]},"confirmationStatus":"confirmed"})", Level::Failed,
       "Error processing Instruction 2: custom program error: 0x1"},
  };
  std::string entries;
  std::vector<std::string> signatures;
  for (const Case& c : cases) {
    entries += (entries.empty() ? "" : ",") + std::string(c.entry);
    signatures.push_back(std::string(87, static_cast<char>('A' + signatures.size())));
  }
  answer("getSignatureStatuses", R"({"context":{"slot":77},"value":[)" + entries + "]}");
  auto read = client().signature_statuses(signatures);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->context_slot, 77u);
  ASSERT_EQ(read->statuses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].entry);
    EXPECT_EQ(read->statuses[i].level, cases[i].level);
    EXPECT_EQ(read->statuses[i].error, cases[i].error);
  }
  // One call for them all, with the history searched.
  const auto asked = params_of("getSignatureStatuses");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].items()[0].items().size(), cases.size());
  EXPECT_TRUE(asked[0].items()[1].find("searchTransactionHistory")->as_bool());
}

TEST_F(ChainReading, AReadingThatCannotSayHowFreshItIsIsNoReading) {
  const std::vector<std::string> one = {std::string(87, 'A')};
  for (const char* reply : {R"({"value":[null]})", R"({"context":{},"value":[null]})",
                            R"({"context":{"slot":9},"value":[]})", R"([null])"}) {
    SCOPED_TRACE(reply);
    answer("getSignatureStatuses", reply);
    EXPECT_FALSE(client().signature_statuses(one));
  }
  // More than one call takes is refused before asking.
  peer().control("clearLog");
  const std::vector<std::string> many(SolanaRpc::kMaxStatusBatch + 1, std::string(87, 'A'));
  EXPECT_FALSE(client().signature_statuses(many));
  EXPECT_TRUE(params_of("getSignatureStatuses").empty());
}

TEST_F(ChainReading, TheHeightComesWithTheSlotItWasReachedAt) {
  answer("getEpochInfo",
         R"({"absoluteSlot":1200,"blockHeight":1000,"epoch":2,"slotIndex":5,"slotsInEpoch":432000,"transactionCount":null})");
  auto height = client().block_height_at_slot();
  ASSERT_TRUE(height) << height.error();
  EXPECT_EQ(height->height, 1000u);
  EXPECT_EQ(height->slot, 1200u);
  const auto asked = params_of("getEpochInfo");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].items()[0].find("commitment")->as_string(), "confirmed");
}

// A status says the slot its transaction landed at when the node says it.
TEST_F(ChainReading, StatusesSayTheSlotTheyLandedAt) {
  answer("getSignatureStatuses",
         R"({"context":{"slot":77},"value":[null,{"slot":5,"err":null,"confirmationStatus":"finalized"},)"
         R"({"err":null,"confirmationStatus":"finalized"}]})");
  const std::vector<std::string> three = {std::string(87, 'A'), std::string(87, 'B'), std::string(87, 'C')};
  auto read = client().signature_statuses(three);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->statuses[0].slot, std::nullopt);
  EXPECT_EQ(read->statuses[1].slot, 5u);
  EXPECT_EQ(read->statuses[2].slot, std::nullopt);
}

// A node's blocks are read as it shows them: those it lacks are left out of
// its listing and have no height; a listing out of order or outside the slots
// asked, or a block without its height, is no reading; a range wider than a
// node lists at once is not asked.
TEST_F(ChainReading, ABlockListingAndABlocksHeightAreReadAsTheNodeShowsThem) {
  SolanaRpc rpc = client();
  const Value moved = peer().control("advanceBlocks", fields({{"count", 10}}));
  const auto now = static_cast<std::uint64_t>(moved.find("height")->as_int());
  peer().control("ledgerHole", fields({{"from", now - 6}, {"count", 2}}));
  auto listed = rpc.blocks(now - 9, now - 3);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, (std::vector<std::uint64_t>{now - 9, now - 8, now - 7, now - 4, now - 3}));
  auto block = rpc.block_at(now - 4, true);
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->height, now - 4);
  EXPECT_EQ(block->signatures.size(), 1u);  // its vote
  EXPECT_FALSE(rpc.block_at(now - 6, false));
  const auto asked = params_of("getBlock");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].items()[1].find("transactionDetails")->as_string(), "signatures");
  EXPECT_EQ(asked[1].items()[1].find("transactionDetails")->as_string(), "none");

  for (const char* reply : {"[5,4]", "[1]", R"(["x"])", "{}"}) {
    SCOPED_TRACE(reply);
    answer("getBlocks", reply);
    EXPECT_FALSE(rpc.blocks(4, 9));
  }
  answer("getBlock", R"({"blockhash":"x","parentSlot":3})");
  EXPECT_FALSE(rpc.block_at(4, false));
  peer().control("clearLog");
  EXPECT_FALSE(rpc.blocks(1, SolanaRpc::kMaxBlocksSpan + 1));
  EXPECT_TRUE(params_of("getBlocks").empty());
}

// A swap's transaction is answered once it reached the commitment: failed on
// the chain it is a failure that landed; never seen, its landing is unknown.
TEST_F(ChainReading, ASentTransactionIsWaitedForAtTheCommitment) {
  const Keypair payer = test::random_keypair();
  peer().control("airdrop", fields({{"address", payer.pubkey().to_base58()}, {"lamports", 1'000'000'000}}));
  SolanaRpc rpc = client();
  auto signed_send = rpc.sign_lamports(payer, test::random_keypair().pubkey().to_base58(), 1'000'000);
  ASSERT_TRUE(signed_send) << signed_send.error().to_string();
  EXPECT_TRUE(signed_send->read_at_slot.has_value());
  SignedSend swap = *signed_send;
  swap.versioned = true;
  answer("getSignatureStatuses", R"({"context":{"slot":9},"value":[null]})");
  answer("getSignatureStatuses",
         R"({"context":{"slot":9},"value":[{"slot":9,"err":{"InstructionError":[2,{"Custom":1}]},"confirmationStatus":"processed"}]})");
  answer("getSignatureStatuses",
         R"({"context":{"slot":9},"value":[{"slot":9,"err":{"InstructionError":[2,{"Custom":1}]},"confirmationStatus":"confirmed"}]})");
  auto sent = rpc.send_signed(swap);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().delivery, WalletError::Delivery::Landed);
  EXPECT_EQ(sent.error().signature, swap.signature);
  EXPECT_EQ(sent.error().to_string(),
            "RPC error: Swap transaction failed: Error processing Instruction 2: custom program error: 0x1");
  EXPECT_EQ(params_of("getSignatureStatuses").size(), 3u);
}

}  // namespace
}  // namespace vorn_wallet
