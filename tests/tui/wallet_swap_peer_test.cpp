// The swap road in one process: the App's keys, a real daemon on its socket, the
// litesvm peer as devnet and its fake aggregator. The quote the human confirms
// is the one the daemon swaps with (slippage 50), and the transaction the
// aggregator built lands once the wallet has signed it.
#include <gtest/gtest.h>

#include <thread>

#include "../support/temp_dir.hpp"
#include "../wallet/rpc_peer.hpp"
#include "daemon/daemon.hpp"
#include "golden.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "client/connection.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "port_settle.hpp"
#include "tui_test_helpers.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/token_list.hpp"
#include "tui/daemon_port.hpp"

namespace sw = vorn_wallet::swap;

namespace wallet_swap_peer_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using zere_zover::DaemonAction;

namespace {

constexpr std::uint64_t kSol = 1'000'000'000;

vorn_json::Value fields(std::initializer_list<std::pair<const char*, vorn_json::Value>> list) {
  auto v = vorn_json::Value::object();
  for (const auto& [k, value] : list) v.set(k, value);
  return v;
}

sw::SwapDispatcher peer_aggregators(const std::string& base) {
  return sw::SwapDispatcher(sw::JupiterClient(std::nullopt, sw::JupiterEndpoints{base + "/jupiter-keyed", base + "/jupiter"}),
                            sw::RaydiumClient(std::nullopt, base + "/raydium"));
}

struct SwapOnPeer : ::testing::Test {
  vorn_wallet::test::RpcPeer& peer = vorn_wallet::test::RpcPeer::shared();
  vorn_test::TempDir dir{"vorn-tui-swap"};
  std::unique_ptr<dadur::Daemon> daemon;
  std::unique_ptr<App> app;  // made in place: an App is never moved

  void SetUp() override {
    ASSERT_TRUE(peer.ok()) << "the litesvm peer did not start";
    dadur::DaemonOptions o;
    o.socket_dir = dir.path() / "s";
    o.database = dir.path() / "vorn.db";
    o.activity_log = dir.path() / "daemon.log";
    o.io_threads = 2;
    o.service.rpc_tuning.confirm_poll = std::chrono::milliseconds(20);
    o.service.relay_base_url = "http://127.0.0.1:9";
    o.service.relay_ws_base_url = "ws://127.0.0.1:9";
    const std::string base = peer.base();
    o.service.swap_dispatcher = [base](std::optional<std::string>, std::optional<std::string>) {
      return peer_aggregators(base);
    };
    auto started = dadur::Daemon::start(std::move(o));
    ASSERT_TRUE(started.has_value()) << started.error();
    daemon = std::move(*started);
    const auto socket = daemon->client_socket();
    vorn_config::Config config;
    config.wallet.solana.network = vorn_config::SolanaNetwork::Devnet;
    config.wallet.solana.overrides.devnet_rpc_url = peer.rpc_url();
    const auto answer = [socket](DaemonAction a) { return ziza_dodezi::request_once(socket, std::move(a)); };
    app.reset(new App(App::create(config, DaemonPort::stand_in(answer), socket)));
    app->current_tab = Tab::Wallets;
    app->content_focused = true;
    app->wallets_tab.money.aggregators = [base](const vorn_config::SolanaConfig&) { return peer_aggregators(base); };
    // The output is typed as a mint; the verified list comes from the peer, not the internet.
    ASSERT_TRUE(sw::get_or_fetch_jupiter_tokens(base + "/tokens").has_value());
  }
  void TearDown() override {
    sw::reset_jupiter_token_cache_for_testing();
    app.reset();
    if (daemon) daemon->stop();
  }

