// The readers of the daemon's reply records: every member the writer puts in
// is required with its type, null only where the record allows none, members
// the record does not know are skipped, and what is read writes back the same.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/daemon_records.hpp"
#include "proto/daemon_records_read.hpp"
#include "proto/request_outcome.hpp"

namespace daemon_records_read_test {
namespace {

using namespace zere_zover;
using vorn_json::Value;

// Both helpers dereference without checking, so the literals must parse.
vorn_codec::Uuid uuid(const char* text) { return *vorn_codec::parse_uuid(text); }
vorn_codec::UtcTime at(const char* text) { return *vorn_codec::parse_rfc3339(text); }

// A reader under test: its error text, or the record written back.
using Outcome = std::expected<Value, std::string>;

// Turns a typed reader into one uniform function so that records of different types fit one
// vector. On failure it yields the error's to_string text; on success it yields the record written
// back through write, for comparison with the input.
template <class T>
std::function<Outcome(const Value&)> reader(ReplyRead<T> (*read)(const Value&),
                                            std::function<Value(const T&)> write) {
  return [read, write](const Value& v) -> Outcome {
    auto r = read(v);
    if (!r) return std::unexpected(r.error().to_string());
    return write(*r);
  };
}

template <class T>
std::function<Value(const T&)> written() {
  return [](const T& r) { return to_value(r); };
}

// The member tests below walk over whatever to_value writes for this sample, not over the fields
// set here.
WalletResponse sample_wallet() {
  WalletResponse w;
  w.id = uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  w.name = "Main";
  w.address = "Addr";
  w.network = "solana";
  w.balance = 7;
  w.balance_sol = sol_text(7);
  w.protection_level = "password";
  w.custom_cluster = "devnet";
  w.auto_refresh_secs = 30;
  w.created_at = at("2024-01-02T03:04:05Z");
  w.unlock_timeout_secs = 900;
  return w;
}

SlkResponse sample_key() {
  SlkResponse k;
  k.id = uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  k.name = "agent";
  k.token = "slk_x";
  k.status = "Active";
  k.wallet_ids = {uuid("11111111-1111-4111-8111-111111111111")};
  k.permissions.can_send = true;
  k.constraints.max_amount_per_tx = "1";
  k.amount_used = "0";
  k.valid_from = at("2024-01-02T03:04:05Z");
  k.valid_until = at("2024-01-03T03:04:05Z");
  k.created_at = at("2024-01-02T03:04:05Z");
  k.revoked = true;
  k.revoked_at = at("2024-01-02T05:04:05Z");
  return k;
}

RequestResponse sample_request() {
  // This is positional aggregate initialisation, so its order must follow the record's member
  // order.
  RequestResponse r{"req-1", "wallet_send", "Send 1 SOL", "Approved", at("2024-01-02T03:04:05Z"),
                    at("2024-01-02T03:04:09Z"), std::string("sig"), ExecutionOutcome{true, "sig", std::nullopt},
                    Value::object()};
  return r;
}

WalletBalanceResponse sample_balance() {
  WalletBalanceResponse b;
  // Assigns the base BalanceResponse part through a reference cast, then sets the derived members.
  static_cast<BalanceResponse&>(b) = {uuid("67e55044-10b1-426f-9247-bb680e5fe0c8"), "Main", 5, sol_text(5)};
  b.from_chain = false;
  b.chain_error = "timed out";
  return b;
}

// The three sets decide what each member test expects. A member in none of them must be present,
// non-null and of its own type.
struct RecordCase {
  const char* name;
  Value sample;  // as the daemon writes it
  std::function<Outcome(const Value&)> read;
  std::set<std::string> nullable;  // members that may be null
  std::set<std::string> left_out;  // members the writer leaves out when it has nothing to say
  std::set<std::string> any_type;  // members that take any JSON value
};

// Each case pairs the daemon's written form with a reader that writes back what it reads. For
// example, WalletBalanceResponse may leave out read_at and chain_error, and may also have them
// null.
std::vector<RecordCase> record_cases() {
  return {
      {"WalletResponse", to_value(sample_wallet()), reader(read_wallet_response, written<WalletResponse>()),
       {"custom_cluster", "custom_rpc_url", "key_file_path"}, {}, {}},
      {"ImportedWalletResponse",
       to_value(ImportedWalletResponse{uuid("67e55044-10b1-426f-9247-bb680e5fe0c8"), "Main", "Addr"}),
       reader(read_imported_wallet, written<ImportedWalletResponse>()), {}, {}, {}},
      {"WalletBalanceResponse", to_value(sample_balance()),
       reader(read_wallet_balance, written<WalletBalanceResponse>()), {"read_at", "chain_error"},
       {"read_at", "chain_error"}, {}},
      {"TokenBalanceResponse", to_value(TokenBalanceResponse{"Mint", "TA", 12, "0.12", 2, "USDC", std::nullopt}),
       reader(read_token_balance_response, written<TokenBalanceResponse>()), {"symbol", "name"}, {}, {}},
      {"SlkResponse", to_value(sample_key()), reader(read_slk_response, written<SlkResponse>()), {"revoked_at"},
       {"revoked_at"}, {}},
      {"RequestResponse", to_value(sample_request()), reader(read_request_response, written<RequestResponse>()),
       {"decided_at", "tx_signature", "outcome", "details"}, {}, {"details"}},
      {"AddressBookResponse", to_value(AddressBookResponse{3, "Bob", "Addr", "solana", "rent"}),
       reader(read_address_book_response, written<AddressBookResponse>()), {"memo"}, {}, {}},
      {"DaemonStatusResponse", to_value(DaemonStatusResponse{"running", 7, "box", "2 records could not be read", "/d/vorn.db", 2049, 131}),
       reader(read_daemon_status, written<DaemonStatusResponse>()), {"storage_notice"}, {"storage_notice"}, {}},
      {"WcSessionData", to_value(WcSessionData{"t", "DApp", "https://d.example", "Addr", 9, 8}),
       reader(read_wc_session, written<WcSessionData>()), {}, {}, {}},
      {"ExecutionOutcome", to_value(ExecutionOutcome{false, std::nullopt, "Insufficient funds"}),
       reader(read_execution_outcome, written<ExecutionOutcome>()), {"signature", "error"}, {}, {}},
      {"ApprovalResponse", to_value(ApprovalResponse{true, ExecutionOutcome{true, "sig", std::nullopt}, "req-1"}),
       reader(read_approval_response, written<ApprovalResponse>()), {}, {}, {}},
  };
}

// Copies the object without the member named key. A key that is absent gives a plain copy.
Value without(const Value& object, const std::string& key) {
  Value out = Value::object();
  for (const auto& m : object.members()) {
    if (m.key != key) out.set(m.key, m.value);
  }
  return out;
}

// Replaces or adds one member, then sorts the keys so the result's member order does not depend on
// where the member was inserted.
Value with(const Value& object, const std::string& key, Value value) {
  Value out = without(object, key);
  out.set(key, std::move(value));
  vorn_json::sort_keys(out);
  return out;
}

// A value of another type than `v`'s.
Value mistyped(const Value& v) { return v.is_string() || v.is_null() ? Value(true) : Value("text"); }

// The comparison is by compact text, so member order and number formatting must survive the round
// trip as well as the values.
TEST(DaemonRecordsRead, WhatIsReadWritesBackTheSame) {
  for (const auto& c : record_cases()) {
    SCOPED_TRACE(c.name);
    auto read = c.read(c.sample);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(vorn_json::to_compact(*read), vorn_json::to_compact(c.sample));
  }
}

// Each member of the written sample is tried three ways: removed, made null, and given the wrong
// type. Members the sample does not write are not checked here.
TEST(DaemonRecordsRead, EveryMemberIsRequiredTypedAndNullOnlyWhereAllowed) {
  for (const auto& c : record_cases()) {
    for (const auto& m : c.sample.members()) {
      SCOPED_TRACE(std::string(c.name) + "." + m.key);
      auto missing = c.read(without(c.sample, m.key));
      if (c.left_out.contains(m.key)) {
        EXPECT_TRUE(missing) << "a member the writer may leave out";
      } else {
        ASSERT_FALSE(missing);
        // Failures are wrapped as "The daemon's reply could not be read (" + record name + ": " +
        // message + ")".
        EXPECT_EQ(missing.error(), "The daemon's reply could not be read (" + std::string(c.name) +
                                       ": missing field `" + m.key + "`)");
      }
      auto null = c.read(with(c.sample, m.key, Value()));
      // A member in any_type also accepts null.
      EXPECT_EQ(null.has_value(), c.nullable.contains(m.key) || c.any_type.contains(m.key));
      if (!c.any_type.contains(m.key)) {
        // mistyped gives true for a string or null, and "text" for anything else. So a numeric,
        // boolean, object or array member always receives a string.
        auto wrong = c.read(with(c.sample, m.key, mistyped(m.value)));
        ASSERT_FALSE(wrong);
        EXPECT_NE(wrong.error().find("invalid type"), std::string::npos) << wrong.error();
      }
    }
  }
}

TEST(DaemonRecordsRead, MembersTheRecordDoesNotKnowAreSkipped) {
  for (const auto& c : record_cases()) {
    SCOPED_TRACE(c.name);
    // The unknown member must be read without error, and it must not appear when the record is
    // written back.
    auto read = c.read(with(c.sample, "added_later", Value("x")));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(vorn_json::to_compact(*read), vorn_json::to_compact(c.sample));
  }
}

// A list reader accepts an empty array, and it refuses null or a single record as "expected a
// sequence". One bad element fails the whole list with that element's message, under the record
// name "list of WalletResponse".
TEST(DaemonRecordsRead, AListIsAListOfWholeRecords) {
  const Value wallet = to_value(sample_wallet());
  auto two = read_wallet_list(Value::array({wallet, wallet}));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
  ASSERT_TRUE(read_wallet_list(Value::array()));
  EXPECT_TRUE(read_wallet_list(Value::array())->empty());
  struct Case {
    const char* what;
    Value reply;
    const char* error;
  };
  const Case cases[] = {
      {"null", Value(), "The daemon's reply could not be read (list of WalletResponse: invalid type: null, expected a sequence)"},
      {"one record", wallet, "The daemon's reply could not be read (list of WalletResponse: invalid type: map, expected a sequence)"},
      {"a bad element", Value::array({wallet, without(wallet, "name")}),
       "The daemon's reply could not be read (list of WalletResponse: missing field `name`)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = read_wallet_list(c.reply);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().to_string(), c.error);
  }
  // Every list reader refuses what is not a list.
  EXPECT_FALSE(read_token_balance_list(Value::object()));
  EXPECT_FALSE(read_slk_list_reply(Value::object()));
  EXPECT_FALSE(read_request_list(Value::object()));
  EXPECT_FALSE(read_address_book_list(Value::object()));
  EXPECT_FALSE(read_wc_session_list(Value::object()));
}

TEST(DaemonRecordsRead, AnOutcomeWithoutATrueOrFalseSuccessIsUnreadableWhereverItSits) {
  // A missing success, the string "true" and the number 1 must all be refused, whether the outcome
  // is read alone or nested in a request or approval.
  const Value sample = to_value(ExecutionOutcome{true, "sig", std::nullopt});
  for (const Value& outcome : {without(sample, "success"), with(sample, "success", Value("true")),
                               with(sample, "success", Value(1))}) {
    SCOPED_TRACE(vorn_json::to_compact(outcome));
    EXPECT_FALSE(read_execution_outcome(outcome));
    EXPECT_FALSE(read_request_response(with(to_value(sample_request()), "outcome", outcome)));
    EXPECT_FALSE(read_approval_response(
        with(to_value(ApprovalResponse{true, ExecutionOutcome{true, "sig", std::nullopt}, "r"}), "outcome", outcome)));
  }
}

TEST(DaemonRecordsRead, ASignedReplyMayLackItsSignatureButNotMistypeIt) {
  // Members other than signature, such as amount, are ignored.
  auto with_signature = read_signed_response(*vorn_json::parse(R"({"signature":"5x","amount":"1"})"));
  ASSERT_TRUE(with_signature);
  EXPECT_EQ(with_signature->signature, "5x");
  // An empty object reads with no signature, while a number signature and a null reply are
  // refused.
  auto none = read_signed_response(Value::object());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->signature);
  EXPECT_FALSE(read_signed_response(*vorn_json::parse(R"({"signature":5})")));
  EXPECT_FALSE(read_signed_response(Value()));
}

TEST(DaemonRecordsRead, ExportedSecretsAreBothTexts) {
  auto read = read_exported_secrets(*vorn_json::parse(R"({"private_key":"K","seed_phrase":"a b c"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->seed_phrase, "a b c");
  EXPECT_EQ(read->private_key, "K");
  // Both members are required strings. A missing seed_phrase, a null seed_phrase and a null reply
  // all fail.
  for (const char* reply : {R"({"private_key":"K"})", R"({"private_key":"K","seed_phrase":null})", "null"}) {
    SCOPED_TRACE(reply);
    EXPECT_FALSE(read_exported_secrets(*vorn_json::parse(reply)));
  }
}

TEST(DaemonRecordsRead, TheRequestReceivedEventReadsAsItIsWritten) {
  // Reads the data member of the event exactly as request_received_event built it.
  auto read = read_request_received(request_received_event("r1", "wallet_send", "Send 1 SOL").data);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->request_id, "r1");
  EXPECT_EQ(read->action, "wallet_send");
  EXPECT_EQ(read->description, "Send 1 SOL");
  EXPECT_FALSE(read_request_received(Value()));
}

// Each kind's details, as request_details writes them for a request, read by
// that kind's reader; a member taken away fails it.
TEST(DaemonRecordsRead, RequestDetailsReadAsTheirKindsRecord) {
  using Check = std::function<std::optional<std::string>(const Value&)>;
  // Adapts any reader to an optional error text, where nullopt means the read succeeded.
  const auto check = [](auto read) -> Check {
    return [read](const Value& v) -> std::optional<std::string> {
      auto r = read(v);
      if (r) return std::nullopt;
      return r.error().to_string();
    };
  };
  struct Case {
    const char* request;
    Check read;
  };
  const Case cases[] = {
      {R"({"type":"wallet_send","request_id":"r","wallet_name":"Cold","recipient":"FZF5","amount":"1.75"})",
       check(read_transfer_details)},
      {R"({"type":"wallet_token_send","request_id":"r","wallet_name":"Cold","mint":"M","recipient":"R","amount":"3"})",
       check(read_transfer_details)},
      {R"({"type":"wallet_swap","request_id":"r","wallet_name":"W","input_mint":"A","output_mint":"B","amount":"2"})",
       check(read_swap_details)},
      {R"({"type":"address_book_add","request_id":"r","name":"Al","address":"A","network":"solana"})",
       check(read_contact_details)},
      {R"({"type":"request_slk","request_id":"r","name":"k","wallet_names":["W"],"can_balance":true,"can_receive":false,)"
       R"("can_send":true,"can_sign":false,"whitelist":["R"],"duration_secs":60,"allowed_tokens":["M"],)"
       R"("token_constraints":{"M":{"max_amount_per_tx":"1","recipient_whitelist":["R"]}},"max_slippage_bps":30})",
       check(read_key_request_details)},
  };
  // Each request is parsed, turned into details, and read by its kind's reader. Then every written
  // member is removed in turn, and each removal must make the read fail, so every member is
  // required.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto request = mcp_request_from_text(c.request);
    ASSERT_TRUE(request);
    const Value details = request_details(*request);
    EXPECT_EQ(c.read(details), std::nullopt);
    for (const auto& m : details.members()) {
      SCOPED_TRACE(m.key);
      EXPECT_NE(c.read(without(details, m.key)), std::nullopt);
    }
  }
  // cases[4] is the key request. Only can_balance and can_send are true, giving the permissions
  // {"balance", "send"} in that order. total_budget, which is absent from the constraints, reads
  // as none.
  auto key = read_key_request_details(request_details(*mcp_request_from_text(cases[4].request)));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->permissions, (std::vector<std::string>{"balance", "send"}));
  EXPECT_EQ(key->token_limits.at("M").max_amount_per_tx, "1");
  EXPECT_EQ(key->token_limits.at("M").recipient_whitelist, (std::vector<std::string>{"R"}));
  EXPECT_FALSE(key->token_limits.at("M").total_budget);
}

// The kept sends of a wallet's details, as the daemon writes each one: every
// member required with its type (null where the send has none), the state one
// of its three words; the details' other members skipped.
TEST(DaemonRecordsRead, KeptSendsReadStrictlyFromTheWalletDetails) {
  const std::string landed =
      R"({"amount":"300000000","command_id":"C1","kind":"transfer","mint":null,"recipient":"P",)"
      R"("settled_at":"2026-01-01T10:00:00+00:00","signature":"S1","state":"landed",)"
      R"("text":"Landed: the transfer that may have landed did land (signature S1)."})";
  const std::string unsure =
      R"({"amount":null,"command_id":null,"kind":"swap","mint":"M","recipient":null,"settled_at":null,"signature":"S2",)"
      R"("state":"unsure","text":"May have landed"})";
  // The details' id and name are not send records, and read_kept_sends must skip them.
  const Value details = *vorn_json::parse(R"({"id":"w","name":"Main","kept_sends":[)" + landed + "," + unsure + "]}");
  auto read = read_kept_sends(details);
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].state, KeptSendState::Landed);
  EXPECT_EQ((*read)[0].recipient, "P");
  EXPECT_EQ((*read)[0].amount, "300000000");
  EXPECT_EQ((*read)[0].text, "Landed: the transfer that may have landed did land (signature S1).");
  EXPECT_EQ((*read)[0].command_id, "C1");
  EXPECT_EQ((*read)[1].state, KeptSendState::Unsure);
  EXPECT_EQ((*read)[1].signature, "S2");
  EXPECT_FALSE((*read)[1].settled_at);
  EXPECT_FALSE((*read)[1].command_id);

  const Value one = *vorn_json::parse(landed);
  // Entries with an empty reason check only that the read fails. Those two entries append a second
  // state or command_id member to the landed text.
  const std::pair<Value, std::string> refused[] = {
      {*vorn_json::parse(R"({"id":"w"})"), "WalletDetails: missing field `kept_sends`"},
      {*vorn_json::parse(R"({"kept_sends":null})"), "WalletDetails: invalid type: null, expected a sequence"},
      {*vorn_json::parse(R"({"kept_sends":[)" + landed.substr(0, landed.size() - 1) + R"(,"state":"gone"}]})"), ""},
      {*vorn_json::parse(R"({"kept_sends":[)" + vorn_json::to_compact(without(one, "signature")) + "]}"),
       "WalletDetails: missing field `signature`"},
      {*vorn_json::parse(R"({"kept_sends":[)" + vorn_json::to_compact(without(one, "text")) + "]}"),
       "WalletDetails: missing field `text`"},
      {*vorn_json::parse(R"({"kept_sends":[)" + vorn_json::to_compact(without(one, "command_id")) + "]}"),
       "WalletDetails: missing field `command_id`"},
      {*vorn_json::parse(R"({"kept_sends":[)" + landed.substr(0, landed.size() - 1) + R"(,"command_id":7}]})"), ""},
  };
  for (const auto& [reply, why] : refused) {
    SCOPED_TRACE(vorn_json::to_compact(reply));
    auto r = read_kept_sends(reply);
    ASSERT_FALSE(r);
    if (!why.empty()) {
      // The error keeps the record name and the message apart, and they are joined here as
      // "record: message".
      EXPECT_EQ(r.error().record + ": " + r.error().message, why);
    }
  }
}

