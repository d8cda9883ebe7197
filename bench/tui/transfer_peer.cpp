// Enter on the transfer review of a cleartext wallet until the frame shows
// "Transfer complete": the App's keys and jobs, a real daemon on its socket and
// the litesvm peer as devnet, in one process. Twenty transfers; prints the p50
// and the slowest (one scenario, not a Google Benchmark).
#include <algorithm>
#include <cstdio>
#include <thread>

#include "daemon/daemon.hpp"
#include "support/temp_dir.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "client/connection.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/rpc_peer.hpp"
#include "tui/daemon_port.hpp"

namespace {

using namespace vorn::tui;
using Clock = std::chrono::steady_clock;
using zere_zover::DaemonAction;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;

constexpr int kRuns = 20;
const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// The whole screen as the UI loop draws it, one line per row.
std::string frame_text(App& app) {
  vorn_term::Buffer b(vorn_term::Rect{0, 0, 120, 40});
  vorn_term::Frame frame(b);
  ui::draw(frame, app);
  std::string out;
  for (std::uint16_t y = 0; y < b.area().bottom(); ++y) out += b.row_text(y) + "\n";
  return out;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace

int main() {
  auto& peer = vorn_wallet::test::RpcPeer::shared();
  if (!peer.ok()) return fail("the litesvm peer did not start");
  vorn_test::TempDir dir("vorn-bench-transfer");
  dadur::DaemonOptions o;
  o.socket_dir = dir.path() / "s";
  o.database = dir.path() / "vorn.db";
  o.activity_log = dir.path() / "daemon.log";
  o.io_threads = 2;
  o.service.relay_base_url = "http://127.0.0.1:9";
  o.service.relay_ws_base_url = "ws://127.0.0.1:9";
  auto daemon = dadur::Daemon::start(std::move(o));
  if (!daemon) return fail("daemon: " + daemon.error());
  const auto socket = (*daemon)->client_socket();
  vorn_config::Config config;
  config.wallet.solana.network = vorn_config::SolanaNetwork::Devnet;
  config.wallet.solana.overrides.devnet_rpc_url = peer.rpc_url();
  App app = App::create(
      config, DaemonPort::stand_in([socket](DaemonAction a) { return ziza_dodezi::request_once(socket, std::move(a)); }),
      socket);
  app.current_tab = Tab::Wallets;
  app.content_focused = true;
  const auto call = [&](DaemonAction a) {
    auto r = ziza_dodezi::request_once(socket, std::move(a));
    if (!r) std::fprintf(stderr, "daemon refused: %s\n", r.error().to_string().c_str());
    return r.value_or(vorn_json::Value{});
  };
  call(DaemonAction{DaemonAction::UpdateRpcOverrides{peer.rpc_url(), std::nullopt, std::nullopt}});
  const auto created = call(DaemonAction{DaemonAction::WalletCreate{"Main", std::nullopt, "solana"}});
  const auto* id = created.find("id");
  const auto* address = created.find("address");
  if (id == nullptr || address == nullptr) return fail("no wallet created");
  call(DaemonAction{DaemonAction::WalletUpdateSettings{id->as_string(), "devnet", std::nullopt, std::uint64_t{0}}});
  auto fields = vorn_json::Value::object();
  fields.set("address", address->as_string());
  fields.set("lamports", std::uint64_t{10'000'000'000});
  peer.control("airdrop", fields);
  app.with_tab(&App::wallets_tab, [](vorn::tui::WalletsTab& tab, const vorn::tui::WalletUses& uses) { tab.reload(uses); });
  // The list arrives on a later pass of the UI loop.
  for (const auto until = Clock::now() + std::chrono::seconds(10);
       app.shared.wallets.size() != 1 && Clock::now() < until;) {
    app.port->drain(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (app.shared.wallets.size() != 1) return fail("the wallet is not listed");

  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    app.handle_key_event(KeyEvent::character(U't'));
    for (char c : kRecipient) app.handle_key_event(KeyEvent::character(static_cast<unsigned char>(c)));
    app.handle_key_event(KeyEvent::code_only(KeyCode::Tab));
    // Another amount each time: the same transfer again would be the same transaction.
    for (char c : "0.00" + std::to_string(100 + i)) app.handle_key_event(KeyEvent::character(static_cast<unsigned char>(c)));
    app.handle_key_event(KeyEvent::code_only(KeyCode::Enter));
    if (app.wallets_tab.state.view != WalletView::TransferConfirm) return fail("not on the review: " + frame_text(app));
    const auto t0 = Clock::now();
    app.handle_key_event(KeyEvent::code_only(KeyCode::Enter));
    // The UI loop's pass: apply what arrived, draw.
    for (;;) {
      app.port->drain(app);
      const std::string shown = frame_text(app);
      if (shown.find("Transfer complete") != std::string::npos) break;
      if (Clock::now() - t0 > std::chrono::seconds(30)) return fail("no result within 30 s: " + shown);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("Enter on TransferConfirm (cleartext wallet) to the \"Transfer complete\" frame, litesvm peer, %d runs:\n",
              kRuns);
  std::printf("  p50 %.1f ms, fastest %.1f ms, slowest %.1f ms\n", ms[ms.size() / 2], ms.front(), ms.back());
  (*daemon)->stop();
  return 0;
}
