// The requests store and the JSON reading of stored requests.
#include "core/landing.hpp"
#include "db/request_record.hpp"
#include "db/send_db.hpp"
#include "db/time_text.hpp"
#include "db_test_support.hpp"
#include "json/parse.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;
using vorn_db_test::sample_time;

using RequestStore = DbFixture;

// An outcome as one readable line, for comparisons that say what differs.
std::string text(const RequestOutcome& o) {
  // Joins success, signature and error with " | ", so a failed comparison prints every field of
  // both outcomes.
  return std::string(o.success ? "success" : "failure") + " | " + o.signature.value_or("no signature") + " | " +
         o.error.value_or("no error");
}

// A second insert with the same id reports false and changes nothing: action, status, decided_at
// and signature stay as the first insert stored them.
TEST_F(RequestStore, InsertTellsWhetherTheRowIsNewAndKeepsTheFirst) {
  auto first = block_on(db->insert_request("req-1", "wallet_send", "Send 1 SOL"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  auto list = block_on(db->list_requests());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  auto original = list->front();

  auto second = block_on(db->insert_request("req-1", "wallet_swap", "Something else"));
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  list = block_on(db->list_requests());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front(), original);
  EXPECT_EQ(original.action, "wallet_send");
  EXPECT_EQ(original.status, RequestStatus::Pending);
  EXPECT_FALSE(original.decided_at);
  EXPECT_FALSE(original.tx_signature);
}

// A request whose agent left is stored already closed: it is never listed as
// waiting, and it carries what it showed and why it closed.
TEST_F(RequestStore, AWithdrawnRequestIsStoredClosedInOneStep) {
  // One call stores the request already Denied, with decided_at set, and keeps its details and
  // closing reason for list_shown.
  auto stored = block_on(db->insert_withdrawn_request("gone", "wallet_details", "Get details", R"({"k":1})",
                                                      "Withdrawn: the agent disconnected"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored);
  auto list = block_on(db->list_requests());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().status, RequestStatus::Denied);
  EXPECT_TRUE(list->front().decided_at);
  auto shown = block_on(db->list_shown());
  ASSERT_TRUE(shown);
  ASSERT_TRUE(shown->contains("gone"));
  EXPECT_EQ(shown->at("gone").details, R"({"k":1})");
  EXPECT_EQ(shown->at("gone").closed_reason, "Withdrawn: the agent disconnected");

  // An id used before, by a stored request or a keyed one, keeps its first use.
  ASSERT_TRUE(block_on(db->insert_request("taken", "wallet_send", "Send 1 SOL")));
  // A claimed keyed id blocks a withdrawn insert, yet adds no row to list_requests: the list below
  // holds only "gone" and "taken".
  ASSERT_TRUE(block_on(db->claim_keyed_request_id("keyed")));
  for (const char* used : {"gone", "taken", "keyed"}) {
    auto again = block_on(db->insert_withdrawn_request(used, "a", "d", "{}", "r"));
    ASSERT_TRUE(again) << used;
    EXPECT_FALSE(*again) << used;
  }
  list = block_on(db->list_requests());
  ASSERT_EQ(list->size(), 2u);
  // "taken" came through insert_request and is still pending; "gone" is the withdrawn one.
  for (const auto& row : *list) EXPECT_EQ(row.status, row.id == "taken" ? RequestStatus::Pending : RequestStatus::Denied);
}

TEST_F(RequestStore, ListIsNewestFirstAndReadsAnyOffset) {
  EXPECT_TRUE(block_on(db->list_requests())->empty());
  // Raw rows with offsets and fractions test reading, not writing: 'new' at 09:00:00.250 UTC sorts
  // before 'old' at 08:00.
  sql("INSERT INTO requests (id, action, description, status, received_at, decided_at) VALUES "
      "('old', 'a', 'd', 'approved', '2024-05-01T08:00:00+00:00', '2024-05-01T10:00:00+02:00'),"
      "('new', 'a', 'd', 'pending', '2024-05-01T09:00:00.250+00:00', NULL)");
  auto list = block_on(db->list_requests());
  ASSERT_TRUE(list) << list.error().to_string();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, "new");
  // sample_time counts nanoseconds after 2024-05-01T08:00:00 UTC, as the TimeText test shows: 3600
  // s plus 0.25 s is 3,600,250,000,000 ns.
  EXPECT_EQ((*list)[0].received_at, sample_time(3'600'250'000'000));
  EXPECT_EQ((*list)[1].decided_at, sample_time());  // 10:00 at +02:00
}

