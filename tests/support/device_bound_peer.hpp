// A peer that binds its socket to the loopback device (SO_BINDTODEVICE, which
// needs no privilege) and connects from an extra, non-127 address on `lo`, as
// anycast and VIP hosts have: the kernel's exact socket look-up finds such a
// socket only when the device is named. Runs in a network namespace of its
// own, so the extra address never touches the machine's.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "other_user.hpp"

namespace vorn_test {

inline constexpr const char* kExtraLoopbackV4 = "10.200.0.1";
inline constexpr const char* kExtraLoopbackV6 = "fd00:200::1";

// This thread (and every thread and process it starts from now on) in a fresh
// network namespace with `lo` up and the two extra addresses on it; back in
// the old namespace when it ends.
class LoopbackNamespace {
 public:
  // Empty when the namespace or the addresses cannot be made; `why` says why.
  static std::optional<LoopbackNamespace> enter(std::string& why) {
    const int old = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (old < 0) {
      why = "cannot open this thread's network namespace";
      return std::nullopt;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      ::close(old);
      why = "cannot make a network namespace (needs root)";
      return std::nullopt;
    }
    LoopbackNamespace entered(old);
    const std::string setup = std::string("ip link set lo up && ip addr add ") + kExtraLoopbackV4 +
                              "/32 dev lo && ip -6 addr add " + kExtraLoopbackV6 + "/128 dev lo nodad";
    if (std::system((setup + " >/dev/null 2>&1").c_str()) != 0) {
      why = "cannot add an extra address on lo in a network namespace (ip)";
      return std::nullopt;
    }
    return entered;
  }

  LoopbackNamespace(LoopbackNamespace&& o) noexcept : old_(o.old_) { o.old_ = -1; }
  LoopbackNamespace(const LoopbackNamespace&) = delete;
  LoopbackNamespace& operator=(const LoopbackNamespace&) = delete;
  LoopbackNamespace& operator=(LoopbackNamespace&&) = delete;
  ~LoopbackNamespace() {
    if (old_ < 0) return;
    EXPECT_EQ(::setns(old_, CLONE_NEWNET), 0);
    ::close(old_);
  }

 private:
  explicit LoopbackNamespace(int old) : old_(old) {}
  int old_;
};

inline std::string hex_of(const std::string& bytes) {
  static constexpr const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The two routes such a peer takes: from the extra address to the loopback
// address of the same family.
inline const std::vector<std::pair<std::string, std::string>>& device_bound_routes() {
  static const std::vector<std::pair<std::string, std::string>> routes = {{kExtraLoopbackV4, "127.0.0.1"},
                                                                          {kExtraLoopbackV6, "::1"}};
  return routes;
}

// An MCP initialize as an HTTP request to `target`:`port` ("[::1]" in the Host
// for an IPv6 address).
inline std::string mcp_initialize_request(const std::string& target, std::uint16_t port) {
  const std::string body =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},)"
      R"("clientInfo":{"name":"x","version":"1"}}})";
  const std::string host = target.find(':') != std::string::npos ? "[" + target + "]" : target;
  return "POST /mcp HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
         "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Python that connects from `source` (bound to device lo) to `target`:`port`,
// sends `request` and prints what comes back until the server closes.
inline std::string device_bound_exchange_script(const std::string& source, const std::string& target,
                                                std::uint16_t port, const std::string& request) {
  const std::string family = source.find(':') != std::string::npos ? "socket.AF_INET6" : "socket.AF_INET";
  return "python3 -c 'import socket,sys\n"
         "s=socket.socket(" + family + ")\n"
         "s.setsockopt(socket.SOL_SOCKET,socket.SO_BINDTODEVICE,b\"lo\")\n"
         "s.bind((\"" + source + "\",0))\n"
         "s.settimeout(10)\n"
         "s.connect((\"" + target + "\"," + std::to_string(port) + "))\n"
         "s.sendall(bytes.fromhex(\"" + hex_of(request) + "\"))\n"
         "out=b\"\"\n"
         "while True:\n"
         " d=s.recv(4096)\n"
         " if not d: break\n"
         " out+=d\n"
         "sys.stdout.write(out.decode(errors=\"replace\"))'";
}

}  // namespace vorn_test
