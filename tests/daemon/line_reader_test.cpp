// The agent and client sockets' line reader: a connection that has handed over
// its line and waits (a parked request waits for minutes) holds no buffer, and
// is charged for none against the listener's input budget.
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "client/connection_limits.hpp"
#include "daemon/local_socket.hpp"

namespace {

namespace asio = boost::asio;

asio::awaitable<void> read_one(dadur::LineReader& reader, std::optional<dadur::Line>& out) {
  auto line = co_await reader.next();
  out = std::move(line);
}

TEST(LineReader, AWaitingConnectionKeepsNoBuffer) {
  asio::io_context io;
  dadur::Socket daemon_end(io), agent_end(io);
  asio::local::connect_pair(daemon_end, agent_end);
  auto budget = ziza_dodezi::ConnectionBudget::make(4, 1 << 20);
  auto ticket = budget->admit();
  ASSERT_TRUE(ticket);
  const std::string request = R"({"type":"wallet_list","request_id":"parked-1"})";
  asio::write(agent_end, asio::buffer(request + "\n"));

  dadur::LineReader reader(daemon_end, 1 << 20, false, &*ticket);
  std::optional<dadur::Line> line;
  asio::co_spawn(io, read_one(reader, line), asio::detached);
  io.run();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, request);
  // What a short string holds in itself at most; the reader held 16 KiB before.
  EXPECT_LE(ticket->charged(), sizeof(std::string));
  EXPECT_LE(budget->buffered_bytes(), sizeof(std::string));
}

}  // namespace
