/*
 * Tests how the configuration and data directories are chosen. An explicit argument is returned as
 * given, then VORN_CONFIG_DIR or VORN_DATA_DIR is used, then an absolute XDG base directory, then
 * a default under HOME. An empty config variable yields an empty path, while an empty data
 * variable is skipped. The Linux defaults and the macOS default are tested under separate platform
 * guards.
 */
#include "config/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "../support/scoped_env.hpp"

namespace {

using vorn_config::find_config_dir;
using vorn_config::find_data_dir;

TEST(Paths, OverrideWinsOverEverything) {
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", "/env/cfg");
  env.set("VORN_DATA_DIR", "/env/data");
  // The argument is returned unchanged even though it is relative and both variables are set.
  EXPECT_EQ(find_config_dir(std::filesystem::path("rel/cfg")), std::filesystem::path("rel/cfg"));
  EXPECT_EQ(find_data_dir(std::filesystem::path("rel/data")), std::filesystem::path("rel/data"));
}

TEST(Paths, EnvironmentVariablesComeNext) {
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", "/env/cfg");
  env.set("VORN_DATA_DIR", "/env/data");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  env.set("XDG_DATA_HOME", "/xdg/data");
  // With no argument, the VORN variables take precedence over the XDG ones.
  EXPECT_EQ(vorn_config::config_dir(), std::filesystem::path("/env/cfg"));
  EXPECT_EQ(vorn_config::data_dir(), std::filesystem::path("/env/data"));
}

TEST(Paths, EmptyConfigVariableMeansWorkingDirectoryButEmptyDataVariableIsUnset) {
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", "");
  env.set("VORN_DATA_DIR", "");
  env.set("HOME", "/home/u");
  env.set("XDG_DATA_HOME", std::nullopt);
  // An empty path, which the test name takes to mean the working directory.
  EXPECT_EQ(find_config_dir(), std::filesystem::path(""));
#ifndef __APPLE__
  // Guarded because on macOS the data default is the shared Library directory.
  EXPECT_EQ(find_data_dir(), std::filesystem::path("/home/u/.local/share/vorn"));
#endif
}

TEST(Paths, ConfigVariableThatIsNotTextCountsAsUnset) {
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", std::string("/bad\xff"));
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", std::nullopt);
#ifndef __APPLE__
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/home/u/.config/vorn"));
#endif
}

#ifndef __APPLE__
TEST(Paths, XdgBaseDirectoriesWhenAbsolute) {
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", std::nullopt);
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  env.set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/xdg/config/vorn"));
  EXPECT_EQ(find_data_dir(), std::filesystem::path("/xdg/data/vorn"));

  // A relative XDG value and an empty one are both ignored, so both directories fall back to HOME.
  env.set("XDG_CONFIG_HOME", "relative/config");
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/home/u/.config/vorn"));
  EXPECT_EQ(find_data_dir(), std::filesystem::path("/home/u/.local/share/vorn"));
}

TEST(Paths, EmptyHomeFallsBackToTheAccountEntry) {
  vorn_test::ScopedEnv env;
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", "");
  auto home = vorn_config::home_dir();
  // Skipped when the account entry gives no home directory.
  if (!home) GTEST_SKIP() << "no account home directory here";
  EXPECT_FALSE(home->empty());
  EXPECT_EQ(find_data_dir(), *home / ".local/share/vorn");
}
#else
TEST(Paths, MacDefaultsShareOneDirectory) {
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", std::nullopt);
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("HOME", "/Users/u");
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/Users/u/Library/Application Support/vorn"));
  // On macOS, data and configuration resolve to the same directory.
  EXPECT_EQ(find_data_dir(), find_config_dir());
}
#endif

}  // namespace
