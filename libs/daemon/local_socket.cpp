/*
 * Serves a private Unix-domain socket: it binds the socket with owner-only mode, reads
 * newline-framed requests under a byte limit and writes replies. LineReader keeps unconsumed bytes
 * in pending_, grows that buffer under an optional memory ticket and shrinks it after each line.
 * It wipes every copy of bytes it discards or moves, because requests may carry secrets. next()
 * returns one line at a time: an oversized line is discarded as it arrives and reported as too
 * long, a refused charge ends with over_budget, and at end of input a final unterminated line
 * comes before nullopt.
 */
#include "daemon/local_socket.hpp"

#include <poll.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "codec/wipe.hpp"

namespace dadur {

namespace asio = boost::asio;

std::expected<Acceptor, std::string> bind_private_listener(asio::any_io_executor executor,
                                                          const std::filesystem::path& path) {
  std::error_code removed;
  // The error is ignored; if the path cannot be cleared, bind below fails with its own message.
  std::filesystem::remove(path, removed);  // a stale socket from an earlier run
  Acceptor acceptor(executor);
  boost::system::error_code ec;
  asio::local::stream_protocol::endpoint endpoint(path.string());
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (ec) return std::unexpected(ec.message());
  // chmod comes after bind because the socket file exists only once bound, and before listen, so
  // no connection is accepted while the mode is still open.
  if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
    acceptor.close(ec);
    return std::unexpected(std::string("cannot restrict socket file mode"));
  }
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(ec.message());
  return acceptor;
}

namespace {
constexpr std::size_t kChunkBytes = 8192;
constexpr std::size_t kSmallBuffer = 16 * 1024;
}  // namespace

bool LineReader::make_room(std::size_t extra) {
  const std::size_t need = pending_.size() + extra;
  if (need <= pending_.capacity()) return true;
  // Grows by doubling, never past one whole line and one read.
  std::size_t capacity = std::max({need, pending_.capacity() * 2, kSmallBuffer});
  // Example: 16000 bytes pending in 16384 of capacity and a read of 8192 give a need of 24192;
  // doubling gives 32768, and with max_bytes_ 65536 the cap is 73728, so the buffer becomes 32768.
  capacity = std::min(capacity, std::max(need, max_bytes_ + kChunkBytes));
  // The ticket is asked for the buffer's full new capacity; if it refuses, pending_ is left as it
  // was.
  if (ticket_ && !ticket_->charge(capacity)) return false;
  std::string grown;
  grown.reserve(capacity);
  grown.append(pending_);
  // The new buffer is reserved and copied by hand, not reallocated by the string, so the old
  // buffer can be wiped before it is freed.
  vorn_codec::wipe_text(pending_);
  pending_.swap(grown);
  return true;
}

void LineReader::trim() {
  if (pending_.empty()) {
    // Nothing left to hold (what was there is wiped): a connection that waits,
    // as a parked request's does for minutes, keeps no buffer while it waits.
    std::string().swap(pending_);
  } else if (pending_.capacity() > kSmallBuffer && pending_.size() * 4 <= pending_.capacity()) {
    // Shrinks only a buffer larger than 16 KiB that is at most a quarter full. Example: 10000
    // bytes in 65536 of capacity (40000 <= 65536) move to a buffer of at least 16 KiB, while 20000
    // bytes would stay where they are.
    std::string kept;
    kept.reserve(std::max(pending_.size(), kSmallBuffer));
    kept.append(pending_);
    vorn_codec::wipe_text(pending_);
    pending_.swap(kept);
  }
  // A smaller charge always fits.
  if (ticket_ && ticket_->charged() > pending_.capacity()) ticket_->charge(pending_.capacity());
}

