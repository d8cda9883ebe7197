// One exchange on the agent socket: the bytes that go out and how replies and
// failures come back.
#include "link/socket.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_daemon.hpp"
#include "link/check_socket_dir.hpp"

namespace {

using namespace vorn_link;
using link_test::FakeDaemon;
using link_test::run_blocking;
using zere_zover::McpRequest;
using zere_zover::McpResponse;

// Its request id "other" differs from the "req-1" sent, which shows that replies are not matched
// to requests by id.
const std::string kAddress = R"({"type":"wallet_address","request_id":"other","address":"Addr","network":"Solana"})";

McpRequest balance_request() { return McpRequest{McpRequest::WalletBalance{"req-1", "main"}}; }

// run_blocking drives the send coroutine to completion and hands back its result.
SocketResult send_plain(const std::string& path, const McpRequest& r) { return run_blocking(send_request(path, r)); }
SocketResult send_keyed(const std::string& path, const McpRequest& r, std::optional<std::string> slk) {
  return run_blocking(send_request_with_slk(path, r, std::move(slk)));
}

TEST(AgentSocket, BareRequestAndEnvelope) {
  FakeDaemon daemon;
  daemon.answer(kAddress + "\n");
  auto plain = send_plain(daemon.path(), balance_request());
  // Four sends in order: no token argument, nullopt, a token, and an empty token.
  auto no_token = send_keyed(daemon.path(), balance_request(), std::nullopt);
  auto with_token = send_keyed(daemon.path(), balance_request(), "slk_secret");
  auto empty_token = send_keyed(daemon.path(), balance_request(), "");
  ASSERT_TRUE(plain && no_token && with_token && empty_token);
  // The reply is used although its request id differs.
  EXPECT_EQ(std::get<McpResponse::WalletAddress>(plain->kind).request_id, "other");

  const auto sent = daemon.requests();
  ASSERT_EQ(sent.size(), 4u);
  const std::string bare = R"({"type":"wallet_balance","request_id":"req-1","wallet_name":"main"})";
  EXPECT_EQ(sent[0], bare + "\n");
  // nullopt sends the same bare line as a plain send. Any present token, even an empty one, wraps
  // the request in an envelope with "slk" first and then "request".
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], R"({"slk":"slk_secret","request":)" + bare + "}\n");
  EXPECT_EQ(sent[3], R"({"slk":"","request":)" + bare + "}\n");
}

TEST(AgentSocket, ReplyShapes) {
  FakeDaemon daemon;
  struct Case {
    std::string reply;
    std::string outcome;  // "ok" or the failure text
  };
  const Case cases[] = {
      {kAddress, "ok"},                                          // ends with the stream, no line feed
      {kAddress + "\n" + "garbage that is never read\n", "ok"},  // only the first line counts
      {"  " + kAddress + " \r\n", "ok"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"type":"no_such_type","request_id":"r"})"
       "\n",
       "unknown variant `no_such_type`, expected one of"},
      {"\xff\xfe\n", "stream did not contain valid UTF-8"},
      {kAddress + " x\n", "trailing characters at line 1 column"},
  };
  for (const auto& c : cases) {
    // An empty reply means the daemon writes nothing, and the client reports end of input while
    // parsing.
    daemon.respond([&](const std::string&) { return c.reply.empty() ? std::string() : c.reply; });
    auto r = send_plain(daemon.path(), balance_request());
    if (c.outcome == "ok") {
      EXPECT_TRUE(r) << c.reply << " -> " << (r ? "" : r.error().text);
    } else {
      ASSERT_FALSE(r) << c.reply;
      // rfind(outcome, 0) == 0 checks that the error text starts with outcome.
      EXPECT_EQ(r.error().text.rfind(c.outcome, 0), 0u) << r.error().text;
    }
  }
}

TEST(AgentSocket, LongReplyReadInChunks) {
  FakeDaemon daemon;
  // 400 wallets, each with a 40-character name, make one reply line far larger than the 512-byte
  // buffers used elsewhere, so it must arrive and be read in several parts.
  zere_zover::mcp_response::WalletList list{"r", {}};
  for (int i = 0; i < 400; ++i)
    list.wallets.push_back({"id" + std::to_string(i), std::string(40, 'n'), "A", "Solana", "1"});
  daemon.answer(zere_zover::to_json(McpResponse{list}) + "\n");
  auto r = send_plain(daemon.path(), balance_request());
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<McpResponse::WalletList>(r->kind).wallets.size(), 400u);
}

TEST(AgentSocket, NoDaemon) {
  const auto dir = link_test::make_private_dir();
  // Nothing listens at this path in the new private directory; the operating system's text comes
  // back as the error.
  auto r = send_plain((dir / "link.sock").string(), balance_request());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "No such file or directory (os error 2)");
  // 200 characters is more than a Unix socket address can hold, so the send must fail before
  // connecting.
  auto long_path = send_plain(std::string(200, 'x'), balance_request());
  EXPECT_FALSE(long_path);
  std::filesystem::remove_all(dir);
}

TEST(AgentSocket, SecretsOnlyIntoPrivateDirectories) {
  FakeDaemon daemon;
  daemon.answer(kAddress + "\n");
  // The check passes while only the owner can write the daemon's directory; mode 0777 makes it
  // fail.
  ASSERT_TRUE(check_socket_dir(daemon.path()));
  ::chmod(daemon.dir().c_str(), 0777);
  EXPECT_FALSE(check_socket_dir(daemon.path()));

  // Nothing at all is sent: whoever listens there may be another user's
  // daemon. A key token, a key to look up, a pairing URI least of all.
  auto plain = send_keyed(daemon.path(), balance_request(), std::nullopt);
  // Even a send with no token is refused, and the error names the variable used to choose another
  // directory.
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().text.find("writable by other users; choose another socket directory with VORN_SOCKET_DIR"),
            std::string::npos);
  auto keyed = send_keyed(daemon.path(), balance_request(), "slk_secret");
  auto info = send_plain(daemon.path(), McpRequest{McpRequest::GetSlkInfo{"r", "slk_secret"}});
  auto pair = send_plain(daemon.path(), McpRequest{McpRequest::WcConnect{"r", "wc:abc@2?symKey=00"}});
  ASSERT_FALSE(keyed);
  EXPECT_NE(keyed.error().text.find("writable by other users"), std::string::npos);
  EXPECT_FALSE(info);
  EXPECT_FALSE(pair);
  // Every send while the directory was open to other users was refused before anything reached the
  // daemon.
  EXPECT_EQ(daemon.requests().size(), 0u);
  ::chmod(daemon.dir().c_str(), 0700);
  // Restoring mode 0700 makes a send with a token work again on the same daemon.
  EXPECT_TRUE(send_keyed(daemon.path(), balance_request(), "slk_secret"));
}

}  // namespace
