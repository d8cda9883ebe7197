// The events the interfaces rely on besides the approval queue: a key's every
// change (created, used, revoked, deleted, its status moving with time) and
// the daemon's going away.
#include <future>

#include <fmt/format.h>

#include "daemon_fixture.hpp"
#include "json/parse.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

class InterfaceEvents : public DaemonFixture {
 protected:

  // The next slk_changed event's data as compact JSON; skips other events.
  static std::string next_key_change(AgentConnection& events, std::chrono::milliseconds wait = 5s) {
    for (;;) {
      auto line = events.read_line(wait);
      if (!line) return "(none)";
      auto parsed = vorn_json::parse(*line);
      if (!parsed || !parsed->is_object()) return "(unreadable) " + *line;
      if (parsed->find("event")->as_string() != "slk_changed") continue;
      return vorn_json::to_compact(*parsed->find("data"));
    }
  }

  static std::string change(std::string_view kind, const std::string& id) {
    return fmt::format(R"j({{"change":"{}","slk_id":"{}"}})j", kind, id);
  }

  // A key that may read wallet details of every wallet for `seconds`.
  vorn_json::Value create_key(std::int64_t seconds) {
    Action::SlkCreate key;
    key.name = "reader";
    key.all_wallets = true;
    key.all_addresses = true;
    key.duration_secs = seconds;
    key.can_balance = true;
    return ok_data(Action{key});
  }
};

TEST_F(InterfaceEvents, EveryChangeOfAKeyIsAnnouncedWithItsId) {
  ok_data(Action{Action::WalletCreate{"main", std::nullopt, "solana"}});
  auto events = watch_events();
  const auto key = create_key(3600);
  const std::string id = key.find("id")->as_string(), token = key.find("token")->as_string();
  EXPECT_EQ(next_key_change(*events), change("created", id));

  // A use changes what the key's list shows (its usage, its budget).
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(
      zere_zover::McpRequestEnvelope{token, Request{Request::WalletDetails{"use-1", "main"}}}));
  ASSERT_TRUE(agent.read_response().has_value());
  EXPECT_EQ(next_key_change(*events), change("used", id));

  ok_data(Action{Action::SlkRevoke{id}});
  EXPECT_EQ(next_key_change(*events), change("revoked", id));
  ok_data(Action{Action::SlkDelete{id}});
  EXPECT_EQ(next_key_change(*events), change("deleted", id));
}

TEST_F(InterfaceEvents, AKeyThatExpiresIsAnnouncedWhenItExpires) {
  auto events = watch_events();
  const auto key = create_key(1);
  const std::string id = key.find("id")->as_string();
  EXPECT_EQ(next_key_change(*events), change("created", id));
  EXPECT_EQ(next_key_change(*events, 10s), change("status", id));
  auto keys = ok_data(Action{Action::SlkList{}});
  ASSERT_EQ(keys.items().size(), 1u);
  EXPECT_EQ(keys.items()[0].find("status")->as_string(), "Expired");
}

TEST_F(InterfaceEvents, EveryClientHearsThatTheDaemonStopsAndThenTheEndOfItsStream) {
  auto first = watch_events(), second = watch_events();
  auto stopped = std::async(std::launch::async, [&] { daemon->stop(); });
  for (auto* events : {first.get(), second.get()}) {
    EXPECT_EQ(events->read_line().value_or("(none)"), R"j({"event":"shutdown","data":null})j");
    EXPECT_FALSE(events->read_line(5s).has_value());
  }
  stopped.get();
}

}  // namespace
}  // namespace dadur::test
