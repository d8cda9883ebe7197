// The chain readings' fixture: a key route daemon whose tests read what the
// peer was asked while unsure sends were settled.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/landing.hpp"
#include "json/parse.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {

class ChainReadings : public KeyRoute {
 protected:
  void TearDown() override {
    RpcPeer::shared().control("clearFaults");
    KeyRoute::TearDown();
  }

  // The daemon again, asking the chain about unsure sends every 100 ms.
  void restart_with_quick_checks() { restart_settling_every(100ms); }

  // `count` answers of the peer for `method`, each taken by one call.
  static void answers(const std::string& method, const std::string& result, int count) {
    auto parsed = vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}");
    if (!parsed) vorn_test::stop_test("bad answer text: " + result);
    std::vector<vorn_json::Value> list;
    for (int i = 0; i < count; ++i) {
      vorn_json::Value f = fields({{"method", method}, {"status", 200}});
      f.set("body", *parsed);
      list.push_back(std::move(f));
    }
    RpcPeer::shared().control("faults",
                              fields({{"route", "rpc"}, {"faults", vorn_json::Value::array(std::move(list))}}));
  }

  vorn_json::Value newest_use() {
    const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    if (!uses.is_array() || uses.items().empty()) vorn_test::stop_test("no use recorded");
    return uses.items()[0];
  }
  std::string newest_outcome() { return newest_use().find("outcome")->as_string(); }

  // A keyed send of `amount` SOL that landed while the reading of its
  // confirmation was dropped: its agent was told it may have landed.
  void landed_unanswered(const std::string& token, const std::string& to, const std::string& amount) {
    fault("getSignatureStatuses", fields({{"drop", true}}));
    auto sent = keyed(token, Request{Request::WalletSend{"paid", "payer", to, amount}});
    auto* unsure = std::get_if<Response::TransactionResult>(&sent.kind);
    ASSERT_TRUE(unsure && !unsure->success && unsure->signature) << zere_zover::to_json(sent);
    ASSERT_EQ(newest_outcome(), "unknown");
  }

  // The chain calls of settling passes the peer saw since its log was
  // cleared, in order; a status reading with how many signatures it asked, a
  // block reading marked when it asked the block's transactions.
  static std::vector<std::string> settling_calls() {
    std::vector<std::string> calls;
    const vorn_json::Value log = RpcPeer::shared().control("log");
    for (const auto& e : log.find("log")->items()) {
      const vorn_json::Value* method = e.find("rpcMethod");
      if (!method || !method->is_string()) continue;
      const std::string& m = method->as_string();
      if (m == "getSignatureStatuses") {
        calls.push_back(m + "(" + std::to_string(e.find("params")->items()[0].items().size()) + ")");
      } else if (m == "getBlock") {
        const auto& params = e.find("params")->items();
        const vorn_json::Value* details = params.size() > 1 ? params[1].find("transactionDetails") : nullptr;
        const bool listed = details && details->is_string() && details->as_string() == "signatures";
        calls.push_back(listed ? "getBlock(signatures)" : "getBlock");
      } else if (m == "getEpochInfo" || m == "getFirstAvailableBlock" || m == "getSignaturesForAddress" ||
                 m == "getBlocks") {
        calls.push_back(m);
      }
    }
    return calls;
  }

  // How the key's use whose send is `signature` ended: "success", "failed",
  // "unknown" while it may still land.
  std::string outcome_of(const std::string& signature) {
    const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    for (const auto& u : uses.items())
      if (const vorn_json::Value* tx = u.find("tx_id"); tx && tx->is_string() && tx->as_string() == signature)
        return u.find("outcome")->as_string();
    return "no use names " + signature;
  }

  // How many settling passes the peer saw since its log was cleared.
  static std::ptrdiff_t passes() { return std::ranges::count(settling_calls(), std::string("getEpochInfo")); }

  // The signature of the key's newest use.
  std::string newest_signature() {
    const vorn_json::Value use = newest_use();
    const vorn_json::Value* tx = use.find("tx_id");
    if (!tx || !tx->is_string()) vorn_test::stop_test("the newest use names no transaction: " + json(use));
    return tx->as_string();
  }

  // The same keyed payment asked again under a new request id: refused while
  // `earlier` may still land, naming it.
  void expect_repeat_held(const std::string& token, const std::string& request_id, const std::string& to,
                          const std::string& amount, const std::string& earlier) {
    auto r = keyed(token, Request{Request::WalletSend{request_id, "payer", to, amount}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
    EXPECT_FALSE(t->success);
    EXPECT_EQ(t->code, std::optional<std::string>("earlier_send_may_land")) << zere_zover::to_json(r);
    EXPECT_EQ(vorn_core::held_for_earlier_signature(t->error.value_or("")), earlier) << t->error.value_or("");
  }

  // A keyed send the node dropped (its agent told it may have landed), then
  // the chain far past its bound.
  void dropped_past_bound(const std::string& token, const std::string& request_id, const std::string& to,
                          const std::string& amount) {
    fault("sendTransaction", fields({{"drop", true}}));
    auto r = keyed(token, Request{Request::WalletSend{request_id, "payer", to, amount}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_TRUE(t && !t->success && t->signature) << zere_zover::to_json(r);
    EXPECT_NE(t->error.value_or("").find("may have landed"), std::string::npos) << t->error.value_or("");
    RpcPeer::shared().control("advanceBlocks", fields({{"count", 400}}));
  }
};

}  // namespace dadur::test
