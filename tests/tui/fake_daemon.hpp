// A stand-in for the request connection: records every action and answers
// from a table by action name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "json/parse.hpp"
#include "daemon/wallet_response.hpp"
#include "proto/daemon_records.hpp"
#include "tui/app.hpp"
#include "tui/daemon_reply.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_test {

// The wallets as the daemon's WalletList reply lists them.
inline vorn_json::Value wallet_list_reply(const std::vector<vorn_wallet::Wallet>& wallets) {
  std::vector<zere_zover::WalletResponse> listed;
  for (const auto& w : wallets) listed.push_back(dadur::client_listener::wallet_response(w));
  return zere_zover::to_list_value<zere_zover::WalletResponse>(listed);
}

struct FakeDaemon {
  std::vector<zere_zover::DaemonAction> sent;
  std::map<std::string, vorn::tui::DaemonReply> replies;
  // Replies made when asked, by action name; they go before `replies`.
  std::map<std::string, std::function<vorn::tui::DaemonReply(const zere_zover::DaemonAction&)>> answers;

  vorn::tui::DaemonRequest handler() {
    return [this](zere_zover::DaemonAction a) -> vorn::tui::DaemonReply {
      const std::string name(zere_zover::name(a));
      sent.push_back(std::move(a));
      if (auto made = answers.find(name); made != answers.end()) return made->second(sent.back());
      auto it = replies.find(name);
      if (it == replies.end()) return vorn_json::Value{};
      return it->second;
    };
  }
  // WalletList answers with `app`'s own list: a reload keeps the wallets as the test set them up.
  void keep_wallets_of(const vorn::tui::App& app) {
    answers["WalletList"] = [&app](const zere_zover::DaemonAction&) -> vorn::tui::DaemonReply {
      return wallet_list_reply(app.wallets_tab.state.wallets);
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
  vorn::tui::App app = vorn::tui::App::create(vorn_config::Config{}, daemon.handler(), "/nonexistent/vorn.sock");
  vorn_wallet::Wallet w;
  w.id = vorn_codec::parse_uuid(id).value_or(vorn_codec::Uuid{});
  w.name = "Main";
  app.wallets_tab.state.wallets = {w};
  app.current_tab = vorn::tui::Tab::Wallets;
  app.content_focused = true;
  return app;
}

}  // namespace vorn_test
