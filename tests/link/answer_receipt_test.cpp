// What the bridge tells the daemon after a paying call's answer: that it
// reached the agent (written to its output), that it did not, or nothing at
// all when the agent went away before the answer came.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "fake_daemon.hpp"
#include "link/stdio_transport.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vorn_link;

const std::string kStart =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";
const std::string kSend =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wallet_send","arguments":{"wallet":"w","recipient":"r","amount":"1"}}})"
    "\n";
const std::string kSent = R"({"type":"transaction_result","request_id":"x","success":true,"signature":"Sig","error":null})"
                          "\n";

// What the agent does once its send is on its way.
enum class Agent : std::uint8_t {
  Reads,          // reads its answer, then ends its input
  ClosesOutput,   // stops reading but keeps its input open until the answer came
  Leaves,         // closes both pipes
};

struct Case {
  const char* name;
  Agent agent;
  const char* receipt;  // what the daemon hears after its answer
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class AnswerReceipts : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerReceipts, TheDaemonHearsWhetherTheAgentGotItsAnswer) {
  // As `vorn link` runs: a write to a gone agent fails instead of ending the process.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  link_test::FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  daemon.answer(kSent);
  daemon.delay("wallet_send", 2s);
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  auto served =
      std::async(std::launch::async, [&] { return link_test::run_blocking(serve_stdio(in[0], out[1])); });
  const std::string input = kStart + kSend;
  ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ASSERT_TRUE(eventually([&] { return daemon.requests().size() == 1; }));
  std::string read_back;
  switch (GetParam().agent) {
    case Agent::Reads: {
      char buf[4096];
      while (read_back.find(R"("id":1)") == std::string::npos) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0);
        read_back.append(buf, static_cast<std::size_t>(n));
      }
      ::close(in[1]);
      break;
    }
    case Agent::ClosesOutput:
      ::close(out[0]);
      ASSERT_TRUE(eventually([&] { return daemon.receipts().size() == 1; }));
      ::close(in[1]);
      break;
    case Agent::Leaves:
      ::close(in[1]);
      ::close(out[0]);
      // The bridge does not wait for an answer nobody will read.
      ASSERT_EQ(served.wait_for(30s), std::future_status::ready);
      EXPECT_EQ(daemon.timeline(), (std::vector<std::string>{"request"}));
      break;
  }
  ASSERT_EQ(served.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(served.get());
  ASSERT_TRUE(eventually([&] { return daemon.receipts().size() == 1; }));
  EXPECT_EQ(daemon.receipts()[0], GetParam().receipt);
  if (GetParam().agent == Agent::Reads) {
    EXPECT_NE(read_back.find("Transaction successful!"), std::string::npos);
    ::close(out[0]);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::signal(SIGPIPE, previous);
}

INSTANTIATE_TEST_SUITE_P(Stdio, AnswerReceipts,
                         ::testing::Values(Case{"Reads", Agent::Reads, "{\"handed_on\":true}\n"},
                                           Case{"ClosesOutput", Agent::ClosesOutput, "{\"handed_on\":false}\n"},
                                           // The connection closed before the answer: no receipt at all.
                                           Case{"Leaves", Agent::Leaves, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
