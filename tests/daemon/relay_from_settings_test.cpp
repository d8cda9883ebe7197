// The agent relay as the executable's daemon runs it: enabling it registers
// with the relay service under the account credential of the daemon's
// environment and connects; the next start reconnects from the saved secret
// alone; a start with the relay enabled but no secret saved warns and stays
// idle. The secret and the credential never reach a log line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "daemon/daemon.hpp"
#include "data_dir_daemon.hpp"
#include "json/write.hpp"
#include "log_lines.hpp"
#include "relay_service_stand_in.hpp"

namespace dadur::test {
namespace relay_from_settings_test {

constexpr std::string_view kRelayAccountCredential = "acct-cred-5d1e";
constexpr std::string_view kSavedRelaySecret = "sEcReT-7f3a";

std::string compact(const vorn_json::Value& v) { return vorn_json::to_compact(v); }

// The registration as the interfaces see it, then a clean stop after which
// neither the secret nor the credential is in any log line.
void expect_registered_then_stop(DataDirDaemon& daemon) {
  EXPECT_EQ(compact(daemon.ok(Action{Action::RelayStatus{}})),
            R"({"connected":true,"enabled":true,"relay_code":"CODE-7"})");
  daemon.stop();
  const std::string log = daemon.process->stderr_text();
  EXPECT_EQ(log.find(kSavedRelaySecret), std::string::npos) << log;
  EXPECT_EQ(log.find(kRelayAccountCredential), std::string::npos) << log;
}

TEST(RelayFromSettings, EnablingRegistersAndConnectsAndTheNextStartReconnectsWithTheSavedSecret) {
  vorn_test::TempDir root("vorn-relay-settings");
  const auto data = root.path() / "data";
  RelayServiceStandIn relay;
  const std::string secret(kSavedRelaySecret);
  // The reply names its own WebSocket URL, so the two starts' URLs tell apart.
  relay.set_registration_reply(200, R"({"relay_code":"CODE-7","relay_secret":")" + secret + R"(","relay_url":")" +
                                        relay.base_url() + "/v1/ws?secret=" + secret + R"(&from=reply"})");
  {
    DataDirDaemon first(root.path(), "first", data,
                        {std::string(kRelayCredentialVariable) + "=" + std::string(kRelayAccountCredential)});
    ASSERT_TRUE(first.serving()) << first.process->stderr_text();
    first.ok(Action{Action::UpdateSettings{R"({"relay_url":")" + relay.base_url() + R"("})", std::nullopt}});
    EXPECT_EQ(compact(first.ok(Action{Action::RelayEnable{}})), R"({"enabled":true,"relay_code":"CODE-7"})");
    const auto calls = relay.registration_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "POST");
    EXPECT_EQ(calls[0].target, "/v1/register");
    EXPECT_EQ(calls[0].authorization, "Bearer " + std::string(kRelayAccountCredential));

    ASSERT_TRUE(eventually([&] { return relay.connected_targets().size() == 1; })) << first.process->stderr_text();
    EXPECT_EQ(relay.connected_targets().at(0), "/v1/ws?secret=" + secret + "&from=reply");
    const std::string log = first.process->stderr_text();
    EXPECT_EQ(level_of_line(log, "dadur", "Starting relay listener (runtime)"), "INFO") << log;
    EXPECT_EQ(level_of_line(log, "dadur::relay_listener", "Connected to relay"), "INFO") << log;
    expect_registered_then_stop(first);
  }
  // No credential now: the saved secret and relay URL are all a start needs.
  DataDirDaemon second(root.path(), "second", data);
  ASSERT_TRUE(second.serving()) << second.process->stderr_text();
  ASSERT_TRUE(eventually([&] { return relay.connected_targets().size() == 2; })) << second.process->stderr_text();
  EXPECT_EQ(relay.connected_targets().at(1), "/v1/ws?secret=" + secret);
  EXPECT_EQ(relay.registration_calls().size(), 1u);
  const std::string log = second.process->stderr_text();
  EXPECT_EQ(level_of_line(log, "dadur", "Relay enabled, connecting with saved credentials"), "INFO") << log;
  EXPECT_EQ(level_of_line(log, "dadur", "Relay enabled but no saved credentials"), "") << log;
  expect_registered_then_stop(second);
}

TEST(RelayFromSettings, EnabledWithoutASavedSecretWarnsAndDoesNotConnect) {
  vorn_test::TempDir root("vorn-relay-settings");
  const auto data = root.path() / "data";
  RelayServiceStandIn relay;
  {
    DataDirDaemon first(root.path(), "first", data);
    ASSERT_TRUE(first.serving()) << first.process->stderr_text();
    first.ok(Action{Action::UpdateSettings{R"({"relay_enabled":true,"relay_url":")" + relay.base_url() + R"("})", std::nullopt}});
    first.stop();
  }
  DataDirDaemon second(root.path(), "second", data);
  ASSERT_TRUE(second.serving()) << second.process->stderr_text();
  std::string log;
  EXPECT_TRUE(eventually([&] {
    log = second.process->stderr_text();
    return !level_of_line(log, "dadur", "Listening on sockets").empty();
  })) << log;
  EXPECT_EQ(level_of_line(log, "dadur", "Relay enabled but no saved credentials \u2014 enable via Web UI"), "WARN")
      << log;
  EXPECT_EQ(level_of_line(log, "dadur", "Relay enabled, connecting"), "") << log;
  // A started connection would reach the relay service at once.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(relay.opened_targets().empty());
  EXPECT_EQ(level_of_line(second.process->stderr_text(), "dadur", "Starting relay listener"), "");
  EXPECT_EQ(compact(second.ok(Action{Action::RelayStatus{}})),
            R"({"connected":true,"enabled":true,"relay_code":null})");
  second.stop();
}

}  // namespace relay_from_settings_test
}  // namespace dadur::test