// Only requests given an outcome are listed by list_outcomes; "untouched" has none, so two remain.
TEST_F(RequestStore, TheOutcomeOfAnExecutionStaysWithItsRequest) {
  ASSERT_TRUE(block_on(db->insert_request("ok", "wallet_send", "d")));
  ASSERT_TRUE(block_on(db->insert_request("bad", "wallet_send", "d")));
  ASSERT_TRUE(block_on(db->insert_request("untouched", "wallet_send", "d")));
  ASSERT_TRUE(block_on(db->record_outcome("ok", RequestOutcome{true, "Sig", std::nullopt})));
  ASSERT_TRUE(block_on(db->record_outcome("bad", RequestOutcome{false, std::nullopt, "Wallet is locked"})));

  auto outcomes = block_on(db->list_outcomes());
  ASSERT_TRUE(outcomes) << outcomes.error().to_string();
  ASSERT_EQ(outcomes->size(), 2u);
  EXPECT_EQ(outcomes->at("ok"), (RequestOutcome{true, "Sig", std::nullopt}));
  EXPECT_EQ(outcomes->at("bad"), (RequestOutcome{false, std::nullopt, "Wallet is locked"}));
  // The signature is the request's own, as the list carries it.
  auto list = block_on(db->list_requests());
  ASSERT_TRUE(list);
  for (const auto& r : *list)
    EXPECT_EQ(r.tx_signature, r.id == "ok" ? std::optional<std::string>("Sig") : std::nullopt) << r.id;
}

// An approved request's outcome the chain decided first (its send settled
// while the execution still waited for the node) stays, whatever the
// execution answers later; until then, and for a send its sender settled
// itself, the execution's answer is kept. Also after a start.
TEST_F(RequestStore, ALateAnswerNeverReplacesTheOutcomeTheChainDecided) {
  // Each case approves a request, keeps an Unsure send tied to it, possibly settles that send, and
  // then records the execution's answer; record_outcome returns what was actually stored.
  const SendDb sends(pool());
  struct Case {
    const char* id;
    std::optional<ChainEnd> chain;         // settled from the chain before the answer; none: not
    bool sender_settled;                   // settled failed as the send's own answer said (no outcome kept)
    RequestOutcome answer;                 // the execution's
    RequestOutcome kept;                   // what the request holds afterwards
  };
  const std::string expired =
      "Not landed: the transaction's blockhash expired before the network took it; nothing was paid";
  const std::string failed_on_chain = "Transaction failed: Error processing Instruction 0: custom program error: 0x1";
  // A failure that carries the signature plus the "may have landed" note, like an answer that
  // arrived after the chain had already decided.
  auto late = [](const std::string& signature) {
    return RequestOutcome{false, signature,
                          "Send failed: RPC error: Transaction failed: unable to confirm transaction within 60 s" +
                              vorn_core::may_have_landed_note(signature)};
  };
  const RequestOutcome refused{false, "sig-sender-settled", "Send failed: RPC error: Invalid params: refused"};
  const Case cases[] = {
      {"landed", ChainEnd::Landed, false, late("sig-landed"), {true, "sig-landed", std::nullopt}},
      {"failed-on-chain", ChainEnd::FailedOnChain, false, late("sig-failed-on-chain"),
       {false, "sig-failed-on-chain", failed_on_chain}},
      {"never-landed", ChainEnd::NeverLanded, false, late("sig-never-landed"), {false, "sig-never-landed", expired}},
      {"unsure", std::nullopt, false, late("sig-unsure"), late("sig-unsure")},
      {"sender-settled", std::nullopt, true, refused, refused},
  };
  // Cases with a chain end keep the chain's result, with its own error text; "unsure" and
  // "sender-settled" keep the answer exactly as given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(block_on(db->insert_request(c.id, "wallet_send", "d")));
    ASSERT_TRUE(*block_on(db->decide_pending(c.id, RequestStatus::Approved)));
    const std::string signature = std::string("sig-") + c.id;
    // The request id is the case's id, which ties this send to the approved request.
    SendRecord send{signature, "11111111-2222-3333-4444-555555555555", std::string(c.id), "transfer",
                    std::string("R1"), std::nullopt, std::string("50000000"), 1000, SendState::Unsure, std::nullopt};
    ASSERT_TRUE(*block_on(sends.record(send)));
    ASSERT_TRUE(block_on(db->update_tx_signature(c.id, signature)));
    if (c.chain) {
      std::optional<std::string> error;
      if (*c.chain == ChainEnd::FailedOnChain) error = failed_on_chain;
      if (*c.chain == ChainEnd::NeverLanded) error = expired;
      ASSERT_TRUE(block_on(sends.settle_from_chain(signature, *c.chain, error)));
    }
    if (c.sender_settled) {
      // Settling with SenderHears::Now stands for the sender having been told, so record_outcome
      // does not replace the answer for this send.
      ASSERT_TRUE(block_on(sends.settle(signature, SendState::Failed, std::string("refused"), SenderHears::Now)));
    }
    auto stored = block_on(db->record_outcome(c.id, c.answer));
    ASSERT_TRUE(stored) << stored.error().to_string();
    EXPECT_EQ(text(*stored), text(c.kept));
  }
  // A request with no send kept, and an id with no row, take the answer as given.
  ASSERT_TRUE(block_on(db->insert_request("no-send", "wallet_send", "d")));
  const RequestOutcome locked{false, std::nullopt, "Wallet is locked"};
  // value_or turns a failed call into a default outcome whose text cannot match, so a storage
  // error shows up as a mismatch rather than a crash.
  EXPECT_EQ(text(block_on(db->record_outcome("no-send", locked)).value_or(RequestOutcome{})), text(locked));
  EXPECT_EQ(text(block_on(db->record_outcome("no-row", locked)).value_or(RequestOutcome{})), text(locked));

  // A start afterwards must leave every stored outcome as it was.
  ASSERT_TRUE(block_on(sends.close_interrupted_requests()));
  auto outcomes = block_on(db->list_outcomes());
  ASSERT_TRUE(outcomes) << outcomes.error().to_string();
  for (const Case& c : cases) EXPECT_EQ(text(outcomes->at(c.id)), text(c.kept)) << c.id;
  EXPECT_EQ(text(outcomes->at("no-send")), text(locked));
}

