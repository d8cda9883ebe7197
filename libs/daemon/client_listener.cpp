#include "daemon/client_listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <limits>
#include <new>

#include <fmt/format.h>

#include "client/listener.hpp"
#include "codec/wipe.hpp"
#include "db/contained_failure.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::client_listener {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> serve_client(Socket stream, ClientContext context,
                                   [[maybe_unused]] ziza_dodezi::ConnectionTicket ticket) {
  // The ticket holds the connection's place until it ends.
  auto subscription = context.events ? context.events->subscribe(stream.get_executor()) : nullptr;
  co_await handle_client(std::move(stream), std::move(context), std::move(subscription));
}

}  // namespace

asio::awaitable<void> serve(std::shared_ptr<Acceptor> acceptor, ClientContext context) {
  ziza_dodezi::ListenerRules rules;
  rules.log_target = std::string(kLogTarget);
  rules.name = "Client socket";
  rules.max_connections = kMaxConnections;
  // Its lines are read whole (no shared input budget), so only the count is bounded.
  rules.max_buffered_bytes = std::numeric_limits<std::size_t>::max();
  rules.reserved_descriptors = kReservedDescriptors;
  // No time-out for silence: the interfaces keep connections that only listen for events.
  rules.first_input_timeout = std::nullopt;
  auto budget = ziza_dodezi::listener_budget(rules);
  rules.over_cap_answer = zere_zover::to_line(err_response(
      "", fmt::format("Too many client connections (max {}); try again later", budget->max_connections())));
  rules.foreign_peer_answer = zere_zover::to_line(err_response("", "Connection refused: this socket serves only its own user"));
  // Named first: a temporary built inside a co_await expression is destroyed twice by g++ 12.
  ziza_dodezi::UnixHandler handler = [context](Socket stream, ziza_dodezi::ConnectionTicket ticket) {
    return serve_client(std::move(stream), context, std::move(ticket));
  };
  co_await ziza_dodezi::serve_listener(*acceptor, std::move(rules), std::move(handler), budget);
}

asio::awaitable<void> run(std::filesystem::path socket_path, ClientContext context) {
  auto executor = co_await asio::this_coro::executor;
  auto acceptor = bind_private_listener(asio::make_strand(executor), socket_path);
  if (!acceptor) {
    vorn_telemetry::error(kLogTarget, "Failed to bind client socket: " + acceptor.error(),
                          {{"path", socket_path.string()}});
    co_return;
  }
  vorn_telemetry::info(kLogTarget, "Client socket listening", {{"path", socket_path.string()}});
  co_await serve(std::make_shared<Acceptor>(std::move(*acceptor)), std::move(context));
}

namespace {

using OutChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;

// Everything one connection shares between its reader, event pump and writer.
struct Connection {
  Connection(Socket s, std::size_t queue)
      : socket(std::move(s)), out(socket.get_executor(), queue), writer_ended(socket.get_executor()) {}
  Socket socket;
  OutChannel out;  // whole lines; an empty text ends the writer
  // Cancelled, and writer_done set, once the writer has ended.
  asio::steady_timer writer_ended;
  bool writer_done = false;
};

asio::awaitable<void> write_lines(std::shared_ptr<Connection> conn) {
  for (;;) {
    auto [ec, line] = co_await conn->out.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec || line.empty()) break;
    if (!co_await write_all(conn->socket, std::move(line))) break;
  }
  boost::system::error_code ignored;
  conn->socket.shutdown(asio::socket_base::shutdown_both, ignored);
  conn->out.close();
  conn->writer_done = true;
  conn->writer_ended.cancel();
}

