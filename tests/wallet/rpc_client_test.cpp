// SolanaRpc against the litesvm peer: SOL operations, the retry policy and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <vector>

#include "codec/bytes.hpp"
#include "json/parse.hpp"
#include "rpc_peer.hpp"
#include "wallet/rpc.hpp"
#include "wallet/solana_instructions.hpp"

namespace vorn_wallet {
namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;

// Each test uses the one shared peer and clears its faults and request log first. sleeps_ collects
// the retry pauses from every client the test builds.
class RpcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer().ok()) << "rpc_server.js did not start";
    peer().control("clearFaults");
    peer().control("clearLog");
  }
  static RpcPeer& peer() { return RpcPeer::shared(); }

  // A client whose retry sleeps are recorded instead of slept.
  SolanaRpc client(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    RpcTuning tuning;
    tuning.http.total_timeout = timeout;
    tuning.http.connect_timeout = timeout;
    tuning.confirm_poll = std::chrono::milliseconds(20);
    tuning.sleep = [this](std::chrono::milliseconds d) {
      std::lock_guard lock(mu_);
      sleeps_.push_back(d.count());
    };
    return SolanaRpc(peer().rpc_url(), "localnet", Commitment::Confirmed, tuning);
  }

  // The JSON-RPC methods the peer saw since the last clearLog, in order.
  std::vector<std::string> rpc_methods() {
    std::vector<std::string> out;
    Value log = peer().control("log");
    for (const auto& e : log.find("log")->items()) {
      if (const Value* m = e.find("rpcMethod"); m && m->is_string()) out.push_back(m->as_string());
    }
    return out;
  }

  // Each call queues one more fault on the rpc route. As the retry tests show, queued faults are
  // used up one per request, in order, so two 503 faults fail exactly two requests.
  void fault(Value f) {
    peer().control("faults", fields({{"route", "rpc"}, {"faults", Value::array({std::move(f)})}}));
  }

  // Guards sleeps_ against appends from the sleep callback.
  std::mutex mu_;
  std::vector<long> sleeps_;
};