  vorn_json::Value call(DaemonAction action) {
    auto reply = ziza_dodezi::request_once(daemon->client_socket(), std::move(action));
    if (!reply) vorn_test::stop_test("daemon: " + reply.error().to_string());
    return *reply;
  }
  void type(std::string_view text) {
    for (char c : text) app->handle_key_event(vorn_test::ch(static_cast<unsigned char>(c)));
  }
  void press(KeyCode c) { app->handle_key_event(vorn_test::code(c)); }
  std::string screen() {
    vorn_term::Buffer b(vorn_term::Rect{0, 0, 120, 40});
    vorn_term::Frame frame(b);
    ui::draw(frame, *app);
    return vorn_test::buffer_text(b);
  }
  // The slippage of every quote asked for, in basis points as each aggregator takes it:
  // Jupiter's slippageBps, Raydium's slippage in percent.
  std::vector<std::string> quote_slippages() {
    std::vector<std::string> out;
    const auto log = peer.control("log", fields({{"clear", false}}));
    for (const auto& e : log.find("log")->items()) {
      const std::string path = e.find("path")->as_string();
      const auto* query = e.find("query");
      const char* key = path.ends_with("/quote") ? "slippageBps" : path.ends_with("/compute/swap-base-in") ? "slippage" : nullptr;
      if (key == nullptr) continue;
      const auto* slippage = query->find(key);
      out.push_back(slippage != nullptr && slippage->is_string() ? std::string(key) + "=" + slippage->as_string()
                                                                 : "(none)");
    }
    return out;
  }
};

TEST_F(SwapOnPeer, TheConfirmedQuoteIsSwappedWithItsSlippageAndLands) {
  const std::string mint = peer.control("swapPool", fields({{"decimals", 6},
                                                            {"program", "spl"},
                                                            {"liquidity", 1'000'000'000},
                                                            {"rateNum", 1},
                                                            {"rateDen", 1000}}))
                               .find("mint")
                               ->as_string();
  call(DaemonAction{DaemonAction::UpdateRpcOverrides{peer.rpc_url(), std::nullopt, std::nullopt}});
  const auto created = call(DaemonAction{DaemonAction::WalletCreate{"Main", "pw-swap-1", "solana"}});
  const std::string id = created.find("id")->as_string();
  const std::string address = created.find("address")->as_string();
  call(DaemonAction{DaemonAction::WalletUpdateSettings{id, "devnet", std::nullopt, std::uint64_t{0}}});
  peer.control("airdrop", fields({{"address", address}, {"lamports", kSol}}));
  app->with_tab(&vorn::tui::App::wallets_tab, [](auto& tab, const auto& uses) { tab.reload(uses); });
  ASSERT_TRUE(vorn_test::settle(*app, [&] { return app->shared.wallets.size() == 1; }));
  peer.control("clearLog");

  // SOL to the pool's mint, typed in the custom field, 0.3 SOL.
  type("s");
  ASSERT_EQ(app->wallets_tab.state.view, WalletView::Swap);
  press(KeyCode::Tab);
  auto& form = app->wallets_tab.money.swap;
  while (!form.to_tokens[form.to_index].mint.empty()) press(KeyCode::Right);
  press(KeyCode::Enter);
  ASSERT_TRUE(form.search_mode);
  type(mint);
  if (form.show_suggestions) press(KeyCode::Escape);
  press(KeyCode::Tab);  // to the amount, the typed mint kept
  type("0.3");
  press(KeyCode::Enter);
  // The quote comes back on a later pass of the loop; the form stays on screen meanwhile.
  EXPECT_EQ(app->wallets_tab.state.view, WalletView::Swap);
  const auto quote_until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  ASSERT_TRUE(form.asking.has_value()) << form.error.value_or("") << app->wallets_tab.status().text.value_or("");
  while (form.asking && std::chrono::steady_clock::now() < quote_until) {
    app->port->drain(*app);  // as a pass of the UI loop
    app->wallets_tab.on_pass(vorn_test::WalletsUses(*app), vorn::tui::Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(app->wallets_tab.state.view, WalletView::SwapQuote) << form.error.value_or("");
  const std::string review = screen();
  // The pool gives 1 raw unit per 1000 lamports; 50 bps off for the minimum. The
  // wallet holds none of the pool's mint and no list names it: its 6 decimals come from the chain.
  EXPECT_NE(review.find("Platform: Raydium"), std::string::npos) << review;
  EXPECT_NE(review.find("Route: Raydium AMM"), std::string::npos) << review;
  EXPECT_NE(review.find("-> ~0.300000 "), std::string::npos) << review;
  EXPECT_NE(review.find("Min received: 0.298500 "), std::string::npos) << review;

  press(KeyCode::Enter);
  ASSERT_EQ(app->wallets_tab.state.view, WalletView::SwapPassword);
  type("pw-swap-1");
  press(KeyCode::Enter);
  // The swap runs off the UI task; its result comes back on a later pass.
  const auto swap_until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (app->wallets_tab.state.view == WalletView::SwapPassword && std::chrono::steady_clock::now() < swap_until) {
    app->port->drain(*app);  // as a pass of the UI loop
    app->wallets_tab.on_pass(vorn_test::WalletsUses(*app), vorn::tui::Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(app->wallets_tab.state.view, WalletView::List) << form.error.value_or("");
  const std::string status = app->wallets_tab.status().text.value_or("");
  EXPECT_TRUE(status.starts_with("Swap complete! Sig: ")) << status;

  // The balance refresh the swap started ends before the daemon does: no job outlives the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!app->shared.balance_refreshing.empty() && std::chrono::steady_clock::now() < until) {
    app->port->drain(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(app->shared.balance_refreshing.empty());
  EXPECT_EQ(app->wallets_tab.status().text.value_or(""), status);  // the swap's own result stays

  // The pool's tokens reached the wallet, its SOL went to the pool, the fee to the chain.
  const std::string ata = peer.control("ata", fields({{"mint", mint}, {"owner", address}})).find("account")->as_string();
  EXPECT_EQ(peer.control("tokenBalance", fields({{"account", ata}})).find("amount")->as_string(), "300000");
  const std::uint64_t rent = 2'039'280;  // the wallet's new token account
  EXPECT_EQ(peer.balance(address), kSol - 3 * kSol / 10 - rent - 2 * 5000);  // two signatures: the pool's and ours
  // Both quotes, the interface's and the daemon's, carry the slippage the human saw.
  const auto slippages = quote_slippages();
  ASSERT_GE(slippages.size(), 2u);
  for (const auto& s : slippages) EXPECT_TRUE(s == "slippageBps=50" || s == "slippage=0.50") << s;
}

}  // namespace

}  // namespace wallet_swap_peer_test
