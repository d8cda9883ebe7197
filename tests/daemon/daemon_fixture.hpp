// A daemon started in this process over a temporary socket directory and
// database, with helpers that talk to it the way the interfaces and agents do:
// DaemonClient on the client socket, raw lines on the agent socket.
#pragma once

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "client/connection.hpp"
#include "db/pool.hpp"
#include "daemon/daemon.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "proto/relay_message.hpp"
#include "proto/wc_command.hpp"
#include "service/relay_ops.hpp"

#include "../support/agent_connection.hpp"
#include "../support/fixture_stop.hpp"
#include "../support/temp_dir.hpp"
#include "daemon_process.hpp"

namespace dadur::test {

// One command that must succeed, through the real client (which reads past the
// events the daemon pushes to every client connection); its data, or null
// after a test failure.
inline vorn_json::Value ok_data_at(const std::filesystem::path& socket, zere_zover::DaemonAction action) {
  auto r = command_at(socket, std::move(action));
  EXPECT_TRUE(r && r->status == zere_zover::DaemonResponseStatus::Ok)
      << (r ? r->error.value_or("(error without text)") : "(no answer)");
  return r && r->data ? *r->data : vorn_json::Value();
}

// A cleartext wallet named `name` made through the client socket at `socket`,
// on the node at `rpc_url`, with 2 SOL from an airdrop, unlocked; what its
// creation answered (its id and address).
inline vorn_json::Value funded_unlocked_wallet(const std::filesystem::path& socket, const std::string& name,
                                               const std::string& rpc_url) {
  using Action = zere_zover::DaemonAction;
  vorn_json::Value created = ok_data_at(socket, Action{Action::WalletCreate{name, std::nullopt, "solana"}});
  if (!created.find("id")) vorn_test::stop_test("no wallet created");
  const std::string id = created.find("id")->as_string();
  ok_data_at(socket, Action{Action::WalletUpdateSettings{id, std::nullopt, rpc_url, std::nullopt}});
  ok_data_at(socket, Action{Action::WalletAirdrop{id, 2.0}});
  ok_data_at(socket, Action{Action::UnlockWallet{id, ""}});
  return created;
}

// A key named "agent" over the wallet `wallet_id` that may send up to 1 SOL to
// anyone for an hour: the agent's key of the payment tests.
inline zere_zover::DaemonAction sending_key_over(const std::string& wallet_id) {
  using Action = zere_zover::DaemonAction;
  Action::SlkCreate k;
  k.name = "agent";
  k.wallet_ids = {wallet_id};
  k.duration_secs = 3600;
  k.can_send = true;
  k.total_amount = "1";
  k.all_addresses = true;
  return Action{k};
}

// A daemon process's options over its own data directory `data`: HOME below
// `root`, standard error in root/<name>.err.
inline ProcessOptions data_dir_options(const std::filesystem::path& root, const std::string& name,
                                       const std::filesystem::path& data) {
  ProcessOptions o;
  o.home = root / "home";
  o.stderr_file = root / (name + ".err");
  o.extra_env = {"VORN_DATA_DIR=" + data.string()};
  return o;
}

// Each test's scratch directory.
class TempDir : public vorn_test::TempDir {
 public:
  TempDir() : vorn_test::TempDir("vorn-daemon-test") {}
};

using vorn_test::AgentConnection;

inline DaemonOptions test_options(const std::filesystem::path& root) {
  DaemonOptions o;
  o.socket_dir = root / "s";
  o.database = root / "data" / "vorn.db";
  o.io_threads = 4;
  o.activity_log = root / "vorn.log";
  o.service.rpc_tuning.confirm_poll = std::chrono::milliseconds(20);
  o.service.rpc_tuning.http.connect_timeout = std::chrono::milliseconds(3000);
  o.service.rpc_tuning.http.total_timeout = std::chrono::milliseconds(10000);
  o.service.rpc_tuning.sleep = [](std::chrono::milliseconds) {};
  o.service.blocking_threads = 8;
  // Nothing in the tests may reach a real relay service.
  o.service.relay_base_url = "http://127.0.0.1:9";
  o.service.relay_ws_base_url = "ws://127.0.0.1:9";
  o.relay_connector = RelayConnector();
  return o;
}

class DaemonFixture : public ::testing::Test {
 protected:
  // A client connection that only listens for events.
  std::unique_ptr<AgentConnection> watch_events() {
    auto events = std::make_unique<AgentConnection>(daemon->client_socket());
    EXPECT_TRUE(events->ok());
    // The subscription exists once the connection answers a command.
    events->send_line(R"j({"id":"sub","action":{"type":"Subscribe","params":{"events":[]}}})j");
    EXPECT_EQ(events->read_line().value_or(""), R"j({"id":"sub","status":"ok","data":{"subscribed":true}})j");
    return events;
  }

  void SetUp() override { start(); }
  void TearDown() override {
    if (daemon) daemon->stop();
  }

  void start(std::optional<DaemonOptions> options = std::nullopt) {
    auto started = Daemon::start(options ? std::move(*options) : test_options(dir.path()));
    ASSERT_TRUE(started.has_value()) << started.error();
    daemon = std::move(*started);
  }

  // One command over a fresh client connection, under `id`; the whole response.
  zere_zover::DaemonResponse command(zere_zover::DaemonAction action, std::string id = "cmd-1") {
    auto r = command_at(daemon->client_socket(), std::move(action), std::move(id));
    return r ? std::move(*r) : zere_zover::error_response(std::string(), "no answer");
  }

  // The data of a successful command; anything else stops the test.
  vorn_json::Value ok_data(zere_zover::DaemonAction action) {
    auto r = command(std::move(action));
    if (r.status != zere_zover::DaemonResponseStatus::Ok) vorn_test::stop_test("command failed: " + r.error.value_or(""));
    return r.data.value_or(vorn_json::Value());
  }

  // The error text of a failed command; a success stops the test.
  std::string error_of(zere_zover::DaemonAction action) {
    auto r = command(std::move(action));
    if (r.status != zere_zover::DaemonResponseStatus::Error) vorn_test::stop_test("the command did not fail");
    return r.error.value_or("");
  }

  static std::string json(const vorn_json::Value& v) { return vorn_json::to_compact(v); }

  // What the tests read and change of the daemon's service state. They are
  // defined in state_access.cpp, which alone sees the state's definition, so
  // that a change to the state does not recompile every daemon test.

  // Whether a request waits for the human; waits out a write guard held meanwhile.
  bool parked(const std::string& id);
  std::string device_name();
  // The daemon's one database pool.
  vorn_db::DbPool db_pool();
  // Holds the state's write guard, once the daemon's own tasks (started with
  // it, and reading it now and then) have let go of it, until the hold is dropped.
  using StateHold = std::shared_ptr<void>;
  StateHold hold_state_for_writing();
  // Puts a stand-in where the WalletConnect actor takes its commands.
  void set_wc_sender(std::function<bool(zere_zover::WcCommand)> sender);
  // Settings as a relay registration leaves them.
  void set_relay_registration(std::string code, std::string secret);
  // Hands a command to the relay-control task; false when it takes none.
  bool send_relay_control(vorn_service::RelayControl command);

  TempDir dir;
  std::unique_ptr<Daemon> daemon;
};

using Action = zere_zover::DaemonAction;
using Request = zere_zover::McpRequest;
using Response = zere_zover::McpResponse;

}  // namespace dadur::test
