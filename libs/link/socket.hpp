// The agent-socket client: one request line out, one response line back, on a
// connection of its own. No time-out: a request parked for the human's approval
// waits until the daemon answers.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"

namespace vorn_link {

// A failed exchange; `text` is the underlying error's own text: the system's
// "<description> (os error <n>)" or the JSON reader's message with its position.
struct SocketError {
  std::string text;
  friend bool operator==(const SocketError&, const SocketError&) = default;
};

using SocketResult = std::expected<zere_zover::McpResponse, SocketError>;

// The request as it stands. Requests that carry a secret of their own (a key
// token to look up or revoke, a pairing URI) are sent only into a private socket
// directory.
boost::asio::awaitable<SocketResult> send_request(std::string socket_path, const zere_zover::McpRequest& request);

// With a token: an envelope {"slk": token, "request": ...}, sent only into a
// private socket directory. Without one: exactly the bytes of send_request.
boost::asio::awaitable<SocketResult> send_request_with_slk(std::string socket_path, zere_zover::McpRequest request,
                                                           std::optional<std::string> slk);

// The connection an answer came on, kept open until the bridge knows whether
// its agent got the answer. Told, it says so to the daemon; dropped untold,
// the connection just closes, and the daemon counts the agent unanswered.
class AnswerReceipt {
 public:
  explicit AnswerReceipt(boost::asio::local::stream_protocol::socket socket) : socket_(std::move(socket)) {}
  AnswerReceipt(const AnswerReceipt&) = delete;
  AnswerReceipt& operator=(const AnswerReceipt&) = delete;

  // Once only; a daemon that is gone meanwhile is not told.
  void tell(bool handed_on);

 private:
  boost::asio::local::stream_protocol::socket socket_;
};

struct AnswerWithReceipt {
  SocketResult outcome;
  std::shared_ptr<AnswerReceipt> receipt;  // none when no answer came
};

// As send_request_with_slk, for a request whose sender counts as answered
// only once it got the answer (one that pays): the daemon waits for the receipt.
boost::asio::awaitable<AnswerWithReceipt> send_request_for_receipt(std::string socket_path,
                                                                   zere_zover::McpRequest request,
                                                                   std::optional<std::string> slk);

// "<description> (os error <n>)" for a system error number.
std::string os_error_text(int error_number);

}  // namespace vorn_link
