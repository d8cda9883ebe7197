// Transaction history: classification rules and the listing against the litesvm peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.hpp"
#include "rpc_peer.hpp"
#include "wallet/history.hpp"
#include "wallet/rpc.hpp"

namespace vorn_wallet {

// Lets gtest print a TransferFacts readably when an EXPECT_EQ on it fails, instead of as raw
// bytes; absent optionals print as "-".
void PrintTo(const TransferFacts& f, std::ostream* os) {
  *os << "{" << tx_direction_text(f.direction) << " amount=" << (f.amount ? std::to_string(*f.amount) : "-")
      << " cp=" << f.counterparty.value_or("-") << " mint=" << f.token_mint.value_or("-")
      << " sym=" << f.token_symbol.value_or("-") << "}";
}

namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;

// The wallet's own address, which the classifier compares sources, destinations and authorities
// against.
constexpr const char* kMe = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";

// Wraps instruction JSON in a minimal transaction reply at slot 5; the text must be valid JSON
// array elements joined by commas, since the parse result is dereferenced unchecked.
Value reply_with(const std::string& instructions) {
  return *vorn_json::parse(R"({"slot":5,"transaction":{"message":{"instructions":[)" + instructions + "]}}}");
}

// Builds a parsed system-program transfer; lamports goes in unquoted, so "-1" becomes a negative
// JSON number the classifier must reject.
std::string sol(const char* source, const char* destination, const char* lamports = "1000") {
  return std::string(R"({"program":"system","programId":"11111111111111111111111111111111","parsed":{"type":"transfer","info":{"source":")") +
         source + R"(","destination":")" + destination + R"(","lamports":)" + lamports + "}}}";
}

// Only the first transfer the classifier recognises sets the facts. For example, in "others first"
// A to B for 5 comes first and neither end is kMe, so the result is Unknown, 5, empty
// counterparty, and the later C to kMe transfer is never looked at.
TEST(ClassifyTransaction, FirstRecognisedTransferDecides) {
  struct Case {
    const char* name;
    std::string instructions;
    TransferFacts expected;
  };
  const std::string usdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
  // Facts are direction, amount, counterparty, mint, symbol. A transfer from kMe is Sent with the
  // destination as counterparty; a token transfer is Sent when kMe is the authority, otherwise
  // Received with the authority as counterparty. "+250" reads as 250, while "1.5" gives 0 but
  // still decides. Instructions without a parsed part, and the spl-token-2022 program, are passed
  // over; the known mint gets its symbol.
  const std::vector<Case> cases = {
      {"sent", sol(kMe, "B"), {TxDirection::Sent, 1000, "B", {}, {}}},
      {"to self", sol(kMe, kMe), {TxDirection::Sent, 1000, kMe, {}, {}}},
      {"received", sol("A", kMe, "7"), {TxDirection::Received, 7, "A", {}, {}}},
      {"others first", sol("A", "B", "5") + "," + sol("C", kMe), {TxDirection::Unknown, 5, "", {}, {}}},
      {"bad lamports skipped", sol(kMe, "B", "-1") + "," + sol("C", kMe, "9"), {TxDirection::Received, 9, "C", {}, {}}},
      {"no transfer",
       R"({"program":"spl-associated-token-account","programId":"ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL","parsed":{"type":"create","info":{}}})",
       {}},
      {"raw instruction passed over",
       R"({"programId":"11111111111111111111111111111111","accounts":[],"data":"3Bxs4"},)" + sol("A", kMe, "3"),
       {TxDirection::Received, 3, "A", {}, {}}},
      {"token sent",
       R"({"program":"spl-token","parsed":{"type":"transferChecked","info":{"authority":")" + std::string(kMe) +
           R"(","source":"S","destination":"D","mint":")" + usdc +
           R"(","tokenAmount":{"amount":"+250","decimals":6}}}})",
       {TxDirection::Sent, 250, "D", usdc, "USDC"}},
      {"token received from another authority",
       R"({"program":"spl-token","parsed":{"type":"transfer","info":{"authority":"X","source":"S","destination":"D","amount":"42"}}})",
       {TxDirection::Received, 42, "X", {}, {}}},
      {"token with unreadable amount",
       R"({"program":"spl-token","parsed":{"type":"transfer","info":{"authority":"X","destination":"D","amount":"1.5"}}})",
       {TxDirection::Received, 0, "X", {}, {}}},
      {"token without ends",
       R"({"program":"spl-token","parsed":{"type":"transfer","info":{"authority":"X","amount":"1"}}})",
       {TxDirection::Unknown, 1, "", {}, {}}},
      {"other token program ignored",
       R"({"program":"spl-token-2022","parsed":{"type":"transferChecked","info":{"authority":")" + std::string(kMe) +
           R"(","destination":"D","tokenAmount":{"amount":"1"}}}})",
       {}},
  };
  // The case name tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(classify_transaction(reply_with(c.instructions), kMe), c.expected) << c.name;
  }
  // An empty Value, with no transaction in it, gives default facts rather than an error.
  EXPECT_EQ(classify_transaction(Value(), kMe), TransferFacts{});
}

