// The actor's settings and short forms, its start-up failure, and the bounded
// event sends.

#include <cstdlib>

#include <boost/asio/ip/tcp.hpp>

#include "actor_harness.hpp"

using namespace actor_test;
using namespace vorn_wc;

TEST(WcActorText, ShortAddressAndLabelTopic) {
  struct Case {
    std::string in, out;
  };
  // Up to 12 characters come back unchanged; longer ones keep the first five and the last four,
  // e.g. "ABCDEFGHIJKLM" becomes "ABCDE...JKLM".
  for (const auto& c : std::vector<Case>{{"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
                                         {"ABCDEFGHIJKLM", "ABCDE...JKLM"},
                                         {kWalletAddress, "Walle...1111"},
                                         {"", ""}}) {
    EXPECT_EQ(short_address(c.in), c.out) << c.in;
  }
  // The topic is the text after "wc:" up to the first '@' or '?', or all of it if neither appears;
  // an uppercase "WC:" or another scheme gives "unknown".
  for (const auto& c : std::vector<Case>{{"wc:abc@2?symKey=00", "abc"},
                                         {"wc:topic-without-at", "topic-without-at"},
                                         {"wc:@2?x", ""},
                                         {"wc:abc?symKey=0011", "abc"},
                                         {"WC:abc@2", "unknown"},
                                         {"https://x", "unknown"}}) {
    EXPECT_EQ(pairing_label_topic(c.in), c.out) << c.in;
  }
}

TEST(WcActorText, SettingsFromTheEnvironment) {
  ::unsetenv("VORN_WC_PROJECT_ID");
  ::unsetenv("VORN_WC_RELAY_URL");
  auto defaults = wc_actor_config_from_env();
  // With nothing set, the default project id is 32 lowercase hex characters.
  EXPECT_EQ(defaults.project_id.size(), 32u);
  EXPECT_EQ(defaults.project_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(defaults.relay_url);
  EXPECT_EQ(effective_relay_url(defaults), kDefaultRelayUrl);
  EXPECT_TRUE(effective_relay_url(defaults).starts_with("wss://"));
  // The default relay URL uses wss and is 29 characters long.
  EXPECT_EQ(effective_relay_url(defaults).size(), 29u);

  ::setenv("VORN_WC_PROJECT_ID", "", 1);
  ::setenv("VORN_WC_RELAY_URL", "ws://127.0.0.1:9/relay", 1);
  // A project id set to empty stays empty, and the relay URL is taken exactly as given.
  auto set = wc_actor_config_from_env();
  EXPECT_EQ(set.project_id, "");
  EXPECT_EQ(effective_relay_url(set), "ws://127.0.0.1:9/relay");

  ::setenv("VORN_WC_PROJECT_ID", "\xff\xfe", 1);
  ::setenv("VORN_WC_RELAY_URL", "wss://\xc3(", 1);
  // Values that are not valid UTF-8 are not used: the project id falls back to the default and the
  // relay URL stays unset.
  auto invalid = wc_actor_config_from_env();
  EXPECT_EQ(invalid.project_id, kDefaultProjectId);
  EXPECT_FALSE(invalid.relay_url);
  ::unsetenv("VORN_WC_PROJECT_ID");
  ::unsetenv("VORN_WC_RELAY_URL");
}

TEST(WcActorText, FailedConnectionSendsOneErrorAndEnds) {
  asio::io_context io;
  unsigned short port = 0;
  {
    // The probe finds a free port and closes at the end of the block, so connecting to that port
    // should be refused.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  auto commands = std::make_shared<WcCommandChannel>(io.get_executor(), kWcCommandCapacity);
  auto events = std::make_shared<WcEventChannel>(io.get_executor(), kWcEventCapacity);
  ScratchDb db("connfail");
  WcActorConfig config;
  config.relay_url = "ws://127.0.0.1:" + std::to_string(port);
  config.relay_options.connect_timeout = std::chrono::seconds(5);
  asio::co_spawn(io, run_wc_actor(config, commands, events, db.store()), asio::detached);
  io.run();

  std::vector<WcEvent> seen;
  while (true) {
    WcEvent e;
    // After io.run has returned, try_receive drains the buffered events without waiting; the loop
    // stops at the first empty receive.
    bool got = events->try_receive([&](error_code, WcEvent v) { e = std::move(v); });
    if (!got) break;
    seen.push_back(std::move(e));
  }
  // A failed connect yields exactly one error Log, and the command channel ends up closed.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(log_text(seen[0]).starts_with("error WC: failed to connect to relay: ")) << log_text(seen[0]);
  EXPECT_FALSE(commands->is_open());
}

TEST(WcActorText, EventSendsAreBounded) {
  asio::io_context io;
  // Capacity one: the first send fills the channel and nothing ever receives from it.
  WcEventChannel events(io.get_executor(), 1);
  std::vector<EventSend> results;
  auto script = [&]() -> asio::awaitable<void> {
    WcEvent a = events::SessionPinged{"a"};
    WcEvent b = events::SessionPinged{"b"};
    WcEvent c = events::SessionPinged{"c"};
    // The first send fits in the empty buffer and returns Sent.
    results.push_back(co_await send_wc_event(events, std::move(a), std::chrono::milliseconds(20)));
    // Full: dropped after the bound, and the actor goes on.
    results.push_back(co_await send_wc_event(events, std::move(b), std::chrono::milliseconds(20)));
    events.close();
    // Once the channel is closed, a send returns Closed at once, without waiting out the 20 ms.
    results.push_back(co_await send_wc_event(events, std::move(c), std::chrono::milliseconds(20)));
  };
  asio::co_spawn(io, script(), asio::detached);
  io.run();
  EXPECT_EQ(results, (std::vector<EventSend>{EventSend::Sent, EventSend::Dropped, EventSend::Closed}));
}