asio::awaitable<std::optional<Line>> LineReader::next() {
  bool skipping = false;  // inside a line that is already too long
  // Where the last search for '\n' stopped, so each pass scans only the newly read bytes.
  std::size_t scanned = 0;
  for (;;) {
    auto nl = pending_.find('\n', scanned);
    if (nl != std::string::npos) {
      Line line;
      // The limit includes the newline: with max_bytes_ 10, nine characters plus '\n' pass and ten
      // do not.
      if (skipping || nl + 1 > max_bytes_) {
        line.too_long = true;
      } else {
        line.text.assign(pending_, 0, nl);
        // Only a CR right before the newline is dropped, and only when strip_cr_ is set.
        if (strip_cr_ && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        line.valid_utf8 = is_valid_utf8(line.text);
      }
      consume(nl + 1);
      trim();
      co_return line;
    }
    // With no newline and more than max_bytes_ buffered, the line cannot fit. skipping keeps its
    // later fragments from being read as a line of their own until its newline comes.
    if (pending_.size() > max_bytes_) {
      // Keep nothing of a line that cannot be accepted anyway.
      skipping = true;
      consume(pending_.size());
      trim();
    }
    scanned = pending_.size();
    if (eof_) {
      // Trailing bytes without a newline still make a last line, and no CR is stripped from it.
      if (pending_.empty() && !skipping) co_return std::nullopt;
      Line line;
      if (skipping) {
        line.too_long = true;
      } else {
        line.text = pending_;
        line.valid_utf8 = is_valid_utf8(line.text);
      }
      consume(pending_.size());
      trim();
      co_return line;
    }
    std::array<char, kChunkBytes> chunk;
    // ec and n are checked separately because a read may return data together with eof; the data
    // is kept before eof is recorded.
    auto [ec, n] = co_await socket_.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (n > 0) {
      // On a refused charge, the chunk and everything pending are wiped and dropped, and the
      // caller gets a line with only over_budget set.
      if (!make_room(n)) {
        Line line;
        line.over_budget = true;
        vorn_codec::wipe_bytes(chunk.data(), n);
        consume(pending_.size());
        trim();
        co_return line;
      }
      pending_.append(chunk.data(), n);
      // The frame is kept for reuse: what was read may have been a secret.
      vorn_codec::wipe_bytes(chunk.data(), n);
    }
    if (ec == asio::error::eof) {
      eof_ = true;
    } else if (ec) {
      // Any other read error ends input at once, with no line for whatever is still pending.
      co_return std::nullopt;
    }
  }
}

// Besides bad lead and continuation bytes, rejects overlong forms, surrogates and code points past
// U+10FFFF. Example: C0 80 decodes to 0, below 0x80 for two bytes, so false; ED A0 80 decodes to
// 0xD800, a surrogate, so false.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

asio::awaitable<bool> write_all(Socket& socket, std::string text) {
  // A reply may carry a seed or a private key: wiped once sent.
  const vorn_codec::TextWiper wipe(text);
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(text), asio::as_tuple(asio::use_awaitable));
  co_return !ec && n == text.size();
}

LineReader::~LineReader() { vorn_codec::wipe_text(pending_); }

// Buffered bytes count as waiting; otherwise the socket is asked how many bytes it can read now,
// and an error counts as none.
bool LineReader::more_input_waiting() const {
  if (!pending_.empty()) return true;
  boost::system::error_code ec;
  const std::size_t waiting = socket_.available(ec);
  return !ec && waiting > 0;
}

void LineReader::consume(std::size_t n) {
  const std::size_t before = pending_.size();
  pending_.erase(0, n);
  // The bytes moved down leave their old copies behind the new end.
  vorn_codec::wipe_bytes(pending_.data() + pending_.size(), before - pending_.size());
}

bool peer_has_closed(int fd, bool half_close_counts) {
  // POLLRDHUP is requested so that a peer shutting down its writing side shows up; a timeout of 0
  // means poll never blocks.
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) != 1) return false;
  // POLLIN alone never counts, so unread data on an open connection is not taken as a close;
  // without half_close_counts, a half-closed peer still counts as open.
  const short closed = static_cast<short>(POLLHUP | POLLERR | (half_close_counts ? POLLRDHUP : 0));
  return (p.revents & closed) != 0;
}

}  // namespace dadur
