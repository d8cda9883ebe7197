// One command on a real daemon's client socket, for tests that prepare the
// daemon's state beside the interface (wallets, settings).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../support/fixture_stop.hpp"
#include "json/parse.hpp"
#include "proto/daemon_messages.hpp"

namespace vorn_test {

// One command on the daemon's client socket and the reply's data; a refused
// or missing reply stops the test.
inline vorn_json::Value daemon_call(const std::filesystem::path& socket, zere_zover::DaemonAction action) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) stop_test("no socket");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    stop_test("cannot connect to " + socket.string());
  }
  const std::string line = zere_zover::to_json(zere_zover::DaemonCommand{"setup", std::move(action)}) + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ::close(fd);
    stop_test("cannot send to " + socket.string());
  }
  std::string in;
  char buf[4096];
  for (;;) {
    const auto nl = in.find('\n');
    if (nl != std::string::npos) {
      auto v = vorn_json::parse(in.substr(0, nl));
      const auto* id = v ? v->find("id") : nullptr;
      if (id != nullptr && id->is_string() && id->as_string() == "setup") {
        ::close(fd);
        auto r = zere_zover::read_daemon_response(vorn_json::In{*v});
        if (!r || r->status != zere_zover::DaemonResponseStatus::Ok) {
          stop_test("daemon refused: " + in.substr(0, nl));
        }
        return r->data.value_or(vorn_json::Value{});
      }
      in.erase(0, nl + 1);
      continue;
    }
    const auto n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  stop_test("no reply");
}

}  // namespace vorn_test
