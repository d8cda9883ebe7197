// Relay registration against a local fake of the relay service.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "db/block_on.hpp"
#include "fake_http_server.hpp"
#include "service/relay_http.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

// Every test starts with the service reopened against the fake server.
class RelayTest : public test::ServiceFixture {
 protected:
  // Overrides the base SetUp, so this open_with replaces the fixture's default open().
  void SetUp() override { open_with(server.base()); }

  void open_with(std::optional<std::string> relay_url, std::optional<std::string> credential = "cred-123",
                 std::string default_base = "https://default.relay.test") {
    vorn_config::Config config;
    config.settings.relay_url = std::move(relay_url);
    auto options = test::fast_options();
    options.relay_base_url = std::move(default_base);
    options.relay_ws_base_url = "wss://default.relay.test";
    open(config, std::move(credential), options);
  }
  // The settings as saved in app_config.
  vorn_config::Settings saved_settings() {
    // value() throws if the stored settings JSON does not parse.
    auto row = run(cstate().config_db.get_all());
    EXPECT_TRUE(row.has_value() && row->has_value());
    return vorn_config::settings_from_json((*row)->settings_json).value();
  }

  // As a member, the server is built before SetUp runs, so base() is ready there.
  test::FakeHttpServer server;
};

TEST_F(RelayTest, RegistrationStoresTheCodeAndSecretAndBuildsTheSocketUrl) {
  // The unknown "extra" field is ignored.
  server.reply("200 OK", R"({"relay_code":"ABC-123","relay_secret":"s3cr3t","extra":1})");
  auto r = run(relay_register(handle));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->relay_code, "ABC-123");
  EXPECT_EQ(r->relay_secret, "s3cr3t");
  // The reply carries no relay_url, so the socket URL is the default socket base plus
  // /v1/ws?secret=<relay_secret>.
  EXPECT_EQ(r->ws_url, "wss://default.relay.test/v1/ws?secret=s3cr3t");

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/register");
  EXPECT_NE(seen[0].head.find("Authorization: Bearer cred-123\r\n"), std::string::npos);

  const auto& settings = cstate().config.settings;
  EXPECT_TRUE(settings.relay_enabled);
  EXPECT_EQ(settings.relay_code, std::optional<std::string>("ABC-123"));
  EXPECT_EQ(settings.relay_url, std::optional<std::string>(server.base()));
  // The in-memory settings match what was saved, so the registration was persisted.
  EXPECT_EQ(saved_settings(), settings);
}

// While the server holds its reply, the registration is still waiting on HTTP. A successful
// try_write then shows that the state lock is not held across the request.
TEST_F(RelayTest, NoGuardIsHeldWhileTheRelayServiceIsAsked) {
  server.hold();
  server.reply("200 OK", R"({"relay_code":"c","relay_secret":"s"})");
  auto registering = boost::asio::co_spawn(rt.io(), relay_register(handle), boost::asio::use_future);
  // The deadline bounds the wait for the request to reach the server.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.seen().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server.seen().size(), 1u);
  // The request is out and unanswered: writers are not held back.
  EXPECT_TRUE(handle->try_write().has_value());
  server.release();
  auto r = registering.get();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(cstate().config.settings.relay_enabled);
}

