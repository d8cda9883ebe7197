#include "link/stdio_transport.hpp"

#include <poll.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "codec/wipe.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "link/jsonrpc.hpp"
#include "link/log.hpp"
#include "link/mcp_session.hpp"

namespace vorn_link {
namespace {

namespace asio = boost::asio;
using vorn_json::Value;

// Lines read on a thread of their own (a blocking descriptor cannot always be
// watched by the reactor), handed over to the session's executor.
class LineReader {
 public:
  LineReader(asio::any_io_executor executor, int fd) : executor_(std::move(executor)), fd_(fd), wake_(executor_) {
    if (::pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
    wake_.expires_at(asio::steady_timer::time_point::max());
  }
  ~LineReader() {
    for (int fd : stop_pipe_) {
      if (fd >= 0) ::close(fd);
    }
  }

  void start(const std::shared_ptr<LineReader>& self) {
    thread_ = std::thread([this, self] { read_loop(self); });
  }

  // Ends the reading thread, also while it waits for input.
  void stop() {
    if (stop_pipe_[1] >= 0) {
      const char c = 0;
      [[maybe_unused]] auto n = ::write(stop_pipe_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
  }

  // The next line, or none at the end of the input.
  asio::awaitable<std::optional<std::string>> next() {
    while (lines_.empty() && !ended_) {
      boost::system::error_code ec;
      wake_.expires_at(asio::steady_timer::time_point::max());
      co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (lines_.empty()) co_return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();  // a moved-from line is left empty: nothing of it stays here
    co_return line;
  }

 private:
  void deliver(const std::shared_ptr<LineReader>& self, std::optional<std::string> line) {
    // Runs on the reader thread; the hand-over happens on the executor.
    asio::post(executor_, [this, self, line = std::move(line)]() mutable {
      if (line) {
        lines_.push_back(std::move(*line));
      } else {
        ended_ = true;
      }
      wake_.cancel();
    });
  }

  // Lines may carry key tokens: every byte read is wiped once handed over.
  void read_loop(const std::shared_ptr<LineReader>& self) {
    std::string pending;
    char buf[8192];
    struct WipeBuffers {
      std::string& pending;
      char (&buf)[8192];
      ~WipeBuffers() {
        vorn_codec::wipe_text(pending);
        vorn_codec::wipe_bytes(buf, sizeof buf);
      }
    } wipe{pending, buf};
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      const int ready = ::poll(fds, stop_pipe_[0] >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t p; (p = pending.find('\n', start)) != std::string::npos; start = p + 1) {
        deliver(self, pending.substr(start, p - start));
      }
      const std::size_t before = pending.size();
      pending.erase(0, start);
      // The bytes moved down leave their old copies behind the new end.
      vorn_codec::wipe_bytes(pending.data() + pending.size(), before - pending.size());
    }
    if (!pending.empty()) deliver(self, std::move(pending));
    deliver(self, std::nullopt);
  }

  asio::any_io_executor executor_;
  int fd_;
  int stop_pipe_[2] = {-1, -1};
  asio::steady_timer wake_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  std::thread thread_;
};

// Whether the whole line was written.
bool write_line(int fd, const Value& message) {
  std::string line = vorn_json::to_compact(message);
  line += '\n';
  // An answer may carry a key token.
  const vorn_codec::TextWiper wipe(line);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the agent is gone; the end of its input follows
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether nobody is left to read what is written to `fd` (a pipe or socket
// whose other end is closed).
bool reader_gone(int fd) {
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, 0) != 1) return false;
  return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

asio::awaitable<std::expected<void, LinkError>> serve_stdio(int in_fd, int out_fd, std::optional<std::string> socket_path) {
  auto executor = co_await asio::this_coro::executor;
  auto reader = std::make_shared<LineReader>(executor, in_fd);
  reader->start(reader);
  struct StopReader {
    std::shared_ptr<LineReader> reader;
    ~StopReader() { reader->stop(); }
  } stop_reader{reader};
  auto session = std::make_shared<McpSession>(executor, std::move(socket_path));
  // A payment's sender counts as answered only once its answer was written here.
  auto reply = [out_fd](Answer answer) {
    answer.handed_on(answer.message && write_line(out_fd, *answer.message));
  };

  // Handshake: initialize, then the initialized notification.
  enum class Stage { Initialize, Initialized, Serving } stage = Stage::Initialize;
  for (;;) {
    std::optional<std::string> line = co_await reader->next();
    if (!line) {
      if (stage != Stage::Serving) {
        session->close();
        co_return std::unexpected(LinkError{"initialization failed: input ended before initialization"});
      }
      // The agent may close its side right after its last request: the calls
      // still running are answered before the server ends. An agent that is
      // gone altogether waits for none: closing their connections tells the
      // daemon at once that their answers will reach nobody.
      if (!co_await session->finish_calls([out_fd] { return reader_gone(out_fd); }))
        log::info(log::kServer, "The agent is gone; calls still running are left unanswered");
      session->close();
      co_return std::expected<void, LinkError>{};
    }
    // The line may carry a key token: only its parsed form is kept.
    const vorn_codec::TextWiper wipe_line(*line);
    if (blank(*line)) continue;
    auto message = vorn_json::parse(*line);
    if (stage == Stage::Initialize) {
      if (!message || !jsonrpc::is_initialize_request(*message)) {
        session->close();
        co_return std::unexpected(LinkError{"initialization failed: expected the initialize request"});
      }
      session->handle(std::move(*message), reply);
      stage = Stage::Initialized;
      continue;
    }
    if (stage == Stage::Initialized) {
      const jsonrpc::Message m = message ? jsonrpc::classify(*message) : jsonrpc::Message{};
      if (m.shape != jsonrpc::Shape::Notification || m.method != "notifications/initialized") {
        session->close();
        co_return std::unexpected(LinkError{"initialization failed: expected the initialized notification"});
      }
      stage = Stage::Serving;
      continue;
    }
    if (!message) {
      reply(jsonrpc::error(Value(), McpError{kParseError, "Parse error: " + message.error().to_string()}));
      continue;
    }
    session->handle(std::move(*message), reply);
  }
}

}  // namespace vorn_link