// The only holder of the subscription: the daemon's stop waits until every
// connection has let go of its own, that is, has written the shutdown event.
asio::awaitable<void> pump_events(std::shared_ptr<Connection> conn, std::shared_ptr<EventSubscription> events) {
  for (;;) {
    auto event = co_await events->next();
    if (!event) co_return;
    auto [ec] = co_await conn->out.async_send(boost::system::error_code{}, zere_zover::to_line(*event),
                                              asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    if (event->event != zere_zover::DaemonEventType::Shutdown) continue;
    // The daemon is going: the writer ends after this line, and the client
    // reads the end of the stream right after it.
    auto [end_ec] = co_await conn->out.async_send(boost::system::error_code{}, std::string(),
                                                  asio::as_tuple(asio::use_awaitable));
    if (!end_ec && !conn->writer_done) {
      conn->writer_ended.expires_at(asio::steady_timer::time_point::max());
      (void)co_await conn->writer_ended.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    co_return;
  }
}

// The answer to a command whose handling threw (memory ran out); empty when
// even this line cannot be made.
std::string failed_command_line(const std::string& id, const std::exception& e) noexcept {
  try {
    return zere_zover::to_line(err_response(
        id, vorn_db::is_out_of_memory(e) ? "Out of memory while handling the command; try again" : "Internal error"));
  } catch (...) {
    return std::string();
  }
}

}  // namespace

asio::awaitable<void> handle_client(Socket stream, ClientContext context,
                                    std::shared_ptr<EventSubscription> events) {
  auto executor = co_await asio::this_coro::executor;
  auto conn = std::make_shared<Connection>(std::move(stream), 64);
  asio::co_spawn(executor, write_lines(conn), asio::detached);
  std::weak_ptr<EventSubscription> subscription = events;
  if (events) asio::co_spawn(executor, pump_events(conn, std::move(events)), asio::detached);

  LineReader reader(conn->socket, kMaxCommandBytes, true);
  // Made while there is memory: the answer that goes when memory runs out
  // before a command's own answer can be made, under the empty id (the client
  // has one command in flight). The connection ends after it.
  std::string spare_answer = failed_command_line("", std::bad_alloc());
  for (;;) {
    // Memory can run out anywhere below (a line, a reply, the work of an
    // action): that command is answered with an error; when not even its line
    // could be read, what is left of the line cannot be told from the next
    // one, and the connection ends after the answer.
    std::optional<Line> line;
    std::string text;
    bool last = false;
    try {
      line = co_await reader.next();
    } catch (const std::exception& e) {
      vorn_db::log_contained_failure(kLogTarget, "Client connection ended", e);
      last = true;
    }
    if (!last) {
      if (!line || !line->valid_utf8) break;
      std::string command_id;
      try {
        zere_zover::DaemonResponse response;
        if (line->too_long) {
          response = err_response("", "Invalid command: line too long");
        } else {
          auto command = zere_zover::daemon_command_from_text(line->text);
          // The line may carry a password: only its parsed form is kept.
          vorn_codec::wipe_text(line->text);
          if (!command) {
            response = zere_zover::invalid_command_response(command.error());
          } else {
            command_id = command->id;
            response = co_await dispatch(context, std::move(*command));
          }
        }
        text = zere_zover::to_line(response);
        // The answer may carry a seed or a private key: its text is wiped once
        // written, its parsed form now.
        if (response.data) response.data->wipe_strings();
      } catch (const std::exception& e) {
        vorn_codec::wipe_text(line->text);
        vorn_db::log_contained_failure(kLogTarget, "Client command failed", e);
        text = failed_command_line(command_id, e);
      }
    }
    if (text.empty()) {
      text = std::move(spare_answer);
      last = true;
    }
    if (text.empty()) break;  // not even the spare answer could be made
    auto [ec] = co_await conn->out.async_send(boost::system::error_code{}, std::move(text),
                                              asio::as_tuple(asio::use_awaitable));
    if (ec || last) break;
  }
  if (auto held = subscription.lock()) held->close();
  // Lets the writer finish what is queued, then end.
  co_await conn->out.async_send(boost::system::error_code{}, std::string(), asio::as_tuple(asio::use_awaitable));
}

zere_zover::DaemonResponse err_response(std::string id, std::string message) {
  return zere_zover::error_response(std::move(id), std::move(message));
}

}  // namespace dadur::client_listener
