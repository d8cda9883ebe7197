/*
 * Checks the readers and writers for the session types: proposals, JSON-RPC requests and
 * responses, settlements, stored namespaces and relay protocols. Readers are driven through
 * vorn_json::from_value or the *_from_text helpers. The tests pin both which inputs are refused
 * and the exact error messages, while the writer tests pin the exact compact text, key order
 * included.
 */
#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "wc/types.hpp"

using namespace vorn_wc;
using vorn_json::Value;

namespace {

// Parses the text and hands the parsed value to read_session_proposal, so a test sees only that
// reader's verdict.
std::expected<SessionProposal, vorn_json::Error> proposal(std::string_view text) {
  return vorn_json::from_value(*vorn_json::parse(text), read_session_proposal);
}

// Collapses a result to "ok" or to its error message, so one string comparison covers both
// outcomes.
std::string error_of(auto result) { return result ? std::string("ok") : result.error().message; }

// A complete proposer object, spliced between an id and requiredNamespaces to build whole
// proposals.
constexpr std::string_view kProposer =
    R"("proposer":{"publicKey":"ab","metadata":{"name":"D","description":"d","url":"u","icons":[]}})";

}  // namespace

TEST(WcTypes, ProposalDefaultsAndRequiredFields) {
  // Only id, proposer and requiredNamespaces are given, so every other field must fall back to its
  // empty default, as must the namespace's chains.
  auto p = proposal(std::string(R"({"id":1,)") + std::string(kProposer) +
                    R"(,"requiredNamespaces":{"solana":{"methods":["m"]}}})");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->optional_namespaces.empty());
  EXPECT_TRUE(p->relays.empty());
  EXPECT_TRUE(p->required_namespaces.at("solana").chains.empty());
  EXPECT_EQ(p->proposer.metadata.name, "D");

  // An explicit null for relays is refused rather than read as absent.
  EXPECT_NE(error_of(proposal(std::string(R"({"id":1,)") + std::string(kProposer) +
                              R"(,"requiredNamespaces":{},"relays":null})")),
            "ok");
  EXPECT_EQ(error_of(proposal(std::string("{") + std::string(kProposer) + R"(,"requiredNamespaces":{}})")),
            "missing field `id`");
  // Within a namespace, methods is required even though chains may be left out.
  EXPECT_EQ(error_of(proposal(std::string(R"({"id":1,)") + std::string(kProposer) +
                              R"(,"requiredNamespaces":{"x":{"chains":[]}}})")),
            "missing field `methods`");
}

TEST(WcTypes, RequestReadingRules) {
  // Ids must be non-negative integers, so -1, 1.5 and "1" are all refused. params must be present
  // but may be null, and an unknown key such as topic is ignored. The array form is positional and
  // must have exactly four elements.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"id":0,"jsonrpc":"2.0","method":"m","params":null,"topic":"x"})", "ok"},
      {R"({"id":-1,"jsonrpc":"2.0","method":"m","params":{}})", "invalid"},
      {R"({"id":1.5,"jsonrpc":"2.0","method":"m","params":{}})", "invalid"},
      {R"({"id":"1","jsonrpc":"2.0","method":"m","params":{}})", "invalid"},
      {R"({"id":1,"jsonrpc":"2.0","method":"m"})", "missing field `params`"},
      {R"({"id":1,"id":2,"jsonrpc":"2.0","method":"m","params":{}})", "duplicate field `id`"},
      {R"([1,"2.0","m",{}])", "ok"},
      {R"([1,"2.0","m"])", "invalid length 3, expected struct JsonRpcRequest with 4 elements"},
      {R"([1,"2.0","m",{},5])", "invalid"},
  };
  for (const auto& [text, want] : cases) {
    auto r = json_rpc_request_from_text(text);
    std::string got = r ? "ok" : r.error().message;
    // Cases marked "invalid" check only that reading fails, not the message text.
    if (want == "invalid") {
      EXPECT_FALSE(r) << text;
    } else {
      EXPECT_EQ(got, want) << text;
    }
  }
}