// update_status on an unknown id still succeeds; a decided request can be decided again, or set
// back to Pending.
TEST_F(RequestStore, DecisionsAndSignatures) {
  ASSERT_TRUE(block_on(db->insert_request("r", "a", "d")));
  ASSERT_TRUE(block_on(db->update_status("unknown", RequestStatus::Denied)));
  ASSERT_TRUE(block_on(db->update_status("r", RequestStatus::Approved)));
  ASSERT_TRUE(block_on(db->update_status("r", RequestStatus::Denied)));
  auto r = block_on(db->list_requests())->front();
  EXPECT_EQ(r.status, RequestStatus::Denied);
  ASSERT_TRUE(r.decided_at);

  ASSERT_TRUE(block_on(db->update_status("r", RequestStatus::Pending)));
  r = block_on(db->list_requests())->front();
  EXPECT_EQ(r.status, RequestStatus::Pending);
  // Going back to Pending keeps the earlier decided_at.
  EXPECT_TRUE(r.decided_at);

  ASSERT_TRUE(block_on(db->update_tx_signature("r", "sig1")));
  ASSERT_TRUE(block_on(db->update_tx_signature("r", "sig2")));
  // Each signature update overwrites the one before, so only the last one stays.
  EXPECT_EQ(block_on(db->list_requests())->front().tx_signature, "sig2");

  // Deleting an id with no row is not an error.
  ASSERT_TRUE(block_on(db->delete_request("nope")));
  ASSERT_TRUE(block_on(db->delete_request("r")));
  EXPECT_TRUE(block_on(db->list_requests())->empty());
}

// The quote-and-DROP text is used as id, action and description; it comes back as one row with the
// exact id, so it was bound and the table survived.
TEST_F(RequestStore, ValuesAreBoundNeverSpliced) {
  const std::string evil = "x'); DROP TABLE requests; --";
  ASSERT_TRUE(block_on(db->insert_request(evil, evil, evil)));
  auto list = block_on(db->list_requests());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().id, evil);
}

// A row that cannot be read is dropped without failing the whole list; the two good rows come back
// newest first (08:00 before 07:00).
TEST_F(RequestStore, UnreadableRowsAreLeftOutAndTheRestListed) {
  // Rows no store writes: a time that is not one, a status the table's check
  // would refuse (written past it, as damage or another program could).
  sql("PRAGMA ignore_check_constraints = ON;"
      "INSERT INTO requests (id, action, description, status, received_at) VALUES "
      "('good', 'a', 'd', 'pending', '2024-05-01T08:00:00+00:00'), ('bad-time', 'a', 'd', 'pending', 'yesterday'),"
      "('bad-status', 'a', 'd', 'maybe', '2024-05-01T09:00:00+00:00'),"
      "('also-good', 'a', 'd', 'denied', '2024-05-01T07:00:00+00:00');"
      "PRAGMA ignore_check_constraints = OFF");
  auto list = block_on(db->list_requests());
  ASSERT_TRUE(list) << list.error().to_string();
  std::vector<std::string> ids;
  for (const auto& r : *list) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"good", "also-good"}));
}

