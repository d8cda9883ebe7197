#include <gtest/gtest.h>

#include "telemetry/filter.hpp"
#include "telemetry/subscriber.hpp"

using namespace vorn_telemetry;

namespace {

struct Case {
  const char* directives;
  const char* target;
  Level level;
  bool passes;
};

TEST(Filter, LongestMatchingTargetDecides) {
  const Case cases[] = {
      {"dadur=info,vorn_service=info,vorn_db=warn", "dadur::agent_listener", Level::Info, true},
      {"dadur=info,vorn_service=info,vorn_db=warn", "dadur", Level::Debug, false},
      {"dadur=info,vorn_service=info,vorn_db=warn", "vorn_db::pool", Level::Info, false},
      {"dadur=info,vorn_service=info,vorn_db=warn", "vorn_db::pool", Level::Warn, true},
      {"dadur=info,vorn_service=info,vorn_db=warn", "vorn_telemetry", Level::Error, false},
      {"error,vorn_link=info", "vorn_link::socket", Level::Info, true},
      {"error,vorn_link=info", "hyper", Level::Warn, false},
      {"error,vorn_link=info", "hyper", Level::Error, true},
      {"error,vorn_link=info,vorn_link::socket=debug", "vorn_link::socket", Level::Debug, true},
      {"info,vorn_db=off", "vorn_db", Level::Error, false},
      {"", "anything", Level::Error, false},
      {"vorn_web", "vorn_web", Level::Trace, true},
      {"WARN", "x", Level::Warn, true},
  };
  for (const auto& c : cases) {
    auto filter = Filter::parse_strict(c.directives);
    ASSERT_TRUE(filter) << c.directives;
    EXPECT_EQ(filter->enabled(c.target, c.level), c.passes) << c.directives << " / " << c.target;
  }
}

TEST(Filter, StrictRefusesAnyBadDirectiveLenientSkipsIt) {
  EXPECT_FALSE(Filter::parse_strict("vorn_web=debug,vorn_web=loud"));
  EXPECT_FALSE(Filter::parse_strict("=info"));
  EXPECT_FALSE(Filter::parse_strict("bad target=info"));
  const auto lenient = Filter::parse_lenient("bad target=info,x=debug,=warn");
  ASSERT_EQ(lenient.directives().size(), 1u);
  EXPECT_EQ(lenient.directives()[0].target, "x");
}

TEST(ServiceConfig, VariableUsedWholeOrNotAtAll) {
  auto defaults = service_config(ServiceKind::Daemon, std::nullopt, false);
  EXPECT_EQ(defaults.form, Form::Json);
  EXPECT_TRUE(defaults.filter.enabled("dadur", Level::Info));
  EXPECT_FALSE(defaults.filter.enabled("vorn_telemetry", Level::Info));

  auto bad = service_config(ServiceKind::Web, std::string("vorn_web=debug,ziza_dodezi=nonsense"), false);
  EXPECT_FALSE(bad.filter.enabled("vorn_web", Level::Debug));
  EXPECT_TRUE(bad.filter.enabled("vorn_web", Level::Info));
  EXPECT_TRUE(bad.filter.enabled("ziza_dodezi", Level::Warn));
  EXPECT_FALSE(bad.color);
  EXPECT_TRUE(service_config(ServiceKind::Web, std::nullopt, true).color);

  auto empty = service_config(ServiceKind::Daemon, std::string(""), false);
  EXPECT_FALSE(empty.filter.enabled("dadur", Level::Error));

  auto info = service_config(ServiceKind::Daemon, std::string("info"), false);
  EXPECT_TRUE(info.filter.enabled("vorn_telemetry", Level::Info));
}

TEST(LinkConfig, VornLinkStaysAtInfoOtherTargetsAtError) {
  auto unset = link_config(std::nullopt, std::nullopt);
  EXPECT_TRUE(unset.filter.enabled("vorn_link::tools", Level::Info));
  EXPECT_FALSE(unset.filter.enabled("vorn_link", Level::Debug));
  EXPECT_FALSE(unset.filter.enabled("other", Level::Warn));
  EXPECT_TRUE(unset.filter.enabled("other", Level::Error));
  EXPECT_TRUE(unset.show_target);
  EXPECT_TRUE(unset.color);

  auto raised = link_config(std::string("vorn_link=debug"), std::string(""));
  EXPECT_FALSE(raised.filter.enabled("vorn_link", Level::Debug));
  EXPECT_TRUE(raised.color);

  auto module = link_config(std::string("vorn_link::socket=debug,%%%"), std::string("1"));
  EXPECT_TRUE(module.filter.enabled("vorn_link::socket", Level::Debug));
  EXPECT_FALSE(module.filter.enabled("other", Level::Error));  // a directive remained, so no "error" default
  EXPECT_FALSE(module.color);

  auto empty = link_config(std::string(""), std::nullopt);
  EXPECT_TRUE(empty.filter.enabled("other", Level::Error));
}

}  // namespace
