#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "telemetry/spdlog_bridge.hpp"
#include "telemetry/subscriber.hpp"

using namespace vorn_telemetry;

namespace {

Event sample() {
  Event e;
  e.timestamp = vorn_codec::UtcTime(std::chrono::seconds(1704067200));
  e.level = Level::Warn;
  e.target = "dadur::agent_listener";
  e.message = "relay at wss://r.example/?secret=abc";
  e.fields = {{"password", "hunter22"}, {"peer", "uid 1000"}};
  e.thread_id = 7;
  return e;
}

TEST(EventForms, JsonHasKeysInOrderAndNoSecrets) {
  auto e = sample();
  const auto line = format_json(e);
  EXPECT_EQ(line.find("hunter22"), std::string::npos);
  EXPECT_EQ(line.find("abc"), std::string::npos);
  auto j = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "fields", "target", "threadId"}));
  EXPECT_EQ(j["fields"]["message"], "relay at wss://r.example/?secret=[REDACTED]");
  EXPECT_EQ(j["fields"]["peer"], "uid 1000");

  e.spans = {"outer", "inner"};
  auto s = nlohmann::ordered_json::parse(format_json(e));
  EXPECT_EQ(s["span"]["name"], "inner");
  EXPECT_EQ(s["spans"][0]["name"], "outer");
}

TEST(EventForms, TextShowsTargetAndColourOnlyWhenAsked) {
  const auto e = sample();
  const auto plain = format_text(e, false, false);
  EXPECT_EQ(plain, "2024-01-01T00:00:00.000000Z  WARN relay at wss://r.example/?secret=[REDACTED] password=[REDACTED] peer=uid 1000");
  EXPECT_NE(format_text(e, true, false).find("dadur::agent_listener: "), std::string::npos);
  EXPECT_NE(format_text(e, false, true).find("\x1b["), std::string::npos);
}

// The only test in this executable that installs the process-wide subscriber.
TEST(Install, EventsAndSpdlogRecordsReachTheWriterFiltered) {
  std::vector<std::string> lines;
  auto config = service_config(ServiceKind::Daemon, std::string("dadur=info,vorn=warn,vorn_db=warn"), false);
  ASSERT_TRUE(install(Subscriber(config, [&](std::string_view l) { lines.emplace_back(l); })));
  EXPECT_FALSE(install(Subscriber(config, {})));

  info("dadur::agent_listener", "accepted", {{"token", "slk_secret"}});
  debug("dadur", "dropped");
  spdlog::warn("acquire took {} ms", 1200);  // the default logger: target "vorn"
  spdlog::info("dropped too");
  logger("vorn_db")->warn("slow with password=x");
  {
    Span span("request");
    error("dadur", "inside");
  }
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& l : lines) EXPECT_EQ(l.back(), '\n');
  EXPECT_NE(lines[0].find("\"token\":\"[REDACTED]\""), std::string::npos);
  EXPECT_NE(lines[1].find("acquire took 1200 ms"), std::string::npos);
  EXPECT_NE(lines[2].find("password=[REDACTED]"), std::string::npos);
  EXPECT_NE(lines[3].find("\"spans\":[{\"name\":\"request\"}]"), std::string::npos);
}

}  // namespace
