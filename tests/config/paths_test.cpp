#include "config/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets or clears environment variables for one test and restores them after.
class EnvGuard {
 public:
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

using vorn_config::find_config_dir;
using vorn_config::find_data_dir;

TEST(Paths, OverrideWinsOverEverything) {
  EnvGuard env;
  env.set("VORN_CONFIG_DIR", "/env/cfg");
  env.set("VORN_DATA_DIR", "/env/data");
  EXPECT_EQ(find_config_dir(std::filesystem::path("rel/cfg")), std::filesystem::path("rel/cfg"));
  EXPECT_EQ(find_data_dir(std::filesystem::path("rel/data")), std::filesystem::path("rel/data"));
}

TEST(Paths, EnvironmentVariablesComeNext) {
  EnvGuard env;
  env.set("VORN_CONFIG_DIR", "/env/cfg");
  env.set("VORN_DATA_DIR", "/env/data");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  env.set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(vorn_config::config_dir(), std::filesystem::path("/env/cfg"));
  EXPECT_EQ(vorn_config::data_dir(), std::filesystem::path("/env/data"));
}

TEST(Paths, EmptyConfigVariableMeansWorkingDirectoryButEmptyDataVariableIsUnset) {
  EnvGuard env;
  env.set("VORN_CONFIG_DIR", "");
  env.set("VORN_DATA_DIR", "");
  env.set("HOME", "/home/u");
  env.set("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(find_config_dir(), std::filesystem::path(""));
#ifndef __APPLE__
  EXPECT_EQ(find_data_dir(), std::filesystem::path("/home/u/.local/share/vorn"));
#endif
}

TEST(Paths, ConfigVariableThatIsNotTextCountsAsUnset) {
  EnvGuard env;
  env.set("VORN_CONFIG_DIR", std::string("/bad\xff"));
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", std::nullopt);
#ifndef __APPLE__
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/home/u/.config/vorn"));
#endif
}

#ifndef __APPLE__
TEST(Paths, XdgBaseDirectoriesWhenAbsolute) {
  EnvGuard env;
  env.set("VORN_CONFIG_DIR", std::nullopt);
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  env.set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/xdg/config/vorn"));
  EXPECT_EQ(find_data_dir(), std::filesystem::path("/xdg/data/vorn"));

  env.set("XDG_CONFIG_HOME", "relative/config");
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/home/u/.config/vorn"));
  EXPECT_EQ(find_data_dir(), std::filesystem::path("/home/u/.local/share/vorn"));
}

TEST(Paths, EmptyHomeFallsBackToTheAccountEntry) {
  EnvGuard env;
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", "");
  auto home = vorn_config::home_dir();
  if (!home) GTEST_SKIP() << "no account home directory here";
  EXPECT_FALSE(home->empty());
  EXPECT_EQ(find_data_dir(), *home / ".local/share/vorn");
}
#else
TEST(Paths, MacDefaultsShareOneDirectory) {
  EnvGuard env;
  env.set("VORN_CONFIG_DIR", std::nullopt);
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("HOME", "/Users/u");
  EXPECT_EQ(find_config_dir(), std::filesystem::path("/Users/u/Library/Application Support/vorn"));
  EXPECT_EQ(find_data_dir(), find_config_dir());
}
#endif

}  // namespace
