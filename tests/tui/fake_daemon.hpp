// A stand-in for the request connection: records every action and answers
// from a table by action name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/parse.hpp"
#include "tui/app.hpp"

namespace vorn_test {

struct FakeDaemon {
  std::vector<zere_zover::DaemonAction> sent;
  std::map<std::string, std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError>> replies;

  vorn::tui::DaemonRequest handler() {
    return [this](zere_zover::DaemonAction a) -> std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError> {
      const std::string name(zere_zover::name(a));
      sent.push_back(std::move(a));
      auto it = replies.find(name);
      if (it == replies.end()) return vorn_json::Value{};
      return it->second;
    };
  }
  // The same answers for background jobs, whose errors are text.
  vorn::tui::JobDaemonRequest job_handler() {
    return [h = handler()](zere_zover::DaemonAction a) -> std::expected<vorn_json::Value, std::string> {
      auto r = h(std::move(a));
      if (!r) return std::unexpected(r.error().to_string());
      return std::move(*r);
    };
  }
  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& a : sent) n += zere_zover::name(a) == name ? 1 : 0;
    return n;
  }
};

// An interface answered by `daemon`, on the Wallets tab with its content
// focused, holding one wallet "Main" with the id `id`.
inline vorn::tui::App wallets_tab_holding_main(FakeDaemon& daemon, std::string_view id) {
  vorn::tui::App app = vorn::tui::App::create(vorn_config::Config{}, daemon.handler(), "/nonexistent/vorn.sock");
  vorn_wallet::Wallet w;
  w.id = vorn_codec::parse_uuid(id).value_or(vorn_codec::Uuid{});
  w.name = "Main";
  app.wallet_state.wallets = {w};
  app.current_tab = vorn::tui::Tab::Wallets;
  app.content_focused = true;
  return app;
}

}  // namespace vorn_test