// A string relay_url in the reply keeps its host, path and query and only maps https to wss and
// http to ws. A non-string value falls back to the default socket URL. A 201 status is accepted as
// success.
TEST_F(RelayTest, AUrlInTheReplyOnlyChangesItsScheme) {
  server.reply("201 Created", R"({"relay_code":"c","relay_secret":"s","relay_url":"https://ws.example/x?y=1"})");
  EXPECT_EQ(run(relay_register(handle))->ws_url, "wss://ws.example/x?y=1");
  server.reply("200 OK", R"({"relay_code":"c","relay_secret":"s","relay_url":"http://ws.example/"})");
  EXPECT_EQ(run(relay_register(handle))->ws_url, "ws://ws.example/");
  server.reply("200 OK", R"({"relay_code":"c","relay_secret":"s","relay_url":7})");
  EXPECT_EQ(run(relay_register(handle))->ws_url, "wss://default.relay.test/v1/ws?secret=s");
}

// Errors are compared by prefix, so the "not json" case checks only the text before the parser's
// detail. In the 500 case the invalid byte shows up in the message as U+FFFD. A relay_code that is
// not a string counts as missing.
TEST_F(RelayTest, FailuresLeaveTheSettingsAlone) {
  struct Case {
    const char* status;
    std::string body;
    std::string error;
  } cases[] = {
      {"401 Unauthorized", "bad token", "Relay registration failed (401 Unauthorized): bad token"},
      {"500 Internal Server Error", "\xff" "x", "Relay registration failed (500 Internal Server Error): \xEF\xBF\xBDx"},
      {"200 OK", "not json", "Invalid relay response: "},
      {"200 OK", R"({"relay_code":5,"relay_secret":"s"})", "Missing relay_code in response"},
      {"200 OK", R"({"relay_code":"c"})", "Missing relay_secret in response"},
  };
  for (const auto& c : cases) {
    server.reply(c.status, c.body);
    auto r = run(relay_register(handle));
    ASSERT_FALSE(r.has_value()) << c.status;
    EXPECT_EQ(r.error().to_string().substr(0, c.error.size()), c.error) << r.error();
    EXPECT_FALSE(cstate().config.settings.relay_enabled);
    EXPECT_FALSE(cstate().config.settings.relay_secret.has_value());
  }
}

// A missing credential fails before any request is sent, and the message mentions the credential.
TEST_F(RelayTest, WithoutACredentialNothingIsSent) {
  open_with(server.base(), std::nullopt);
  auto r = run(relay_register(handle));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().to_string().find("credential"), std::string::npos);
  EXPECT_TRUE(server.seen().empty());
}

// With no relay_url configured, the default base that was used is saved as relay_url.
TEST_F(RelayTest, ADefaultBaseIsStoredWhenNoneWasSet) {
  // The default base cannot be reached from a test; point it at the fake.
  open_with(std::nullopt, "cred-123", server.base());
  server.reply("200 OK", R"({"relay_code":"c","relay_secret":"s"})");
  ASSERT_TRUE(run(relay_register(handle)).has_value());
  EXPECT_EQ(cstate().config.settings.relay_url, std::optional<std::string>(server.base()));
}

// Unregistering sends DELETE to the same path, clears enabled and code, and keeps the base URL.
TEST_F(RelayTest, UnregisteringClearsTheRegistrationEvenWhenTheServiceIsGone) {
  server.reply("200 OK", R"({"relay_code":"c","relay_secret":"s"})");
  ASSERT_TRUE(run(relay_register(handle)).has_value());
  ASSERT_TRUE(run(relay_unregister(handle)).has_value());
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "DELETE");
  EXPECT_EQ(seen[1].target, "/v1/register");
  EXPECT_FALSE(cstate().config.settings.relay_enabled);
  EXPECT_FALSE(cstate().config.settings.relay_code.has_value());
  EXPECT_EQ(cstate().config.settings.relay_url, std::optional<std::string>(server.base()));

  // Port 1 on loopback is taken as unreachable. Unregistering still succeeds, clears the local
  // registration and saves it, keeping the configured URL.
  open_with("http://127.0.0.1:1");
  // Marks the state as registered directly, without asking any service.
  state().config.settings.relay_enabled = true;
  state().config.settings.relay_secret = "s";
  ASSERT_TRUE(run(relay_unregister(handle)).has_value());
  EXPECT_FALSE(cstate().config.settings.relay_enabled);
  EXPECT_FALSE(saved_settings().relay_secret.has_value());
  EXPECT_EQ(saved_settings().relay_url, std::optional<std::string>("http://127.0.0.1:1"));
}

// The error carries the fixed prefix and does not include the bearer credential.
TEST_F(RelayTest, AnUnreachableServiceIsAFailureThatNamesNoSecret) {
  open_with("http://127.0.0.1:1");
  auto r = run(relay_register(handle));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string().rfind("Relay registration failed: ", 0), 0u);
  EXPECT_EQ(r.error().to_string().find("cred-123"), std::string::npos);
}

// Redaction replaces the secret query value and any user:password part, and leaves a URL without
// either unchanged. lossy_utf8 keeps valid sequences and replaces a cut-off one with U+FFFD, as
// the expected text shows.
TEST(RelayTextTest, SecretsAreRedactedFromUrlsAndDebugTexts) {
  EXPECT_EQ(redact_relay_url("wss://relay.example/v1/ws?secret=abc&x=1"),
            "wss://relay.example/v1/ws?secret=[REDACTED]&x=1");
  EXPECT_EQ(redact_relay_url("wss://user:pw@relay.example/v1/ws?a=1&secret=abc"),
            "wss://[REDACTED]@relay.example/v1/ws?a=1&secret=[REDACTED]");
  EXPECT_EQ(redact_relay_url("wss://relay.example/v1/ws"), "wss://relay.example/v1/ws");
  EXPECT_EQ(debug_text(RelayControl{RelayControl::Start{"wss://r/v1/ws?secret=zzz"}}),
            "Start(wss://r/v1/ws?secret=[REDACTED])");
  EXPECT_EQ(debug_text(RelayControl{RelayControl::Stop{}}), "Stop");
  EXPECT_EQ(lossy_utf8("a\xC3\xA9\xE2\x82"), "a\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vorn_service
