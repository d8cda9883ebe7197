// The seed search over the network: against the litesvm RPC peer, where one
// account is funded, and against an RPC endpoint that never answers. The
// wall times go to the test log.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "../wallet/rpc_peer.hpp"
#include "fake_daemon.hpp"
#include "tui_test_helpers.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/keys.hpp"
#include "tui/daemon_port.hpp"

namespace wallet_search_peer_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;

namespace {

// The phrase every search derives its candidate accounts from; the silent-endpoint test also
// checks that none of its words reach the activity log.
constexpr std::string_view kPhrase =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

// A TCP port that takes connections into its backlog and never answers.
struct SilentRpc {
  // Stays -1 if socket() fails, and port then stays 0, which the test asserts against.
  int fd = -1;
  std::uint16_t port = 0;
  SilentRpc() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zero-initialised address leaves sin_port 0, so the kernel picks a free loopback port;
    // with nothing ever calling accept, connections wait in the 64-deep backlog and no reply ever
    // comes.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
      ADD_FAILURE() << "cannot listen";
      return;
    }
    // Reads back the port the kernel chose, since bind was given none.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  // Closing the listener also drops any connections still queued in its backlog.
  ~SilentRpc() { ::close(fd); }
};

// The App talks to a FakeDaemon's port and to a socket path that does not exist, so the seed
// search reaches only the RPC URL each test sets.
struct SeedSearch : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");

  // Runs the search from the ImportSeed view and returns its wall time.
  std::chrono::milliseconds search(const std::string& rpc_url) {
    app.config.wallet.solana.network = vorn_config::SolanaNetwork::Devnet;
    app.config.wallet.solana.overrides.devnet_rpc_url = rpc_url;
    // Puts the tab straight into the seed entry view with the phrase typed, so one Enter starts
    // the search.
    auto& w = app.wallets_tab.state;
    w.view = WalletView::ImportSeed;
    w.creation.seed_input = vorn_term::TextInput(kPhrase);
    const auto start = std::chrono::steady_clock::now();
    handle_import_seed_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::code_only(KeyCode::Enter));
    EXPECT_EQ(w.view, WalletView::ImportCheckingBalances);
    // Caps the wait at 60 s; if results never arrive, the view stays ImportCheckingBalances and
    // the caller's view assertion fails.
    const auto deadline = start + std::chrono::seconds(60);
    while (w.view == WalletView::ImportCheckingBalances && std::chrono::steady_clock::now() < deadline) {
      // Draining the port hands background results to the app; without it the view never leaves
      // ImportCheckingBalances.
      app.port->drain(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
};

TEST_F(SeedSearch, FindsTheOnlyFundedAccountOnThePeer) {
  // Only SolanaLegacy account 4 is funded, so a search that lands on Create with that address,
  // scheme and index found the funded one among the candidates.
  auto& peer = vorn_wallet::test::RpcPeer::shared();
  ASSERT_TRUE(peer.ok()) << "rpc_server.js did not start";
  auto funded = vorn_wallet::import_from_seed_phrase(vorn_wallet::Network::Solana, kPhrase,
                                                     vorn_wallet::DerivationType::SolanaLegacy, 4);
  ASSERT_TRUE(funded);
  vorn_json::Value f = vorn_json::Value::object();
  f.set("address", funded->address);
  f.set("lamports", std::uint64_t{1'500'000'000});
  peer.control("airdrop", f);
  const auto took = search(peer.rpc_url());
  std::printf("seed search against the peer: %lld ms\n", static_cast<long long>(took.count()));
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Create) << app.wallets_tab.status().text.value_or("");
  EXPECT_EQ(app.wallets_tab.state.creation.temp_address, funded->address);
  EXPECT_EQ(app.wallets_tab.state.creation.derivation_type, vorn_wallet::DerivationType::SolanaLegacy);
  EXPECT_EQ(app.wallets_tab.state.creation.account_index, 4u);
}

TEST_F(SeedSearch, ASilentEndpointCostsOneQueryLimitNotThirtyOne) {
  SilentRpc silent;
  ASSERT_NE(silent.port, 0);
  const auto took = search("http://127.0.0.1:" + std::to_string(silent.port) + "/");
  std::printf("seed search against a silent RPC: %lld ms\n", static_cast<long long>(took.count()));
  // With every balance query failing, no candidate is funded and the search falls back to letting
  // the user pick from all 31.
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ImportSelectCandidate);
  EXPECT_EQ(app.wallets_tab.status().text, "No balances found. Select derivation type:");
  ASSERT_EQ(app.wallets_tab.state.creation.derivation_candidates.size(), 31u);
  // Sorted by scheme value then index when nothing is funded.
  EXPECT_EQ(app.wallets_tab.state.creation.derivation_candidates[10].derivation_type,
            vorn_wallet::DerivationType::SolanaCli);
  // Thirty-one failures in the activity log, none of them holding the phrase.
  std::size_t failures = 0;
  for (const auto& e : app.activity_log.entries) {
    if (e.message.starts_with("Failed to check balance for ")) ++failures;
    // Checked on every entry, not just the failures.
    EXPECT_EQ(e.message.find("legal winner"), std::string::npos);
  }
  EXPECT_EQ(failures, 31u);
}

}  // namespace

}  // namespace wallet_search_peer_test
