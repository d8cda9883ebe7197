/*
 * Carries one request to the daemon over its local stream socket and brings back its one-line
 * answer. Every public call builds a newline-ended JSON line and goes through exchange, which
 * checks the socket path and the daemon end before writing, reads up to the first newline and
 * parses the response, wiping the line however it ends. The keyed calls add a key token, from the
 * call or else the one given at start, and the receipt call keeps the connection open so
 * AnswerReceipt::tell can later report whether the answer reached the agent.
 */
#include "link/socket.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <cstring>
#include <exception>
#include <utility>

#include "client/daemon_trust.hpp"
#include "codec/wipe.hpp"
#include "json/utf8.hpp"
#include "json/write.hpp"
#include "link/check_socket_dir.hpp"
#include "link/key_token.hpp"
#include "link/log.hpp"
#include "proto/relay_message.hpp"

namespace vorn_link {
namespace {

namespace asio = boost::asio;
using asio::local::stream_protocol;

constexpr std::size_t kReadChunk = 8192;

// System and generic codes get the same "text (os error N)" wording as os_error_text; other
// categories, such as the end-of-stream code, use their own message.
std::string io_error_text(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category()) {
    return os_error_text(ec.value());
  }
  return ec.message();
}

// These kinds count as secret even without a key token, so their exchanges also require the
// private-directory check.
bool carries_own_secret(const zere_zover::McpRequest& r) {
  return std::holds_alternative<zere_zover::McpRequest::SlkRevoke>(r.kind) ||
         std::holds_alternative<zere_zover::McpRequest::GetSlkInfo>(r.kind) ||
         std::holds_alternative<zere_zover::McpRequest::WcConnect>(r.kind);
}

// One exchange. `sending_event` is emitted once connected, when given. With
// `receipt`, the connection is kept there once an answer came, for the receipt.
asio::awaitable<SocketResult> exchange(std::string path, std::string line, bool secret,
                                       std::string_view sending_event,
                                       std::shared_ptr<AnswerReceipt>* receipt = nullptr) {
  // The line may hold a key token: wipe it however the exchange ends.
  struct Wipe {
    std::string& text;
    // Runs on every exit, early co_return and exceptions included, since wipe lives for the whole
    // coroutine.
    ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
  } wipe{line};
  try {
    auto executor = co_await asio::this_coro::executor;
    stream_protocol::socket socket(executor);
    boost::system::error_code ec;
    stream_protocol::endpoint endpoint;
    try {
      // Building the endpoint can throw for a path that does not fit a socket address; that
      // becomes an ordinary error result.
      endpoint = stream_protocol::endpoint(path);
    } catch (const boost::system::system_error& e) {
      co_return std::unexpected(SocketError{io_error_text(e.code())});
    }
    // Nothing is sent to a socket that another user could have put there, nor
    // to a daemon of another user.
    if (auto ok = ziza_dodezi::check_client_socket_path(path); !ok) co_return std::unexpected(SocketError{ok.error()});
    co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(SocketError{io_error_text(ec)});
    // Checked on the connected descriptor, so nothing is written until the daemon's end passes.
    if (auto ok = ziza_dodezi::check_daemon_end(socket.native_handle(), path); !ok)
      co_return std::unexpected(SocketError{ok.error()});
    if (secret) {
      // A secret line also requires the socket's directory to pass check_socket_dir.
      if (auto ok = check_socket_dir(path); !ok) co_return std::unexpected(SocketError{ok.error()});
    }
    if (!sending_event.empty()) log::info(log::kSocket, sending_event);

    co_await asio::async_write(socket, asio::buffer(line), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(SocketError{io_error_text(ec)});
    // The receipt still goes out on this connection.
    if (!receipt) socket.shutdown(stream_protocol::socket::shutdown_send, ec);

    std::string reply;
    std::size_t line_end = std::string::npos;
    char chunk[kReadChunk];
    // Reads until a newline appears or the daemon closes; only newly appended bytes are searched.
    // An end of stream before any newline leaves all the text for the parser.
    while (line_end == std::string::npos) {
      const std::size_t n =
          co_await socket.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::eof) break;
      if (ec) co_return std::unexpected(SocketError{io_error_text(ec)});
      const std::size_t before = reply.size();
      reply.append(chunk, n);
      if (auto p = reply.find('\n', before); p != std::string::npos) line_end = p;
    }
    // Bytes after the first newline are dropped: one exchange carries one reply.
    if (line_end != std::string::npos) reply.resize(line_end + 1);
    if (!vorn_json::is_valid_utf8(reply)) co_return std::unexpected(SocketError{"stream did not contain valid UTF-8"});

    auto response = zere_zover::mcp_response_from_text(reply);
    if (!response) co_return std::unexpected(SocketError{response.error().to_string()});
    log::info(log::kSocket, "TUI response: " + zere_zover::debug_text(*response));
    // The receipt takes over the socket only after a response parsed; on any earlier return the
    // socket closes with the frame and the receipt stays null.
    if (receipt) *receipt = std::make_shared<AnswerReceipt>(std::move(socket));
    co_return std::move(*response);
  } catch (const boost::system::system_error& e) {
    co_return std::unexpected(SocketError{io_error_text(e.code())});
  } catch (const std::exception& e) {
    co_return std::unexpected(SocketError{e.what()});
  }
}

}  // namespace