// A settled send's event names the command that asked for it (null for an
// agent's send) beside its signature; each member is required.
TEST(DaemonRecordsRead, ASettledSendNamesItsCommandBesideItsSignature) {
  const Value own = *vorn_json::parse(
      R"({"command_id":"C1","recipient":"P","signature":"S1","state":"landed","text":"Landed","wallet_id":"W"})");
  auto read = read_send_settled(own);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->command_id, "C1");
  EXPECT_EQ(read->signature, "S1");
  EXPECT_EQ(read->state, KeptSendState::Landed);
  EXPECT_EQ(read->wallet_id, "W");
  Value agents = own;
  // A null command_id is accepted and reads as none.
  agents.set("command_id", Value());
  auto none = read_send_settled(agents);
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_FALSE(none->command_id);
  // Each member must be present, command_id included, even though it may be null.
  for (const char* member : {"command_id", "signature", "state", "text", "wallet_id"}) {
    SCOPED_TRACE(member);
    EXPECT_FALSE(read_send_settled(without(own, member)));
  }
}

// The earlier send a waiting transfer repeats is part of its details' record:
// left out, it is none; given, each of its members is required.
TEST(DaemonRecordsRead, ATransfersEarlierSendIsReadWithItsDetails) {
  auto request = mcp_request_from_text(
      R"({"type":"wallet_send","request_id":"r","wallet_name":"Cold","recipient":"FZF5","amount":"1.75"})");
  ASSERT_TRUE(request);
  Value details = request_details(*request);
  // Details without an earlier_send member read with earlier_send empty.
  auto plain = read_transfer_details(details);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->earlier_send);
  Value earlier = Value::object();
  earlier.set("landed", true);
  earlier.set("signature", "S1");
  earlier.set("text", "An earlier send of the same amount to the same recipient landed (signature S1): approving pays again.");
  details.set("earlier_send", earlier);
  auto repeat = read_transfer_details(details);
  ASSERT_TRUE(repeat) << repeat.error().to_string();
  ASSERT_TRUE(repeat->earlier_send);
  EXPECT_TRUE(repeat->earlier_send->landed);
  EXPECT_EQ(repeat->earlier_send->signature, "S1");
  // Once earlier_send is given, each of its three members is required, and a non-object value for
  // it is also refused.
  for (const char* member : {"landed", "signature", "text"}) {
    SCOPED_TRACE(member);
    Value broken = details;
    broken.set("earlier_send", without(earlier, member));
    EXPECT_FALSE(read_transfer_details(broken));
  }
  Value wrong = details;
  wrong.set("earlier_send", "S1");
  EXPECT_FALSE(read_transfer_details(wrong));
}