// Worked numbers: alice gets 2×10^9 and sends 5×10^8, leaving 2×10^9 − 5×10^8 − fee. The maximum
// sendable is balance − 890,880 (rent minimum) − fee. Sending it leaves alice with exactly
// 890,880.
TEST_F(RpcClientTest, AirdropTransferAndMaxSendableLand) {
  SolanaRpc rpc = client();
  Keypair alice = test::random_keypair();
  Keypair bob = test::random_keypair();
  const std::string a = alice.pubkey().to_base58();
  const std::string b = bob.pubkey().to_base58();

  auto sig = rpc.request_airdrop(a, 2'000'000'000);
  ASSERT_TRUE(sig) << sig.error().to_string();
  EXPECT_TRUE(parse_signature(*sig));
  EXPECT_EQ(rpc.get_balance(a).value(), 2'000'000'000u);

  auto sent = rpc.send_lamports(alice, b, 500'000'000);
  ASSERT_TRUE(sent) << sent.error().to_string();
  EXPECT_EQ(peer().balance(b), 500'000'000u);
  EXPECT_EQ(peer().balance(a), 2'000'000'000u - 500'000'000u - kTransferFeeLamports);

  // Everything but the rent reserve and the fee goes out, and the transfer lands.
  auto max = rpc.calculate_max_sendable(a);
  ASSERT_TRUE(max) << max.error().to_string();
  EXPECT_EQ(max->rent_minimum, 890'880u);
  EXPECT_EQ(max->fee, kTransferFeeLamports);
  EXPECT_EQ(max->max_sendable, peer().balance(a) - 890'880u - kTransferFeeLamports);
  ASSERT_TRUE(rpc.send_lamports(alice, b, max->max_sendable));
  EXPECT_EQ(peer().balance(a), 890'880u);

  // Below the reserve nothing is sendable, but the minimum and the fee are still told.
  Keypair poor = test::random_keypair();
  // 891,000 is 120 lamports above the reserve, which is less than the 5,000 fee, so max_sendable
  // is 0.
  ASSERT_TRUE(rpc.request_airdrop(poor.pubkey().to_base58(), 891'000));
  EXPECT_EQ(rpc.calculate_max_sendable(poor.pubkey().to_base58()).value(), (MaxSendable{0, 890'880, 5'000}));
}

TEST_F(RpcClientTest, RetriesUnavailableTwiceThenSucceeds) {
  SolanaRpc rpc = client();
  Keypair k = test::random_keypair();
  // Two 503 faults fail the first two getBalance calls, and the third succeeds after pauses of 100
  // and 200 ms.
  fault(fields({{"status", 503}}));
  fault(fields({{"status", 503}}));
  auto balance = rpc.get_balance(k.pubkey().to_base58());
  ASSERT_TRUE(balance) << balance.error().to_string();
  EXPECT_EQ(*balance, 0u);
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"getBalance", "getBalance", "getBalance"}));
  EXPECT_EQ(sleeps_, (std::vector<long>{100, 200}));
}

TEST_F(RpcClientTest, GivesUpAfterThreeAttemptsAndShowsTheLastError) {
  SolanaRpc rpc = client();
  // Three 429 faults use up all three attempts. The error reports the last reply under the "Failed
  // to get rent exemption" stage.
  for (int i = 0; i < 3; ++i) fault(fields({{"status", 429}}));
  auto rent = rpc.get_rent_exemption_minimum(0);
  ASSERT_FALSE(rent);
  EXPECT_EQ(rent.error().to_string(), "RPC error: Failed to get rent exemption: HTTP status 429 Too Many Requests");
  EXPECT_EQ(rpc_methods().size(), 3u);
  EXPECT_EQ(sleeps_, (std::vector<long>{100, 200}));

  // get_balance carries the prefix twice in its display form.
  for (int i = 0; i < 3; ++i) fault(fields({{"status", 502}}));
  EXPECT_EQ(rpc.get_balance(test::random_keypair().pubkey().to_base58()).error().to_string(),
            "RPC error: RPC error: HTTP status 502 Bad Gateway");
}

// A 400 is not retryable, so there is exactly one request and no pause.
TEST_F(RpcClientTest, ABadRequestIsNotRetried) {
  SolanaRpc rpc = client();
  fault(fields({{"status", 400}}));
  auto balance = rpc.get_balance(test::random_keypair().pubkey().to_base58());
  ASSERT_FALSE(balance);
  EXPECT_EQ(balance.error().text, "RPC error: HTTP status 400 Bad Request");
  EXPECT_EQ(rpc_methods().size(), 1u);
  EXPECT_TRUE(sleeps_.empty());
}

TEST_F(RpcClientTest, DroppedConnectionsAreRetried) {
  SolanaRpc rpc = client();
  // A dropped connection is retried like a retryable status: two drops, then success on the third
  // request.
  fault(fields({{"drop", true}}));
  fault(fields({{"drop", true}}));
  auto balance = rpc.get_balance(test::random_keypair().pubkey().to_base58());
  ASSERT_TRUE(balance) << balance.error().to_string();
  EXPECT_EQ(rpc_methods().size(), 3u);
}

TEST_F(RpcClientTest, ASilentServerEndsAtTheTimeOut) {
  // A silent server is held to the 300 ms limit. Its "timed out" text is not a retry marker, so
  // there is one request, finishing between 290 ms and 3 s.
  SolanaRpc rpc = client(std::chrono::milliseconds(300));
  fault(fields({{"silent", true}}));
  const auto start = std::chrono::steady_clock::now();
  auto balance = rpc.get_balance(test::random_keypair().pubkey().to_base58());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(balance);
  EXPECT_EQ(balance.error().text, "RPC error: request timed out after 300 ms");
  EXPECT_GE(elapsed, std::chrono::milliseconds(290));
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
  EXPECT_EQ(rpc_methods().size(), 1u);
}

TEST_F(RpcClientTest, ASendIsNeverRepeated) {
  SolanaRpc rpc = client();
  Keypair alice = test::random_keypair();
  ASSERT_TRUE(rpc.request_airdrop(alice.pubkey().to_base58(), 1'000'000'000));
  peer().control("clearLog");
  // The 503 applies only to sendTransaction. The send is not retried even though 503 is retryable
  // elsewhere, and alice's balance is unchanged.
  fault(fields({{"status", 503}, {"method", "sendTransaction"}}));
  auto sent = rpc.send_lamports(alice, test::random_keypair().pubkey().to_base58(), 1'000'000);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text, "Transaction failed: HTTP status 503 Service Unavailable");
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"getLatestBlockhash", "simulateTransaction", "sendTransaction"}));
  EXPECT_EQ(peer().balance(alice.pubkey().to_base58()), 1'000'000'000u);
}

TEST_F(RpcClientTest, AFailedSimulationSendsNothing) {
  SolanaRpc rpc = client();
  Keypair alice = test::random_keypair();
  // 1,000,000 lamports cannot cover a 5,000,000 transfer. The simulation fails with custom error
  // 0x1 and sendTransaction is never called.
  ASSERT_TRUE(rpc.request_airdrop(alice.pubkey().to_base58(), 1'000'000));
  peer().control("clearLog");
  auto sent = rpc.send_lamports(alice, test::random_keypair().pubkey().to_base58(), 5'000'000);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().to_string(),
            "RPC error: Transaction simulation failed: Error processing Instruction 0: custom program error: 0x1");
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"getLatestBlockhash", "simulateTransaction"}));
}