std::string os_error_text(int error_number) {
  // strerror's text with the number appended, as in "... (os error 2)".
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

asio::awaitable<SocketResult> send_request(std::string socket_path, const zere_zover::McpRequest& request) {
  std::string line = zere_zover::to_json(request) + "\n";
  const bool secret = carries_own_secret(request);
  // A plain request: no key token, no sending event and no receipt.
  co_return co_await exchange(std::move(socket_path), std::move(line), secret, {});
}

namespace {

// The keyed exchange's line, its event and whether it goes only into a private directory.
struct KeyedLine {
  std::string line;
  std::string_view event;
  bool secret = false;
};

// With neither token nor receipt the line is the bare request; with a receipt it is the whole
// bridged request carrying receipt_follows; otherwise only its envelope of token and request.
KeyedLine keyed_line(zere_zover::McpRequest request, std::optional<std::string> slk, bool receipt_follows) {
  // No token in the call: the one given at start outside the command line, if any.
  if (!slk) slk = ambient_key_token();
  KeyedLine out;
  out.secret = slk.has_value() || carries_own_secret(request);
  out.event = slk ? "Sending request with SLK token" : "Sending plain request (no SLK)";
  if (!slk && !receipt_follows) {
    out.line = zere_zover::to_json(request) + "\n";
    return out;
  }
  zere_zover::BridgedRequest bridged{{std::move(slk), std::move(request)}, receipt_follows};
  out.line = receipt_follows ? zere_zover::to_json(bridged) + "\n" : zere_zover::to_json(bridged.envelope) + "\n";
  // The line (wiped after the exchange) is the one copy of the token left.
  if (bridged.envelope.slk) vorn_codec::wipe_text(*bridged.envelope.slk);
  return out;
}

}  // namespace

asio::awaitable<SocketResult> send_request_with_slk(std::string socket_path, zere_zover::McpRequest request,
                                                    std::optional<std::string> slk) {
  KeyedLine l = keyed_line(std::move(request), std::move(slk), false);
  co_return co_await exchange(std::move(socket_path), std::move(l.line), l.secret, l.event);
}

asio::awaitable<AnswerWithReceipt> send_request_for_receipt(std::string socket_path, zere_zover::McpRequest request,
                                                            std::optional<std::string> slk) {
  KeyedLine l = keyed_line(std::move(request), std::move(slk), true);
  AnswerWithReceipt out;
  // out.receipt is set only when the exchange got a parsed response, so a failed exchange returns
  // a null receipt.
  out.outcome = co_await exchange(std::move(socket_path), std::move(l.line), l.secret, l.event, &out.receipt);
  co_return out;
}

void AnswerReceipt::tell(bool handed_on) {
  // A closed socket makes this a no-op, and the close below means each receipt is told at most
  // once.
  if (!socket_.is_open()) return;
  const std::string line = zere_zover::to_json(zere_zover::AnswerReceipt{handed_on}) + "\n";
  boost::system::error_code ec;
  // A few bytes into a socket buffer the daemon reads: this does not block.
  asio::write(socket_, asio::buffer(line), ec);
  // A failed write is only logged; the socket is closed either way.
  if (ec) log::warn(log::kSocket, "Could not tell the daemon whether the answer was handed on: " + io_error_text(ec));
  socket_.close(ec);
}

}  // namespace vorn_link
