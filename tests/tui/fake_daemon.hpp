// A stand-in for the request connection: records every action and answers
// from a table by action name. An action the table does not name fails the
// test: each test says what the daemon answers to everything it asks.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "daemon/wallet_response.hpp"
#include "proto/daemon_records.hpp"
#include "tui/app.hpp"
#include "tui/daemon_port.hpp"
#include "tui/daemon_reply.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_test {

// The wallets as the daemon's WalletList reply lists them.
inline vorn_json::Value wallet_list_reply(const std::vector<vorn_wallet::Wallet>& wallets) {
  std::vector<zere_zover::WalletResponse> listed;
  for (const auto& w : wallets) listed.push_back(dadur::client_listener::wallet_response(w));
  return zere_zover::to_list_value<zere_zover::WalletResponse>(listed);
}

// A wallet's balance as the daemon's WalletBalance reply gives it, read from the chain.
inline vorn_json::Value balance_reply(const vorn_wallet::Wallet& wallet) {
  vorn_json::Value data = zere_zover::to_value(
      zere_zover::BalanceResponse{wallet.id, wallet.name, wallet.balance, zere_zover::sol_text(wallet.balance)});
  data.set("from_chain", vorn_json::Value(true));
  data.set("read_at", vorn_json::Value(zere_zover::reply_time_text(vorn_codec::utc_now())));
  return data;
}

// The daemon's reply to an action it only confirms, as the daemon writes it;
// none for an action whose reply carries data.
inline std::optional<vorn_json::Value> acknowledgement(const zere_zover::DaemonAction& action) {
  using A = zere_zover::DaemonAction;
  using vorn_json::Value;
  const auto yes = [](std::string key) { return Value::object({{std::move(key), Value(true)}}); };
  if (const auto* deny = std::get_if<A::DenyRequest>(&action.kind)) {
    return Value::object({{"denied", Value(true)}, {"request_id", Value(deny->request_id)}});
  }
  if (const auto* approve = std::get_if<A::ApproveRequest>(&action.kind)) {
    const auto outcome = Value::object({{"error", Value()}, {"signature", Value()}, {"success", Value(true)}});
    return Value::object({{"approved", Value(true)}, {"outcome", outcome}, {"request_id", Value(approve->request_id)}});
  }
  if (const auto* pin = std::get_if<A::WalletPin>(&action.kind)) return Value::object({{"pinned", Value(pin->pinned)}});
  static const std::map<std::string_view, std::string_view> kConfirmedBy = {
      {"UnlockWallet", "unlocked"},       {"WalletUpdateSettings", "updated"},  {"WalletRename", "renamed"},
      {"WalletChangeProtection", "changed"}, {"WalletDelete", "deleted"},     {"SlkRevoke", "revoked"},
      {"SlkDelete", "deleted"},           {"DeleteRequest", "deleted"},       {"AddressBookUpdate", "updated"},
      {"AddressBookDelete", "deleted"},   {"UpdateSettings", "saved"},        {"UpdateRpcOverrides", "saved"},
      {"WcDisconnect", "disconnected"},   {"WcRejectProposal", "rejected"},
  };
  if (const auto it = kConfirmedBy.find(zere_zover::name(action)); it != kConfirmedBy.end()) {
    return yes(std::string(it->second));
  }
  if (std::holds_alternative<A::WcConnect>(action.kind)) {
    return Value::object({{"status", Value("pairing initiated")}});
  }
  return std::nullopt;
}

struct FakeDaemon {
  std::vector<zere_zover::DaemonAction> sent;
  std::map<std::string, vorn::tui::DaemonReply> replies;
  // Replies made when asked, by action name; they go before `replies`.
  std::map<std::string, std::function<vorn::tui::DaemonReply(const zere_zover::DaemonAction&)>> answers;
  // Actions confirmed as the daemon confirms them (see acknowledgement), when
  // neither `answers` nor `replies` name them.
  std::set<std::string, std::less<>> confirmed;

  void confirm(std::initializer_list<std::string_view> names) {
    for (auto n : names) confirmed.emplace(n);
  }

  vorn::tui::DaemonRequest handler() {
    return [this](zere_zover::DaemonAction a) -> vorn::tui::DaemonReply {
      const std::string name(zere_zover::name(a));
      sent.push_back(std::move(a));
      if (auto made = answers.find(name); made != answers.end()) return made->second(sent.back());
      auto it = replies.find(name);
      if (it == replies.end() && confirmed.contains(name)) {
        if (auto ack = acknowledgement(sent.back())) return *std::move(ack);
        ADD_FAILURE() << name << " carries data: the test must say its reply";
      }
      if (it == replies.end()) {
        ADD_FAILURE() << "the fake daemon has no answer to " << name;
        return std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("no answer to " + name));
      }
      return it->second;
    };
  }
  // A port answered by this daemon (see DaemonPort::stand_in): as from the real
  // daemon, a reply reaches the App at the next drain (see pump).
  std::shared_ptr<vorn::tui::DaemonPort> port() { return vorn::tui::DaemonPort::stand_in(handler()); }
  // WalletList answers with `app`'s own list: a reload keeps the wallets as the test set them up.
  void keep_wallets_of(const vorn::tui::App& app) {
    answers["WalletList"] = [&app](const zere_zover::DaemonAction&) -> vorn::tui::DaemonReply {
      return wallet_list_reply(app.shared.wallets);
    };
  }
  // WalletBalance and WalletTokenList answer that every wallet asked about
  // holds `lamports`, read from the chain, and `tokens`.
  void answer_holdings(std::uint64_t lamports, std::vector<zere_zover::TokenBalanceResponse> tokens = {}) {
    answers["WalletBalance"] = [lamports](const zere_zover::DaemonAction& a) -> vorn::tui::DaemonReply {
      vorn_wallet::Wallet w;
      w.id = vorn_codec::parse_uuid(std::get<zere_zover::DaemonAction::WalletBalance>(a.kind).wallet_id).value_or(vorn_codec::Uuid{});
      w.balance = lamports;
      return balance_reply(w);
    };
    answers["WalletTokenList"] = [tokens](const zere_zover::DaemonAction&) -> vorn::tui::DaemonReply {
      return zere_zover::to_list_value<zere_zover::TokenBalanceResponse>(tokens);
    };
  }
  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& a : sent) n += zere_zover::name(a) == name ? 1 : 0;
    return n;
  }
};

// The daemon's refusal of a password, coded as the daemon codes it, in `text`.
inline vorn::tui::DaemonReply refused_password(std::string text = "Wrong password") {
  return std::unexpected(
      ziza_dodezi::DaemonClientError::daemon_error(std::move(text), zere_zover::DaemonErrorCode::WrongPassword));
}

// An interface answered by `daemon`, on the Wallets tab with its content
// focused, holding one wallet "Main" with the id `id`.
inline vorn::tui::App wallets_tab_holding_main(FakeDaemon& daemon, std::string_view id) {
  vorn::tui::App app = vorn::tui::App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  vorn_wallet::Wallet w;
  w.id = vorn_codec::parse_uuid(id).value_or(vorn_codec::Uuid{});
  w.name = "Main";
  app.shared.wallets = {w};
  app.current_tab = vorn::tui::Tab::Wallets;
  app.content_focused = true;
  return app;
}

}  // namespace vorn_test