// A node shown a signed transfer could land it before the wallet kept it: the
// simulation runs on the unsigned message (signature checks off, its own
// blockhash kept, on a state no older than the blockhash's), and only what
// passed is signed. What the node answers is no reason to sign again: "the
// chain has it already" refuses the transfer, with nothing signed left behind.
TEST_F(RpcClientTest, ATransferIsSimulatedUnsignedThenSigned) {
  SolanaRpc rpc = client();
  Keypair alice = test::random_keypair();
  const std::string bob = test::random_keypair().pubkey().to_base58();
  ASSERT_TRUE(rpc.request_airdrop(alice.pubkey().to_base58(), 1'000'000'000));
  // Collects the params of every simulateTransaction call in the peer's log.
  const auto simulated = [&] {
    std::vector<Value> params;
    const Value log = peer().control("log");
    for (const auto& e : log.find("log")->items())
      if (const Value* m = e.find("rpcMethod"); m && m->is_string() && m->as_string() == "simulateTransaction")
        params.push_back(*e.find("params"));
    return params;
  };
  // Decodes base64 and parses a transaction, ending the test on either failure.
  const auto transaction = [](const std::string& base64) {
    auto bytes = vorn_codec::base64_decode(base64);
    if (!bytes) vorn_test::stop_test("not base64: " + base64);
    auto tx = parse_transaction(*bytes);
    if (!tx) vorn_test::stop_test("not a transaction: " + tx.error());
    return std::move(*tx);
  };

  // The peer lies on one simulation, either answering AlreadyProcessed or staying silent. The 500
  // ms client makes the silent case end quickly. Either way the result must be NotSent, with no
  // signature and nothing landed.
  for (const char* answer : {"AlreadyProcessed", "silent"}) {
    SCOPED_TRACE(answer);
    SolanaRpc impatient = client(std::chrono::milliseconds(500));
    peer().control("lieOnSimulations", fields({{"calls", 1}, {"answer", answer}}));
    auto lied_to = impatient.sign_lamports(alice, bob, 1'000'000);
    ASSERT_FALSE(lied_to);
    EXPECT_EQ(lied_to.error().delivery, WalletError::Delivery::NotSent);
    EXPECT_EQ(lied_to.error().signature, std::nullopt);
    EXPECT_EQ(peer().control("liedLanded").find("landed")->as_uint(), 0u);
    EXPECT_EQ(peer().balance(bob), 0u);
    if (std::string_view(answer) == "AlreadyProcessed") {
      EXPECT_EQ(lied_to.error().to_string(),
                "RPC error: Transaction simulation failed: This transaction has already been processed");
    }
  }

  peer().control("clearFaults");
  peer().control("clearLog");
  // sign_lamports fetches a blockhash and simulates but never sends, which is why bob still has 0
  // at the end.
  auto signed_send = rpc.sign_lamports(alice, bob, 1'000'000);
  ASSERT_TRUE(signed_send) << signed_send.error().to_string();
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"getLatestBlockhash", "simulateTransaction"}));
  const std::vector<Value> params = simulated();
  ASSERT_EQ(params.size(), 1u);
  // The second param is the simulation config. The first is the base64 transaction.
  const Value& config = params[0].items()[1];
  EXPECT_EQ(config.find("sigVerify")->as_bool(), false);
  EXPECT_EQ(config.find("replaceRecentBlockhash")->as_bool(), false);
  ASSERT_NE(config.find("minContextSlot"), nullptr) << vorn_json::to_compact(config);
  const Transaction shown = transaction(params[0].items()[0].as_string());
  const Transaction sent = transaction(signed_send->encoded);
  // The message that was simulated is the one that was signed. The simulated copy's single
  // signature slot is a default-constructed Signature.
  EXPECT_EQ(shown.message, sent.message);
  ASSERT_EQ(shown.signatures.size(), 1u);
  EXPECT_EQ(shown.signatures[0], Signature{});
  EXPECT_EQ(sent.signatures[0].to_base58(), signed_send->signature);
  EXPECT_EQ(peer().balance(bob), 0u);
}