TEST(RequestRowConversion, ChecksInOrder) {
  // Status and both times are invalid; the status error comes first, so status is checked before
  // the times.
  RequestRow row{"id", "a", "d", "Pending", "nonsense", std::string("nonsense"), std::nullopt};
  EXPECT_EQ(to_stored_request(row).error().to_string(),
            "database error: error occurred while decoding: invalid status: Pending");
  row.status = "denied";
  row.received_at = "2024-05-01T08:00:00+00:00";
  // With status and received_at fixed, the next error names decided_at.
  EXPECT_TRUE(to_stored_request(row).error().to_string().find("invalid decided_at: ") != std::string::npos);
}

// Fractions use 3, 6 or 9 digits, whichever is shortest: 250 ms gives .250, 250,001 µs gives
// .250001, and 1 ns needs all nine digits.
TEST(TimeText, WrittenWithPlusZeroOffsetAndTheFewestFractionDigits) {
  EXPECT_EQ(utc_text(sample_time()), "2024-05-01T08:00:00+00:00");
  EXPECT_EQ(utc_text(sample_time(250'000'000)), "2024-05-01T08:00:00.250+00:00");
  EXPECT_EQ(utc_text(sample_time(250'001'000)), "2024-05-01T08:00:00.250001+00:00");
  EXPECT_EQ(utc_text(sample_time(1)), "2024-05-01T08:00:00.000000001+00:00");
}

// Reads a StoredRequest from JSON text using the object or array reader.
std::expected<StoredRequest, vorn_json::Error> from_json(std::string_view text) {
  return vorn_json::from_text(text, read_stored_request);
}

TEST(StoredRequestJson, ObjectForms) {
  // A capitalized status, an offset time and an unknown field are all accepted; 10:00 at +02:00
  // equals sample_time() at 08:00 UTC.
  auto r = from_json(R"({"id":"1","action":"a","description":"d","status":"Approved","received_at":"2024-05-01T10:00:00+02:00","extra":5})");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->status, RequestStatus::Approved);
  EXPECT_EQ(r->received_at, sample_time());
  EXPECT_FALSE(r->decided_at);
  EXPECT_FALSE(r->tx_signature);

  // A status is read from a lowercase string, a capitalized string, or an object whose only key is
  // the variant.
  for (auto [status, expected] : {std::pair{"\"pending\"", RequestStatus::Pending},
                                  std::pair{"\"Denied\"", RequestStatus::Denied},
                                  std::pair{"{\"approved\":null}", RequestStatus::Approved}}) {
    auto s = vorn_json::from_text(status, read_request_status);
    ASSERT_TRUE(s) << status;
    EXPECT_EQ(*s, expected) << status;
  }
  auto bad = vorn_json::from_text("\"APPROVED\"", read_request_status);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("unknown variant `APPROVED`, expected")) << bad.error().message;

  // The error names the first required field that is missing.
  auto missing = from_json(R"({"id":"1","action":"a","status":"pending","received_at":"2024-05-01T08:00:00Z"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `description`");
}

TEST(StoredRequestJson, ArrayForm) {
  // The array form needs all seven fields in order, with null for an absent decided_at; "Z" is
  // accepted as the UTC offset.
  auto ok = from_json(R"(["1","a","d","pending","2024-05-01T08:00:00Z",null,"sig"])");
  ASSERT_TRUE(ok) << ok.error().to_string();
  EXPECT_EQ(ok->tx_signature, "sig");
  auto short_form = from_json(R"(["1","a","d","pending","2024-05-01T08:00:00Z",null])");
  ASSERT_FALSE(short_form);
  EXPECT_EQ(short_form.error().message, "invalid length 6, expected struct StoredRequest with 7 elements");
  auto not_record = from_json("5");
  ASSERT_FALSE(not_record);
  EXPECT_EQ(not_record.error().message, "invalid type: integer `5`, expected struct StoredRequest");
}

TEST(StoredRequestJson, WriteThenReadRoundTrips) {
  // Round-trips a request with a 5 ms fraction, and then an array of two such requests.
  StoredRequest r{"id", "wallet_send", "Send", RequestStatus::Denied, sample_time(5'000'000), sample_time(), "sig"};
  auto value = write_stored_request(r);
  auto back = vorn_json::from_value(value, read_stored_request);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, r);
  auto list = vorn_json::from_value(vorn_json::Value::array({value, value}), read_stored_requests);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
}

}  // namespace
