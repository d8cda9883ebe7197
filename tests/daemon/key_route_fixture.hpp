// The key route's fixture: a daemon on the local RPC peer, with helpers that
// fund wallets, create keys and send keyed requests as an agent on link.sock.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/wallet_delete_as_shown.hpp"
#include "../wallet/rpc_peer.hpp"
#include "daemon_fixture.hpp"
#include "json/parse.hpp"

namespace dadur::test {

using namespace std::chrono_literals;
using vorn_wallet::test::RpcPeer;
using vorn_wallet::test::fields;

class KeyRoute : public DaemonFixture {
 protected:
  void SetUp() override {
    DaemonFixture::SetUp();
    ASSERT_TRUE(RpcPeer::shared().ok()) << "rpc_server.js did not start";
    RpcPeer::shared().control("clearFaults");
  }

  // A cleartext wallet on the local RPC peer, funded and unlocked.
  vorn_json::Value funded_wallet(const std::string& name) {
    auto created = ok_data(Action{Action::WalletCreate{name, std::nullopt, "solana"}});
    const std::string id = created.find("id")->as_string();
    ok_data(Action{Action::WalletUpdateSettings{id, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
    ok_data(Action{Action::WalletAirdrop{id, 2.0}});
    ok_data(Action{Action::UnlockWallet{id, ""}});
    return created;
  }

  std::string create_key(const std::string& wallet_id, const std::string& total, bool fallback = false,
                         std::vector<std::string> more_wallets = {}) {
    Action::SlkCreate k;
    k.name = "agent";
    k.wallet_ids = {wallet_id, "not-a-uuid"};
    for (auto& w : more_wallets) k.wallet_ids.push_back(std::move(w));
    k.duration_secs = 3600;
    k.can_balance = true;
    k.can_send = true;
    k.total_amount = total;
    k.all_addresses = true;
    k.fallback_to_approval = fallback;
    auto created = ok_data(Action{k});
    return created.find("token")->as_string();
  }

  static std::string send_line(const std::string& token, const std::string& request_id, const std::string& wallet,
                               const std::string& to, const std::string& amount) {
    zere_zover::McpRequestEnvelope envelope{token, Request{Request::WalletSend{request_id, wallet, to, amount}}};
    return zere_zover::to_json(envelope);
  }

  // One keyed request on a fresh agent connection; its answer.
  Response keyed(const std::string& token, Request request, std::chrono::milliseconds wait = 60s) {
    AgentConnection agent(daemon->agent_socket());
    agent.send_line(zere_zover::to_json(zere_zover::McpRequestEnvelope{token, std::move(request)}));
    auto r = agent.read_response(wait);
    EXPECT_TRUE(r.has_value());
    return r ? *r : zere_zover::McpResponse{zere_zover::McpResponse::Error{std::string(), "no answer"}};
  }

  // The active key's amount_used as the human's key list shows it.
  std::string amount_used() {
    auto keys = ok_data(Action{Action::SlkList{}});
    std::vector<std::string> used;
    for (const auto& k : keys.items())
      if (k.find("status")->as_string() == "Active") used.push_back(k.find("amount_used")->as_string());
    EXPECT_EQ(used.size(), 1u);
    return used.empty() ? std::string() : used[0];
  }

  // Queues one fault of the RPC peer for the next call of `method`.
  static void fault(const std::string& method, vorn_json::Value fields) {
    fields.set("method", method);
    vorn_json::Value faults = vorn_json::Value::object();
    faults.set("route", "rpc");
    faults.set("faults", vorn_json::Value::array({std::move(fields)}));
    RpcPeer::shared().control("faults", faults);
  }

  // The parked request's details as compact JSON; what they say of the key
  // that sent it to the human, alone, in `sent_by_key`.
  std::string parked_details(const std::string& id, std::string* sent_by_key) {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& r : rows.items()) {
      if (r.find("id")->as_string() != id) continue;
      const vorn_json::Value* details = r.find("details");
      if (!details || details->is_null()) return "no details";
      const vorn_json::Value* sent = details->find("sent_by_key");
      *sent_by_key = sent ? json(*sent) : "none";
      return json(*details);
    }
    return "no request " + id;
  }

  // The id of the one active key.
  std::string active_key_id() {
    std::vector<std::string> ids;
    const vorn_json::Value keys = ok_data(Action{Action::SlkList{}});
    for (const auto& k : keys.items())
      if (k.find("status")->as_string() == "Active") ids.push_back(k.find("id")->as_string());
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? std::string() : ids[0];
  }

  // A key over one wallet with the grants and limits of `grants`; its token.
  std::string key_with(const std::string& wallet_id, zere_zover::SlkGrantInput grants, bool fallback = false) {
    Action::SlkCreate k;
    static_cast<zere_zover::SlkGrantInput&>(k) = std::move(grants);
    k.name = "agent";
    k.wallet_ids = {wallet_id};
    k.duration_secs = 3600;
    k.all_addresses = true;
    k.fallback_to_approval = fallback;
    return ok_data(Action{k}).find("token")->as_string();
  }

  // Deletes the wallet as its question asks once it showed all it holds.
  void delete_wallet_as_shown(const std::string& wallet) {
    ok_data(vorn_test::wallet_delete_as_shown([this](Action a) { return ok_data(std::move(a)); }, wallet));
  }

  // Tokens on the peer.
  static std::string create_mint(int decimals) {
    return RpcPeer::shared().control("createMint", fields({{"decimals", decimals}, {"program", "spl"}}))
        .find("mint")
        ->as_string();
  }
  static std::string mint_to(const std::string& mint, const std::string& owner, std::uint64_t amount) {
    return RpcPeer::shared()
        .control("mintTo", fields({{"mint", mint}, {"owner", owner}, {"amount", amount}}))
        .find("account")
        ->as_string();
  }
  static std::string ata(const std::string& mint, const std::string& owner) {
    return RpcPeer::shared().control("ata", fields({{"mint", mint}, {"owner", owner}})).find("account")->as_string();
  }
  // Raw units in a token account; "none" when it does not exist.
  static std::string token_balance(const std::string& account) {
    const vorn_json::Value reply = RpcPeer::shared().control("tokenBalance", fields({{"account", account}}));
    const vorn_json::Value* amount = reply.find("amount");
    return amount && amount->is_string() ? amount->as_string() : "none";
  }
  static bool exists(const std::string& address) {
    return RpcPeer::shared().control("accountExists", fields({{"address", address}})).find("exists")->as_bool();
  }

  // The address of a new wallet, that holds nothing.
  std::string new_address() {
    static int n = 0;
    return ok_data(Action{Action::WalletCreate{"payee-" + std::to_string(n++), std::nullopt, "solana"}})
        .find("address")
        ->as_string();
  }

  // The daemon again, asking the chain about sends that may still land every `period`.
  void restart_settling_every(std::chrono::milliseconds period) {
    daemon->stop();
    daemon.reset();
    DaemonOptions o = test_options(dir.path());
    o.service.unsure_send_check = period;
    start(std::move(o));
  }

  // The daemon again, with swaps going to the peer's aggregator stand-ins (and
  // RPC calls given up after `rpc_timeout`, sends that may still land asked of
  // the chain every `settle_every`, when set; with `slot_pauses`, readings
  // asked again really wait their slot in between).
  void restart_with_peer_swaps(std::optional<std::chrono::milliseconds> rpc_timeout = std::nullopt,
                               std::optional<std::chrono::milliseconds> settle_every = std::nullopt,
                               bool slot_pauses = false) {
    daemon->stop();
    daemon.reset();
    start(peer_swap_options(rpc_timeout, settle_every, slot_pauses));
  }
  DaemonOptions peer_swap_options(std::optional<std::chrono::milliseconds> rpc_timeout = std::nullopt,
                                  std::optional<std::chrono::milliseconds> settle_every = std::nullopt,
                                  bool slot_pauses = false) {
    auto options = test_options(dir.path());
    if (slot_pauses) options.service.rpc_tuning.sleep = {};
    if (rpc_timeout) options.service.rpc_tuning.http.total_timeout = *rpc_timeout;
    if (settle_every) options.service.unsure_send_check = *settle_every;
    const std::string base = RpcPeer::shared().base();
    options.service.swap_dispatcher = [base](std::optional<std::string> jupiter, std::optional<std::string> raydium) {
      return vorn_wallet::test::peer_swap_dispatcher(base, std::move(jupiter), std::move(raydium));
    };
    return options;
  }

  // The validation code of a key's refusal, or the answer as JSON.
  static std::string code_of(const Response& r) {
    if (const auto* refused = std::get_if<Response::SlkValidationError>(&r.kind))
      return std::string(refused->error.code());
    return zere_zover::to_json(r);
  }

  void wait_pending(const std::string& id) {
    for (int i = 0; i < 2000; ++i) {
      auto rows = ok_data(Action{Action::ListRequests{}});
      for (const auto& r : rows.items())
        if (r.find("id")->as_string() == id) return;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "request " << id << " never waited for the human";
  }
};

}  // namespace dadur::test