TEST(WcTypes, WritersKeepDeclaredOrderAndSortGenericValues) {
  auto params = Value::object();
  // Keys are set as z then a, and the expected text shows them sorted.
  params.set("z", 1).set("a", 2);
  // The request's own fields come in declared order (id, jsonrpc, method, params), while the
  // generic params object is written with its keys sorted.
  EXPECT_EQ(to_compact_text(JsonRpcRequest::create(42, "wc_sessionSettle", params)),
            R"({"id":42,"jsonrpc":"2.0","method":"wc_sessionSettle","params":{"a":2,"z":1}})");
  EXPECT_EQ(to_compact_text(JsonRpcResponse::user_rejected(9)),
            R"({"id":9,"jsonrpc":"2.0","error":{"code":5000,"message":"User rejected the request"}})");
  EXPECT_EQ(to_compact_text(JsonRpcResponse::success(3, Value())), R"({"id":3,"jsonrpc":"2.0","result":null})");

  auto back = vorn_json::from_value(*vorn_json::parse(R"({"id":3,"jsonrpc":"2.0","result":null})"),
                                    read_json_rpc_response);
  ASSERT_TRUE(back);
  // A null result reads back as an absent result, and with no error key the error is absent too.
  EXPECT_FALSE(back->result);
  EXPECT_FALSE(back->error);
}

TEST(WcTypes, SettlementValueHasSortedKeysEverywhere) {
  SessionSettlement s;
  // With no relay data, the relay object is written with only its protocol.
  s.relay = {"irn", std::nullopt};
  s.namespaces["solana"] = {{"solana:x"}, {"solana_signMessage"}, {"accountsChanged"}, {"solana:x:W"}};
  s.pairing_topic = "pt";
  s.controller = {"pk", {"VORN Wallet", "desc", "https://v", {"i"}}};
  s.expiry = 7;
  // Every object, including the nested controller metadata and each namespace, is written with its
  // keys in alphabetical order.
  EXPECT_EQ(vorn_json::to_compact(settlement_to_value(s)),
            R"({"controller":{"metadata":{"description":"desc","icons":["i"],"name":"VORN Wallet","url":"https://v"},)"
            R"("publicKey":"pk"},"expiry":7,"namespaces":{"solana":{"accounts":["solana:x:W"],"chains":["solana:x"],)"
            R"("events":["accountsChanged"],"methods":["solana_signMessage"]}},"pairingTopic":"pt","relay":{"protocol":"irn"}})");
}

TEST(WcTypes, StoredNamespacesRoundTripAndDefaultEvents) {
  SettledNamespaces ns;
  ns["solana"] = {{"c"}, {"m"}, {"e"}, {"a"}};
  const auto text = settled_namespaces_to_text(ns);
  // Stored namespaces keep the field order chains, methods, events, accounts rather than sorting
  // them.
  EXPECT_EQ(text, R"({"solana":{"chains":["c"],"methods":["m"],"events":["e"],"accounts":["a"]}})");
  auto back = settled_namespaces_from_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, ns);

  // events may be left out and reads back empty, but chains may not, and an array in place of the
  // namespace object is refused.
  auto no_events = settled_namespaces_from_text(R"({"s":{"chains":[],"methods":[],"accounts":[]}})");
  ASSERT_TRUE(no_events);
  EXPECT_TRUE(no_events->at("s").events.empty());
  EXPECT_FALSE(settled_namespaces_from_text(R"({"s":{"methods":[],"accounts":[]}})"));
  EXPECT_FALSE(settled_namespaces_from_text(R"({"s":["c","m"]})"));
}

TEST(WcTypes, RelayProtocolNullDataIsAbsent) {
  auto r = vorn_json::from_value(*vorn_json::parse(R"({"protocol":"irn","data":null})"), read_relay_protocol);
  ASSERT_TRUE(r);
  // A null data is read as absent.
  EXPECT_FALSE(r->data);
  auto bad = vorn_json::from_value(*vorn_json::parse("5"), read_app_metadata);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "invalid type: integer `5`, expected struct AppMetadata");
}
