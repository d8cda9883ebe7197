// The interface's daemon connections, living on the port's I/O thread: the
// request connection, which carries one action at a time in the order they were
// handed over (each bounded by the client's reply limit); connections of their
// own for decisions and for actions whose execution may take long (the chain,
// Argon2id), so that none of them holds up another; and the event listener
// feeding an unbounded channel. Either one failing means the daemon
// went away (stopped, killed, restarted): the link then answers every request
// at once with the failure, and the UI loop's `tend` reconnects both with a
// bounded back-off. Each connection, the first included, is kept only when
// the daemon answering serves the database file the interface reads itself:
// one serving another file gets no action and sends no event here, and later
// attempts keep asking until the right one is back. Nothing here waits: replies and connection results come
// back through callbacks on the I/O thread.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/error.hpp"
#include "client/served_database.hpp"
#include "client/event_channel.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/link_change.hpp"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace vorn::tui {

class DaemonLink {
 public:

  // Nothing connects until `connect`; `io` must outlive the link and be run by
  // one thread. `own_database` is the file the interface reads itself, none
  // when it reads none.
  DaemonLink(boost::asio::io_context& io, std::filesystem::path client_socket, ziza_dodezi::EventSender events,
             std::optional<std::filesystem::path> own_database);
  ~DaemonLink();
  DaemonLink(const DaemonLink&) = delete;
  DaemonLink& operator=(const DaemonLink&) = delete;

  // Connects the request connection, then the event connection; `done` gets
  // the failure, if any, on the I/O thread.
  void connect(std::chrono::milliseconds limit,
               std::function<void(std::optional<ziza_dodezi::DaemonClientError>)> done);

  // Queues one action on the request connection, or sends a decision, a long
  // action or one asked for on Lane::Own on a connection of its own: approvals
  // and denials each have a way with its own cap, so neither a long action nor
  // an approval under way ever holds up a denial; long actions over their cap
  // wait (a bounded number; one more is refused at once, see too_many_waiting). `sent` (if any) is called when the action is written to the
  // daemon, `done` gets its reply, both on the I/O thread. While the
  // connection is down the reply is Closed at once.
  void submit(zere_zover::DaemonAction action, std::function<void(DaemonReply)> done, Lane lane = Lane::InOrder,
              std::function<void()> sent = {});

  // Notices a connection that went away and, once it is down, starts a new
  // attempt when the back-off (0.25 s doubling up to 4 s) has passed; the
  // attempt runs on the I/O thread and a later call reports its success.
  // Called by the UI loop on every pass.
  LinkChange tend(std::chrono::steady_clock::time_point now);
  bool connected() const;
  // Why the last attempts were refused, while a daemon serving another file
  // (or not saying which) answers, naming both files and the way out; tend
  // reports a new one as LinkChange::OtherDatabase.
  std::optional<ziza_dodezi::DatabaseRefusal> other_database() const;

  // Runs a background task on the I/O thread. An exception that escapes it
  // goes to the crash handler instead of vanishing.
  void spawn(std::function<boost::asio::awaitable<void>()> task);

  // Ends the event listener, so its task lets go of the I/O context.
  void close();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace vorn::tui
