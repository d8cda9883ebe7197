// The interface's two daemon connections, driven by one I/O thread: the
// request connection, whose replies the UI task waits for (each bounded by the
// client's reply limit), and the event listener feeding an unbounded channel.
// Either one failing means the daemon went away (stopped, killed, restarted):
// the link then answers every request at once with the failure, and the UI
// loop's `tend` reconnects both with a bounded back-off.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "client/error.hpp"
#include "client/event_channel.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "tui/link_change.hpp"

namespace vorn::tui {

class DaemonLink {
 public:
  // Connects the request connection, then the event connection.
  static std::expected<std::unique_ptr<DaemonLink>, ziza_dodezi::DaemonClientError> open(
      std::filesystem::path client_socket, ziza_dodezi::EventSender events);
  ~DaemonLink();
  DaemonLink(const DaemonLink&) = delete;
  DaemonLink& operator=(const DaemonLink&) = delete;

  // Sends one action on the request connection and waits for its reply; fails
  // at once (Closed) while the connection is down.
  std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError> request(zere_zover::DaemonAction action);

  // Notices a connection that went away and, once it is down, tries to connect
  // again when the back-off (0.25 s doubling up to 4 s) has passed. Called by
  // the UI loop on every pass; each attempt is bounded by a short connect limit.
  LinkChange tend(std::chrono::steady_clock::time_point now);
  bool connected() const;

  // Runs a background task on the I/O thread. An exception that escapes it
  // goes to the crash handler instead of vanishing.
  void spawn(std::function<boost::asio::awaitable<void>()> task);

 private:
  struct Impl;
  explicit DaemonLink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::tui