// A simulation is a reading of the chain at the blockhash's slot or later: a
// node behind it (refusing the slot, or answering from before it) is asked
// again a slot later, and the transfer is refused when it stays behind.
TEST_F(RpcClientTest, ASimulationFromBeforeTheSlotAskedIsAskedAgainASlotLater) {
  Keypair alice = test::random_keypair();
  ASSERT_TRUE(client().request_airdrop(alice.pubkey().to_base58(), 1'000'000'000));
  // A successful simulation reply whose context slot is 0, which the error case below reports as
  // before the slot asked for.
  const auto older = vorn_json::parse(
      R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":0},"value":{"err":null,"logs":[],"accounts":null}}})");
  ASSERT_TRUE(older);
  const Value from_before = fields({{"method", "simulateTransaction"}, {"status", 200}, {"body", *older}});
  // `refused` counts simulations the peer rejects for lagging. `answered` is a list of replies
  // served in order.
  struct Case {
    const char* what;
    int refused;                   // simulations refused for the slot asked
    std::vector<Value> answered;   // simulations answered from before it
    std::size_t simulations;
    std::vector<long> pauses;
    std::string error;  // empty when signed
  };
  // Each re-ask pauses 400 ms, unlike the 100/200 ms retry backoff. Simulations stop at three, so
  // a node that stays behind gives three simulations, two pauses and a refusal.
  const Case cases[] = {
      {"a node at the slot", 0, {}, 1, {}, ""},
      {"a node behind it once", 1, {}, 2, {400}, ""},
      {"a node answering from before it twice", 0, {from_before, from_before}, 3, {400, 400}, ""},
      {"a node that stays behind", 0, {from_before, from_before, from_before}, 3, {400, 400},
       "RPC error: Simulation RPC error: a lagging answer: the node read it at slot 0, before the slot "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sleeps_.clear();
    peer().control("clearFaults");
    peer().control("clearLog");
    peer().control("lagSimulations", fields({{"calls", c.refused}}));
    // These faults carry their own method filter, so only simulateTransaction calls are answered
    // from before the slot.
    if (!c.answered.empty()) peer().control("faults", fields({{"route", "rpc"}, {"faults", Value::array(c.answered)}}));
    // A fresh client per case, with sleeps_ already cleared, keeps each case's pauses separate.
    SolanaRpc rpc = client();
    auto signed_send = rpc.sign_lamports(alice, test::random_keypair().pubkey().to_base58(), 1'000'000);
    const std::vector<std::string> methods = rpc_methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "simulateTransaction"), static_cast<long>(c.simulations));
    EXPECT_EQ(sleeps_, c.pauses);
    if (c.error.empty()) {
      EXPECT_TRUE(signed_send) << signed_send.error().to_string();
      continue;
    }
    ASSERT_FALSE(signed_send);
    // Only a prefix is compared, because the text goes on with the slot number.
    EXPECT_TRUE(signed_send.error().to_string().starts_with(c.error)) << signed_send.error().to_string();
    EXPECT_EQ(signed_send.error().delivery, WalletError::Delivery::NotSent);
  }
}

// A blockhash without the height past which it can no longer land would leave
// a send nobody could ever call not landed: nothing is signed on it.
TEST_F(RpcClientTest, ATransferIsSignedOnlyOnABlockhashWhoseBoundTheNodeSaid) {
  SolanaRpc rpc = client();
  Keypair alice = test::random_keypair();
  ASSERT_TRUE(rpc.request_airdrop(alice.pubkey().to_base58(), 1'000'000'000));
  peer().control("clearLog");
  // A getLatestBlockhash reply carrying a blockhash but no lastValidBlockHeight.
  const auto unbounded = vorn_json::parse(
      R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":5},"value":{"blockhash":"EkSnNWid2cvwEVnVx9aBqawnmiCNiDgp3gUdkDPTKN1N"}}})");
  ASSERT_TRUE(unbounded);
  fault(fields({{"method", "getLatestBlockhash"}, {"status", 200}, {"body", *unbounded}}));
  auto signed_send = rpc.sign_lamports(alice, test::random_keypair().pubkey().to_base58(), 1'000'000);
  ASSERT_FALSE(signed_send);
  EXPECT_EQ(signed_send.error().to_string(),
            "RPC error: Failed to get blockhash: the node did not say its last valid block height");
  // No simulation follows, because signing stops at the blockhash step.
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"getLatestBlockhash"}));
}

