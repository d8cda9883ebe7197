// Unix stream sockets of the daemon: binding a private listener and reading
// newline-framed lines with a bound.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "client/connection_limits.hpp"

namespace dadur {

using Socket = boost::asio::local::stream_protocol::socket;
using Acceptor = boost::asio::local::stream_protocol::acceptor;

// Removes whatever file sits at `path`, binds a listener there and makes the
// socket file readable and writable by its owner only (0600).
std::expected<Acceptor, std::string> bind_private_listener(boost::asio::any_io_executor executor,
                                                          const std::filesystem::path& path);

// Whether the peer of the connected socket `fd` has closed it, as the kernel
// knows now (no waiting): a full close or an error; with `half_close_counts`
// also a peer that only shut down its sending side.
bool peer_has_closed(int fd, bool half_close_counts);

struct Line {
  std::string text;        // without its line feed (and without a carriage return before it)
  bool too_long = false;   // longer than the limit: text is empty, the bytes were skipped
  bool valid_utf8 = true;
  // The listener's shared input budget could not hold the rest of this line:
  // text is empty and the connection should be given up.
  bool over_budget = false;
};

// Reads newline-ended lines through an 8 KiB buffer. A line longer than
// `max_bytes` (its line feed counted) is skipped without being kept. With a
// ticket, the bytes held for an unfinished line are charged to the listener's
// shared budget.
class LineReader {
 public:
  LineReader(Socket& socket, std::size_t max_bytes, bool strip_carriage_return,
             ziza_dodezi::ConnectionTicket* ticket = nullptr)
      : socket_(socket), max_bytes_(max_bytes), strip_cr_(strip_carriage_return), ticket_(ticket) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line; none at end of input or on a read error. A last line without
  // a line feed counts as a line.
  boost::asio::awaitable<std::optional<Line>> next();
  // Whether input sent after the last returned line is here, read or waiting
  // in the socket: the peer sent it before it heard any answer written since.
  bool more_input_waiting() const;

 private:
  // Room for `extra` more bytes, charged first; false when the budget is spent.
  bool make_room(std::size_t extra);
  // Gives back memory that a long line left behind, and the whole buffer once
  // it holds nothing.
  void trim();
  // Drops the first `n` bytes and wipes what they leave behind: lines carry
  // passwords and key tokens.
  void consume(std::size_t n);

  Socket& socket_;
  std::size_t max_bytes_;
  bool strip_cr_;
  ziza_dodezi::ConnectionTicket* ticket_;
  std::string pending_;     // bytes read after the last returned line
  bool eof_ = false;
};

bool is_valid_utf8(std::string_view text);

// Writes the whole text; false on any error.
boost::asio::awaitable<bool> write_all(Socket& socket, std::string text);

}  // namespace dadur
