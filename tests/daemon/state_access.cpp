// The daemon fixture's reads and changes of the service state: the one test
// file here that sees the state's definition.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "daemon_fixture.hpp"
#include "service/service_state.hpp"

namespace dadur::test {
namespace {

// The state for writing, once nothing else holds it.
auto write_state(Daemon& daemon) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (auto guard = daemon.state()->try_write()) return std::move(*guard);
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the daemon's state stayed locked");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The state for reading, once no writer holds it.
auto read_state(Daemon& daemon) {
  for (;;) {
    if (auto guard = daemon.state()->try_read()) return std::move(*guard);
    std::this_thread::yield();
  }
}

}  // namespace

bool DaemonFixture::parked(const std::string& id) { return read_state(*daemon)->pending_requests.contains(id); }

std::string DaemonFixture::device_name() { return read_state(*daemon)->device_name; }

vorn_db::DbPool DaemonFixture::db_pool() { return read_state(*daemon)->request_db.pool(); }

DaemonFixture::StateHold DaemonFixture::hold_state_for_writing() {
  return std::make_shared<decltype(write_state(*daemon))>(write_state(*daemon));
}

void DaemonFixture::set_wc_sender(std::function<bool(zere_zover::WcCommand)> sender) {
  write_state(*daemon)->wc_command_tx = std::move(sender);
}

void DaemonFixture::set_relay_registration(std::string code, std::string secret) {
  auto guard = write_state(*daemon);
  guard->config.settings.relay_code = std::move(code);
  guard->config.settings.relay_secret = std::move(secret);
}

bool DaemonFixture::send_relay_control(vorn_service::RelayControl command) {
  // Sent with no guard held: the task may need the state to act on it.
  std::optional<vorn_service::RelayControlSender> sender = read_state(*daemon)->relay_control_tx;
  return sender && (*sender)(std::move(command));
}

}  // namespace dadur::test