TEST_F(RpcClientTest, BadAddressesFailBeforeAnyRequest) {
  SolanaRpc rpc = client();
  // Addresses are checked locally before any request. Characters outside the Base58 alphabet give
  // one error, and strings that decode to the wrong length give another.
  EXPECT_EQ(rpc.get_balance("not-base58-0OIl").error().text, "Invalid address: Invalid Base58 string");
  EXPECT_EQ(rpc.get_balance("abc").error().text, "Invalid address: String is the wrong size");
  EXPECT_EQ(rpc.request_airdrop("", 1).error().text, "Invalid address: String is the wrong size");
  EXPECT_EQ(rpc.send_lamports(test::random_keypair(), "0", 1).error().text,
            "Invalid recipient address: Invalid Base58 string");
  EXPECT_TRUE(rpc_methods().empty());
}

TEST_F(RpcClientTest, AirdropRefusalAndConfirmationFailures) {
  SolanaRpc rpc = client();
  // The refusal is switched off before any assertion, so a failed ASSERT cannot leave it on for
  // later tests.
  peer().control("airdropError", fields({{"message", "airdrop limit reached"}}));
  auto refused = rpc.request_airdrop(test::random_keypair().pubkey().to_base58(), 1);
  peer().control("airdropError", fields({{"message", nullptr}}));
  ASSERT_FALSE(refused);
  // The peer's refusal comes back as JSON-RPC error -32603 under the airdrop stage.
  EXPECT_EQ(refused.error().text, "Airdrop request failed: RPC response error -32603: airdrop limit reached");
  EXPECT_EQ(rpc_methods().size(), 1u);

  // The status query is retried on its own and its failure names the confirmation.
  peer().control("clearLog");
  // requestAirdrop is sent once, and only the status query is retried, three times.
  for (int i = 0; i < 3; ++i) fault(fields({{"status", 503}, {"method", "getSignatureStatuses"}}));
  auto unconfirmed = rpc.request_airdrop(test::random_keypair().pubkey().to_base58(), 1'000'000);
  ASSERT_FALSE(unconfirmed);
  EXPECT_EQ(unconfirmed.error().text, "Airdrop confirmation failed: HTTP status 503 Service Unavailable");
  EXPECT_EQ(rpc_methods(), (std::vector<std::string>{"requestAirdrop", "getSignatureStatuses", "getSignatureStatuses",
                                                     "getSignatureStatuses"}));
}

TEST_F(RpcClientTest, VersionedSendWithoutSignatureSlotsMakesNoRequest) {
  SolanaRpc rpc = client();
  // A version-0 message with no signature slots is refused before any request is made.
  VersionedTransaction tx;
  tx.message.version = 0;
  auto sent = rpc.send_versioned_transaction(tx, test::random_keypair());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().to_string(), "RPC error: Transaction has no signature slots");
  EXPECT_TRUE(rpc_methods().empty());
}

// A custom program error is shown in hex (6001 is 0x1771). Known names get fixed sentences, and an
// unknown string is passed through unchanged.
TEST(TransactionErrorText, RendersTheNodeForms) {
  auto parse = [](const char* text) { return *vorn_json::parse(text); };
  EXPECT_EQ(transaction_error_text(parse(R"({"InstructionError":[1,{"Custom":6001}]})")),
            "Error processing Instruction 1: custom program error: 0x1771");
  EXPECT_EQ(transaction_error_text(parse(R"({"InstructionError":[0,"InsufficientFunds"]})")),
            "Error processing Instruction 0: insufficient funds for instruction");
  EXPECT_EQ(transaction_error_text(parse(R"("InsufficientFundsForFee")")), "Insufficient funds for fee");
  EXPECT_EQ(transaction_error_text(parse(R"({"InsufficientFundsForRent":{"account_index":2}})")),
            "Transaction results in an account (2) with insufficient funds for rent");
  EXPECT_EQ(transaction_error_text(parse(R"("SomethingNew")")), "SomethingNew");
}

}  // namespace
}  // namespace vorn_wallet
