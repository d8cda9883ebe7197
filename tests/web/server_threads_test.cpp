// The web server's threads: one connection's requests (read, daemon call,
// write) run on the one thread its connection is pinned to and wake no other.
// A thread that is woken and goes back to sleep counts one voluntary context
// switch in /proc, so the other threads' counts must stay where they were.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "web_harness.hpp"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// Voluntary context switches of each thread of this process.
std::map<pid_t, long> sleeps_per_thread() {
  std::map<pid_t, long> out;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) throw std::runtime_error("cannot list /proc/self/task");
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) out[std::stoi(entry->d_name)] = std::stol(line.substr(24));
    }
  }
  ::closedir(tasks);
  return out;
}

TEST(WebServerThreads, AConnectionsRequestsWakeOnlyTheThreadItIsPinnedTo) {
  webtest::FakeDaemon daemon(webtest::answer_ok(R"({"status":"running"})"));
  const auto before_server = sleeps_per_thread();
  webtest::Server server(daemon.dir.path());
  // The server's threads are those that came with it; the first answer shows they all run.
  ASSERT_EQ(webtest::get(server.port(), "/api/status").status, 200u);

  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
  auto ask = [&](const char* target) {
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server.port()));
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    ASSERT_EQ(response.result_int(), 200u) << target;
    ASSERT_TRUE(response.keep_alive()) << target;
  };
  ask("/");  // the connection is admitted and settled on its thread before counting

  const auto before = sleeps_per_thread();
  constexpr int kRequests = 200;
  for (int i = 0; i < kRequests; ++i) ask(i % 2 == 0 ? "/api/status" : "/");
  const auto after = sleeps_per_thread();

  std::vector<long> woken;  // per server thread, over the requests
  for (const auto& [thread, count] : after) {
    if (before_server.contains(thread) || !before.contains(thread)) continue;
    woken.push_back(count - before.at(thread));
  }
  ASSERT_GE(woken.size(), 2u) << "the server runs on several threads";
  std::sort(woken.begin(), woken.end(), std::greater<>());
  // The pinned thread sleeps between most requests; not all: a request that
  // arrives while it is still finishing the last one finds it awake.
  EXPECT_GE(woken.front(), kRequests / 2) << "the pinned thread sleeps between requests";
  long others = 0;
  for (std::size_t i = 1; i < woken.size(); ++i) others += woken[i];
  // A stray wake (a timer's) is not a request's hand-over; one per ten requests would be.
  EXPECT_LT(others, kRequests / 10) << "other server threads were woken by one connection's requests";
}

}  // namespace