TEST(DaemonErrorCodes, ARefusedPasswordIsCodedBesideItsTextAndAnUnknownCodeIsNoneAtAll) {
  // The code is written as a "code" member beside the error text, and the response reads back
  // equal to what was written.
  const DaemonResponse refused = error_response(std::string("c1"), "Wrong password", DaemonErrorCode::WrongPassword);
  EXPECT_EQ(to_json(refused), R"({"id":"c1","status":"error","error":"Wrong password","code":"wrong_password"})");
  auto read = daemon_response_from_text(to_json(refused));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, refused);
  // Without a code nothing is added: what every other failure looks like stays as it was.
  EXPECT_EQ(to_json(error_response(std::string("c1"), "Wallet not found")),
            R"({"id":"c1","status":"error","error":"Wallet not found"})");
  // A code word the reader does not know and a non-string code both leave the response readable.
  // The error text is kept and the code reads as none.
  for (const char* line : {R"({"id":"c1","status":"error","error":"x","code":"from_a_newer_daemon"})",
                           R"({"id":"c1","status":"error","error":"x","code":7})"}) {
    SCOPED_TRACE(line);
    auto unknown = daemon_response_from_text(line);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->error, "x");
    EXPECT_FALSE(unknown->code);
  }
}

}  // namespace

}  // namespace daemon_records_read_test
