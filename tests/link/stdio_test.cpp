// The stdio transport: handshake, one line per message, end of input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "fake_daemon.hpp"
#include "link/log.hpp"
#include "link/stdio_transport.hpp"
#include "log_capture.hpp"

namespace {

using namespace vorn_link;

// The handshake's opening request. Given alone, or followed by a request other than kInitialized,
// it makes the session fail, as HandshakeFailures shows.
const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
// The notification that completes the handshake. Only after it do later requests such as ping get
// answers.
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// Feeds `input` to a stdio session and returns its outcome and output lines.
struct Served {
  // Holds a value on success. On failure it holds a LinkError whose message the tests print or
  // compare.
  std::expected<void, LinkError> outcome;
  // Each output line without its line feed. Output after the last line feed is dropped by the
  // split loop at the end of serve.
  std::vector<std::string> lines;
};

// Runs the session on another thread, reading from one pipe and writing to another. It writes the
// whole input, then closes the input's write end so the session sees end of input. It waits for
// the session to return before reading any output.
Served serve(const std::string& input) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  // The lambda captures the pipe arrays by reference. That works because serve does not return
  // until result.get() has joined the task.
  auto result = std::async(std::launch::async, [&] { return link_test::run_blocking(serve_stdio(in[0], out[1])); });
  EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);
  // Blocks until the session returns, so its outcome is final before any output is read.
  Served run{result.get(), {}};
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::close(in[0]);
  // Splits on line feeds. For "a\nb", only "a" is kept, because "b" has no line feed after it.
  for (std::size_t start = 0, p; (p = text.find('\n', start)) != std::string::npos; start = p + 1) {
    run.lines.push_back(text.substr(start, p - start));
  }
  return run;
}

// Five input lines give three answers. The initialized notification and the blank line give none.
// "not json" gets a parse error with a null id, and the session still ends successfully.
TEST(StdioTransport, HandshakeThenRequestsThenEndOfInput) {
  link_test::LogCapture log;
  const Served run =
      serve(kInitialize + "\n" + kInitialized + "\n\n" + R"({"jsonrpc":"2.0","id":1,"method":"ping"})" + "\n" + "not json\n");
  ASSERT_TRUE(run.outcome) << run.outcome.error().message;
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_TRUE(run.lines[0].starts_with(R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-03-26")"));
  EXPECT_EQ(run.lines[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
  EXPECT_TRUE(run.lines[2].starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )"))
      << run.lines[2];
}

// A request before initialize fails. So do initialize followed by a request and initialize
// followed by end of input. Empty input fails with a fixed message.
TEST(StdioTransport, HandshakeFailures) {
  const std::string tools_first = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  EXPECT_FALSE(serve(tools_first + "\n").outcome);
  EXPECT_FALSE(serve(kInitialize + "\n" + tools_first + "\n").outcome);
  EXPECT_FALSE(serve(kInitialize + "\n").outcome);
  const Served empty = serve("");
  ASSERT_FALSE(empty.outcome);
  EXPECT_EQ(empty.outcome.error().message, "initialization failed: input ended before initialization");
  EXPECT_TRUE(serve(kInitialize + "\n" + kInitialized).outcome);  // last line without a line feed
}


// An agent may write its last call and close its side at once: the call still
// running is answered before the server ends.
TEST(StdioTransport, CallsInFlightAtEndOfInputAreAnswered) {
  link_test::FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})"
                "\n");
  // Delays the answer well past the point where the input is closed. The tool call is still
  // running when end of input arrives.
  daemon.delay("wallet_list", std::chrono::milliseconds(300));
  const Served run = serve(kInitialize + "\n" + kInitialized + "\n" +
                           R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"wallet_list"}})" + "\n");
  ASSERT_TRUE(run.outcome) << run.outcome.error().message;
  // One line answers initialize and one answers the tool call with id 5.
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_TRUE(run.lines[1].starts_with(R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":)"))
      << run.lines[1];
  EXPECT_EQ(daemon.requests().size(), 1u);
}

// Installs a default logger that writes to standard output. keep_stdout_clean must then leave
// exactly one sink, and that sink writes to standard error.
TEST(StdioTransport, DiagnosticsLeaveStandardOutputAlone) {
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("out", std::make_shared<spdlog::sinks::stdout_color_sink_mt>()));
  vorn_link::log::keep_stdout_clean();
  const auto sinks = spdlog::default_logger()->sinks();
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::stderr_sink_mt>(sinks[0]));
  // Restores the earlier default logger so later tests log as before.
  spdlog::set_default_logger(previous);
}

}  // namespace
