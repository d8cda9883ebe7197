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
    peer.control("swapCraft");  // honest swaps for the next test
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
  // A pool of a new 6-decimal mint (1 raw unit per 1000 lamports) and the wallet
  // Main ("pw-swap-1") on the peer with 1 SOL, listed: the pool's mint and Main's address.
  std::pair<std::string, std::string> pool_and_main_wallet() {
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
    if (!vorn_test::settle(*app, [&] { return app->shared.wallets.size() == 1; })) vorn_test::stop_test("no wallet listed");
    peer.control("clearLog");
    return {mint, address};
  }
  // SOL to `mint` typed in the custom field, `amount` SOL: the quote's review screen.
  std::string quote_through_form(const std::string& mint, const std::string& amount) {
    type("s");
    EXPECT_EQ(app->wallets_tab.state.view, WalletView::Swap);
    press(KeyCode::Tab);
    auto& form = app->wallets_tab.money.swap;
    while (!form.to_tokens[form.to_index].mint.empty()) press(KeyCode::Right);
    press(KeyCode::Enter);
    EXPECT_TRUE(form.search_mode);
    type(mint);
    if (form.show_suggestions) press(KeyCode::Escape);
    press(KeyCode::Tab);  // to the amount, the typed mint kept
    type(amount);
    press(KeyCode::Enter);
    // The quote comes back on a later pass of the loop; the form stays on screen meanwhile.
    EXPECT_EQ(app->wallets_tab.state.view, WalletView::Swap);
    const auto quote_until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (!form.asking.has_value()) {
      vorn_test::stop_test("no quote asked: " + form.error.value_or("") + app->wallets_tab.status().text.value_or(""));
    }
    while (form.asking && std::chrono::steady_clock::now() < quote_until) {
      app->port->drain(*app);  // as a pass of the UI loop
      app->wallets_tab.on_pass(vorn_test::WalletsUses(*app), vorn::tui::Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (app->wallets_tab.state.view != WalletView::SwapQuote) vorn_test::stop_test("no quote: " + form.error.value_or(""));
    return screen();
  }
  // Confirms the quote on screen with the wallet's password; the status line once the swap has answered.
  std::string confirm_with_password(std::string_view password) {
    auto& form = app->wallets_tab.money.swap;
    vorn_test::read_wallet_screen(*app);  // the quote read before it is taken
    press(KeyCode::Enter);
    if (app->wallets_tab.state.view != WalletView::SwapPassword) vorn_test::stop_test("no password asked");
    type(password);
    press(KeyCode::Enter);
    // The swap runs off the UI task; its result comes back on a later pass.
    const auto swap_until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app->wallets_tab.state.view == WalletView::SwapPassword && std::chrono::steady_clock::now() < swap_until) {
      app->port->drain(*app);  // as a pass of the UI loop
      app->wallets_tab.on_pass(vorn_test::WalletsUses(*app), vorn::tui::Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(app->wallets_tab.state.view, WalletView::List) << form.error.value_or("");
    return app->wallets_tab.status().text.value_or("");
  }
  // The balance refreshes the swaps started end before the daemon does: no job outlives the test.
  void settle_refreshes() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!app->shared.balance_refreshing.empty() && std::chrono::steady_clock::now() < until) {
      app->port->drain(*app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(app->shared.balance_refreshing.empty());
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
  const auto [mint, address] = pool_and_main_wallet();

  const std::string review = quote_through_form(mint, "0.3");
  // The pool gives 1 raw unit per 1000 lamports; 50 bps off for the minimum. The
  // wallet holds none of the pool's mint and no list names it: its 6 decimals come from the chain.
  EXPECT_NE(review.find("Platform: Raydium"), std::string::npos) << review;
  EXPECT_NE(review.find("Route: Raydium AMM"), std::string::npos) << review;
  EXPECT_NE(review.find("-> ~0.300000 "), std::string::npos) << review;
  EXPECT_NE(review.find("Min received: 0.298500 "), std::string::npos) << review;
  const std::string status = confirm_with_password("pw-swap-1");
  EXPECT_TRUE(status.starts_with("Swap complete! Sig: ")) << status;
  EXPECT_EQ(status.find("beyond its quote"), std::string::npos) << "it cost nothing beyond its quote: " << status;

  settle_refreshes();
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

// A swap the service built with a tip, within the 0.005 SOL the human's road
// allows beyond the quote: it goes, and its result says what it cost beyond
// the quote, whole on an 80x24 screen.
TEST_F(SwapOnPeer, WhatTheSwapCostBeyondItsQuoteIsSaidInItsResult) {
  const auto [mint, address] = pool_and_main_wallet();
  peer.control("swapCraft", fields({{"tip", 4'000'000}}));
  (void)quote_through_form(mint, "0.3");
  const std::string status = confirm_with_password("pw-swap-1");
  EXPECT_TRUE(status.starts_with("Swap complete! Sig: ")) << status;
  EXPECT_TRUE(status.ends_with(". It cost 0.004 SOL beyond its quote (a priority fee or tip)")) << status;
  settle_refreshes();
  vorn_term::Buffer b(vorn_term::Rect{0, 0, 80, 24});
  vorn_term::Frame frame(b);
  ui::draw(frame, *app);
  const std::string small = vorn_test::buffer_text(b);
  EXPECT_NE(small.find("0.004 SOL beyond its quote (a priority fee or tip)"), std::string::npos) << small;
  // The tip went: 0.3 SOL, the token account's rent, two signatures and 0.004 SOL.
  EXPECT_EQ(peer.balance(address), kSol - 3 * kSol / 10 - 2'039'280 - 2 * 5000 - 4'000'000);
}

}  // namespace

}  // namespace wallet_swap_peer_test
