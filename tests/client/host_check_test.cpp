// The one Host/Origin rule of both HTTP servers: the addresses the server owns
// at its port, "localhost" when it owns both loopback addresses, the name the
// user bound by, any IP literal of the family bound to every interface; always
// the bound port.
#include <gtest/gtest.h>

#include "client/host_check.hpp"

namespace {

using ziza_dodezi::HostCheck;

std::vector<boost::asio::ip::address> owned(std::initializer_list<const char*> addresses) {
  std::vector<boost::asio::ip::address> out;
  for (const char* a : addresses) out.push_back(boost::asio::ip::make_address(a));
  return out;
}

TEST(HostCheckRules, WhichHostsPass) {
  const HostCheck loopback(8000, "127.0.0.1", owned({"127.0.0.1", "::1"}));
  const HostCheck by_name(8000, "localhost", owned({"127.0.0.1", "::1"}));
  const HostCheck lan(8000, "192.168.1.20", owned({"192.168.1.20"}));
  const HostCheck everywhere(8000, "0.0.0.0", owned({"0.0.0.0"}));
  const HostCheck everywhere6(8000, "::", owned({"::"}));
  const HostCheck web(80, "127.0.0.1", owned({"127.0.0.1", "::1"}));
  // Only one loopback address owned: another user may hold the other one.
  const HostCheck v4_only(8000, "127.0.0.1", owned({"127.0.0.1"}));
  const HostCheck machine(8000, "myhost", owned({"192.168.1.20"}));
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
      {everywhere, "[fe80::1]:8000", false},  // IPv4 only: [::] is not ours
      {everywhere, "localhost:8000", false},
      {everywhere6, "[fe80::1]:8000", true},
      {everywhere6, "10.0.0.1:8000", true},
      {everywhere6, "localhost:8000", true},
      {v4_only, "127.0.0.1:8000", true},
      {v4_only, "localhost:8000", false},
      {v4_only, "[::1]:8000", false},
      {lan, "localhost:8000", false},
      {lan, "127.0.0.1:8000", false},
      {machine, "myhost:8000", true},
      {machine, "localhost:8000", false},
      {everywhere, "evil.example:8000", false},
      {everywhere, "10.0.0.1:9000", false},
      {web, "127.0.0.1", true},
      {web, "127.0.0.1:80", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check.host_allowed(c.host), c.allowed) << c.host;
}

TEST(HostCheckRules, WhichOriginsPass) {
  const HostCheck loopback(8000, "127.0.0.1", owned({"127.0.0.1", "::1"}));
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