// Runs against the shared RPC peer; clearing faults first keeps faults injected by an earlier test
// from answering this one's calls.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer().ok());
    peer().control("clearFaults");
  }
  static RpcPeer& peer() { return RpcPeer::shared(); }
  // A no-op sleep makes retries and confirmation polls cost no real time.
  SolanaRpc client() {
    RpcTuning tuning;
    tuning.confirm_poll = std::chrono::milliseconds(20);
    tuning.sleep = [](std::chrono::milliseconds) {};
    return SolanaRpc(peer().rpc_url(), "localnet", Commitment::Confirmed, tuning);
  }
};

// Builds five transactions touching `a` (airdrop, SOL sent, tokens sent, SOL received, empty token
// account closed) and checks that the listing returns them newest first, each classified.
TEST_F(HistoryTest, ClassifiesWhatTheWalletDid) {
  SolanaRpc rpc = client();
  Keypair me = test::random_keypair();
  Keypair friend_ = test::random_keypair();
  const std::string a = me.pubkey().to_base58();
  const std::string f = friend_.pubkey().to_base58();
  // A fresh key has no history yet.
  EXPECT_TRUE(rpc.get_signatures_for_address(a, 10).value().empty());

  ASSERT_TRUE(rpc.request_airdrop(a, 3'000'000'000));
  // The friend needs lamports of its own to pay the fee when it later sends SOL back.
  ASSERT_TRUE(rpc.request_airdrop(f, 1'000'000'000));
  auto sol_sent = rpc.send_lamports(me, f, 400'000'000);
  ASSERT_TRUE(sol_sent);
  // The peer creates the mint and then gives `a` 900 units in a token account, so that 300 can be
  // sent.
  const std::string mint = peer().control("createMint", fields({{"decimals", 6}, {"program", "spl"}})).find("mint")->as_string();
  peer().control("mintTo", fields({{"mint", mint}, {"owner", a}, {"amount", 900}}));
  auto token_sent = rpc.send_spl_token(me, f, mint, 300, 6);
  ASSERT_TRUE(token_sent);
  // A token transfer's counterparty is the receiving token account, not the friend's wallet
  // address, so that account is fetched here for the check below.
  const std::string friend_ata = peer().control("ata", fields({{"mint", mint}, {"owner", f}})).find("account")->as_string();
  auto received = rpc.send_lamports(friend_, a, 12'345);
  ASSERT_TRUE(received);
  // Minting 0 leaves an empty token account, which can be closed; the reply names that account.
  const std::string empty_mint = peer().control("createMint", fields({{"decimals", 0}, {"program", "spl"}})).find("mint")->as_string();
  const std::string empty = peer().control("mintTo", fields({{"mint", empty_mint}, {"owner", a}, {"amount", 0}})).find("account")->as_string();
  auto closed = rpc.close_token_account(me, empty, a);
  ASSERT_TRUE(closed) << closed.error().to_string();

  // A limit of 10 is above the five entries, so all are listed; the airdrop to the friend is not
  // in `a`'s history.
  auto all = rpc.get_signatures_for_address(a, 10);
  ASSERT_TRUE(all) << all.error().to_string();
  ASSERT_EQ(all->size(), 5u);
  // Closing an account moves no SOL or tokens by a transfer.
  EXPECT_EQ((*all)[0].signature, *closed);
  EXPECT_EQ((*all)[0].direction, TxDirection::Unknown);
  EXPECT_EQ((*all)[0].amount, std::nullopt);
  EXPECT_EQ((*all)[0].counterparty, std::nullopt);

  // Leaves out the close, so h is received, tokens sent, SOL sent, airdrop, newest first.
  const std::vector<TransactionRecord> h(all->begin() + 1, all->end());
  EXPECT_EQ(h[0].signature, *received);
  EXPECT_EQ(h[0].direction, TxDirection::Received);
  EXPECT_EQ(h[0].amount, 12'345u);
  EXPECT_EQ(h[0].counterparty, f);
  EXPECT_EQ(h[1].signature, *token_sent);
  EXPECT_EQ(h[1].direction, TxDirection::Sent);
  EXPECT_EQ(h[1].amount, 300u);
  EXPECT_EQ(h[1].counterparty, friend_ata);
  EXPECT_EQ(h[1].token_mint, mint);
  // A freshly created mint has no known symbol, unlike the USDC mint in the classification cases.
  EXPECT_EQ(h[1].token_symbol, std::nullopt);
  EXPECT_EQ(h[2].signature, *sol_sent);
  EXPECT_EQ(h[2].direction, TxDirection::Sent);
  EXPECT_EQ(h[2].amount, 400'000'000u);
  EXPECT_EQ(h[2].counterparty, f);
  // The oldest entry is the 3'000'000'000-lamport airdrop.
  EXPECT_EQ(h[3].direction, TxDirection::Received);
  EXPECT_EQ(h[3].amount, 3'000'000'000u);
  for (const auto& r : h) {
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.timestamp.has_value());
    EXPECT_GT(r.slot, 0u);
  }
  // Later transactions land at higher slots, so the newest entry's slot is above the airdrop's.
  EXPECT_GT(h[0].slot, h[3].slot);

  // Paging by the newest known signature.
  // Only what is newer than `until` is listed.
  EXPECT_TRUE(rpc.get_signatures_for_address(a, 50, *closed).value().empty());
  // With h[2] (the SOL send) as `until`, the three newer entries come back: the close, the
  // received SOL and the token send, in that order.
  auto newer = rpc.get_signatures_for_address(a, 50, h[2].signature);
  ASSERT_TRUE(newer);
  ASSERT_EQ(newer->size(), 3u);
  EXPECT_EQ((*newer)[2].signature, *token_sent);
  // The limit caps the count even when more exist.
  EXPECT_EQ(rpc.get_signatures_for_address(a, 2).value().size(), 2u);
  EXPECT_TRUE(rpc.get_signatures_for_address(test::random_keypair().pubkey().to_base58(), 5).value().empty());

  // One unreadable transaction leaves only its own entry unclassified.
  peer().control("failGetTransaction", fields({{"signature", *sol_sent}}));
  // One transaction's fetch now fails, yet the listing still succeeds with all five. In the full
  // list the SOL send sits at index 3 (close 0, received 1, tokens 2), and only that entry loses
  // its facts; its neighbour stays equal to h[1].
  auto degraded = rpc.get_signatures_for_address(a, 10);
  ASSERT_TRUE(degraded);
  ASSERT_EQ(degraded->size(), 5u);
  EXPECT_EQ((*degraded)[3].direction, TxDirection::Unknown);
  EXPECT_EQ((*degraded)[3].amount, std::nullopt);
  EXPECT_EQ((*degraded)[3].counterparty, std::nullopt);
  EXPECT_EQ((*degraded)[2], h[1]);
}

// Bad inputs are refused before any request, so the peer's log stays empty. Three 429 replies then
// outlast the client's attempts: it gives up after exactly three calls rather than reaching a
// fourth, which would succeed.
TEST_F(HistoryTest, RefusesBadInputsAndRetriesTheListing) {
  SolanaRpc rpc = client();
  peer().control("clearLog");
  EXPECT_EQ(rpc.get_signatures_for_address("bad", 5).error().text, "Invalid address: String is the wrong size");
  // "0OIl" holds characters outside the base58 alphabet.
  EXPECT_EQ(rpc.get_signatures_for_address(kMe, 5, "0OIl").error().text,
            "Invalid until_signature: failed to decode string to signature");
  EXPECT_TRUE(peer().control("log").find("log")->items().empty());

  Value three = Value::array();
  for (int i = 0; i < 3; ++i) three.push(fields({{"status", 429}}));
  peer().control("faults", fields({{"route", "rpc"}, {"faults", three}}));
  auto listed = rpc.get_signatures_for_address(kMe, 5);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text, "Failed to get signatures: HTTP status 429 Too Many Requests");
  EXPECT_EQ(peer().control("log").find("log")->items().size(), 3u);
}

}  // namespace
}  // namespace vorn_wallet
