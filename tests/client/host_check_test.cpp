// The one Host/Origin rule of both HTTP servers: names of this machine's
// loopback, the bound address, the name the user bound by, any IP literal when
// bound to every interface; always the bound port.
#include <gtest/gtest.h>

#include "client/host_check.hpp"

namespace {

using ziza_dodezi::HostCheck;

TEST(HostCheckRules, WhichHostsPass) {
  const HostCheck loopback(8000, "127.0.0.1", "127.0.0.1");
  const HostCheck by_name(8000, "localhost", "127.0.0.1");
  const HostCheck lan(8000, "192.168.1.20", "192.168.1.20");
  const HostCheck everywhere(8000, "0.0.0.0", "0.0.0.0");
  const HostCheck web(80, "127.0.0.1", "127.0.0.1");
  struct Case {
    const HostCheck& check;
    const char* host;
    bool allowed;
  } cases[] = {
      {loopback, "127.0.0.1:8000", true},
      {loopback, "localhost:8000", true},
      {loopback, "LOCALHOST:8000", true},
      {loopback, "[::1]:8000", true},
      {loopback, "127.0.0.1:8001", false},  // another server of this machine
      {loopback, "127.0.0.1", false},       // port 80
      {loopback, "localhost", false},
      {loopback, "evil.example:8000", false},
      {loopback, "localhost.evil.example:8000", false},
      {loopback, "", false},
      {loopback, ":8000", false},
      {loopback, "127.0.0.1:", false},
      {loopback, "127.0.0.1:8000x", false},
      {loopback, "127.0.0.1:080000", false},
      {loopback, "::1:8000", false},  // IPv6 only in brackets
      {loopback, "[::1:8000", false},
      {loopback, "local host:8000", false},
      {loopback, "192.168.1.20:8000", false},
      {by_name, "localhost:8000", true},
      {lan, "192.168.1.20:8000", true},
      {lan, "10.0.0.1:8000", false},
      {everywhere, "10.0.0.1:8000", true},
      {everywhere, "[fe80::1]:8000", true},
      {everywhere, "evil.example:8000", false},
      {everywhere, "10.0.0.1:9000", false},
      {web, "127.0.0.1", true},
      {web, "127.0.0.1:80", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check.host_allowed(c.host), c.allowed) << c.host;
}

TEST(HostCheckRules, WhichOriginsPass) {
  const HostCheck loopback(8000, "127.0.0.1", "127.0.0.1");
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"http://localhost:8000", true},
      {"HTTP://127.0.0.1:8000", true},
      {"http://[::1]:8000", true},
      {"http://localhost:3000", false},
      {"http://localhost", false},
      {"https://127.0.0.1:8000", false},  // neither server speaks TLS
      {"null", false},
      {"", false},
      {"http://localhost:8000/", false},
      {"https://localhost.evil.example", false},
      {"file://localhost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback.origin_allowed(c.origin), c.allowed) << c.origin;
  EXPECT_TRUE(loopback.request_allowed("127.0.0.1:8000", std::nullopt));
  EXPECT_FALSE(loopback.request_allowed(std::nullopt, std::nullopt));
  EXPECT_FALSE(loopback.request_allowed("127.0.0.1:8000", "http://evil.example"));
}

}  // namespace
