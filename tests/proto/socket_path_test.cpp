/*
 * Tests how agent_socket_path picks a path from VORN_SOCKET_PATH, VORN_SOCKET_DIR and
 * XDG_RUNTIME_DIR, with each test run under a ScopedEnv that clears all three first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "../support/scoped_env.hpp"
#include "proto/socket_path.hpp"

namespace {

// Sets the three variables for one case and restores them afterwards.
class SocketEnv : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"VORN_SOCKET_PATH", "VORN_SOCKET_DIR", "XDG_RUNTIME_DIR"};

  SocketEnv() {
    // Setting each variable to nullopt starts every test with none of the three set.
    for (const char* name : kNames) env_.set(name, std::nullopt);
  }
  vorn_test::ScopedEnv env_;
};

TEST_F(SocketEnv, RulesInOrder) {
  // The full path wins, then the directory plus "/link.sock", then XDG plus "/vorn/link.sock",
  // then "/tmp/vorn/link.sock". An empty value still counts ("" or "/link.sock"), a value that is
  // not UTF-8 falls through to the next rule, and a trailing slash is kept, giving
  // "/d//link.sock".
  struct Case {
    const char* path;
    const char* dir;
    const char* xdg;
    const char* want;
  } cases[] = {
      {nullptr, nullptr, nullptr, "/tmp/vorn/link.sock"},
      {"/p/agent.sock", "/d", "/run/user/1", "/p/agent.sock"},
      {nullptr, "/d", "/run/user/1", "/d/link.sock"},
      {nullptr, nullptr, "/run/user/1", "/run/user/1/vorn/link.sock"},
      {nullptr, "/d/", nullptr, "/d//link.sock"},
      {nullptr, "rel/dir", nullptr, "rel/dir/link.sock"},
      {"", "/d", nullptr, ""},
      {nullptr, "", "/run/user/1", "/link.sock"},
      {nullptr, nullptr, "", "/vorn/link.sock"},
      {"\xff\xfe", "/d", nullptr, "/d/link.sock"},
      {nullptr, "\xc0\xaf", "/x", "/x/vorn/link.sock"},
  };
  for (const auto& c : cases) {
    // Clearing all three before each case keeps one case's values from leaking into the next.
    for (std::size_t i = 0; i < 3; ++i) ::unsetenv(kNames[i]);
    if (c.path) ::setenv("VORN_SOCKET_PATH", c.path, 1);
    if (c.dir) ::setenv("VORN_SOCKET_DIR", c.dir, 1);
    if (c.xdg) ::setenv("XDG_RUNTIME_DIR", c.xdg, 1);
    EXPECT_EQ(zere_zover::agent_socket_path(), c.want);
  }
}

// No result is cached: changing the variable changes the next answer.
TEST_F(SocketEnv, ReadsTheEnvironmentOnEveryCall) {
  ::setenv("VORN_SOCKET_DIR", "/a", 1);
  EXPECT_EQ(zere_zover::agent_socket_path(), "/a/link.sock");
  ::setenv("VORN_SOCKET_DIR", "/b", 1);
  EXPECT_EQ(zere_zover::agent_socket_path(), "/b/link.sock");
}

}  // namespace
