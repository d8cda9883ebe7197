// A key token an agent sends with a tool call passes through the bridge in
// this process; once the call is answered, no copy is left in readable memory.
// The agent (curl) and the daemon are other processes, so their copies are not
// scanned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/forked_line_server.hpp"
#include "../support/memory_scan.hpp"
#include "../support/temp_dir.hpp"
#include "link/http_transport.hpp"

namespace {

namespace asio = boost::asio;
using vorn_test::find_in_memory;
using vorn_test::range_of;

TEST(BridgeSecretMemory, NoCopyOfAKeyTokenOutlivesTheCall) {
  vorn_test::TempDir dir;
  // Built at run time and long enough to live on the heap.
  std::string token;
  // The finished token is "slk_" (4 characters), six numbers (5003 has 4 digits, 12922 to 44598
  // have 5 each, 29 in all) and six "Tk" (12), so 45 characters. That fits in the 96 reserved, so
  // appending never moves the buffer and only one copy exists in this process.
  token.reserve(96);
  token += "slk_";
  for (int i = 0; i < 6; ++i) token += std::to_string(5003 + i * 7919) + "Tk";

  const auto agent_socket = dir.path() / "link.sock";
  // The fake daemon runs in a forked process and answers every line with an empty wallet list, so
  // the copy of the token it receives is outside the memory scanned below.
  vorn_test::ForkedLineServer daemon(agent_socket, [](std::string_view) {
    return std::string(R"({"type":"wallet_list","request_id":"x","wallets":[]})") + "\n";
  });
  asio::io_context io;
  // Port 0 lets the operating system choose; the real port is read back through local_endpoint.
  auto server = vorn_link::HttpServer::bind(io.get_executor(), "127.0.0.1:0", agent_socket.string());
  ASSERT_TRUE(server) << server.error().message;
  asio::co_spawn(io, (*server)->serve(), asio::detached);
  // The server runs on its own thread, so std::system below can block the test thread while curl
  // talks to it.
  std::thread runner([&io] { io.run(); });
  const std::string url = "http://127.0.0.1:" + std::to_string((*server)->local_endpoint().port()) + "/mcp";

  vorn_test::write_without_copy(dir.path() / "init.json",
             R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
             R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wallet_list","arguments":{"slk":")";
  call += token;
  call += R"("}}})";
  // The call body is moved in, so no second string holding the token stays in this process.
  vorn_test::write_without_copy(dir.path() / "call.json", std::move(call));
  const std::string d = dir.path().string();
  // The first request initializes and takes the session id from the dumped response headers,
  // matching the header name in either case. The second sends the initialized notification. The
  // third sends the tool call from call.json and saves the answer. "&&" runs the call only if the
  // notification request succeeded.
  const std::string script =
      "H='Accept: application/json, text/event-stream'; T='Content-Type: application/json'; "
      "SID=$(curl -s -D - -o /dev/null -H \"$H\" -H \"$T\" --data-binary @" + d + "/init.json " + url +
      " | tr -d '\\r' | sed -n 's/^[Mm]cp-[Ss]ession-[Ii]d: //p'); "
      "curl -s -o /dev/null -H \"$H\" -H \"$T\" -H \"Mcp-Session-Id: $SID\" "
      "--data '{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}' " + url + " && "
      "curl -s -o " + d + "/answer.txt -H \"$H\" -H \"$T\" -H \"Mcp-Session-Id: $SID\" --data-binary @" + d +
      "/call.json " + url;
  EXPECT_EQ(std::system(script.c_str()), 0);
  std::filesystem::remove(dir.path() / "call.json");
  std::ifstream answer(dir.path() / "answer.txt");
  const std::string answered((std::istreambuf_iterator<char>(answer)), {});
  EXPECT_NE(answered.find("wallets"), std::string::npos) << answered;

  // Readable memory is searched for the token, with the test's own token buffer (range_of(token))
  // excluded; any other hit is a copy left by the bridge.
  const auto copies = find_in_memory(token, {range_of(token)});
  EXPECT_TRUE(copies.empty()) << copies.size() << " copies of the key token";
  // stop is posted onto the io_context's thread because the server runs there; run then returns
  // and the runner can be joined.
  asio::post(io, [&] { (*server)->stop(); });
  runner.join();
}

}  // namespace
