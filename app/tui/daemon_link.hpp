// The interface's two daemon connections, driven by one I/O thread: the
// request connection, whose replies the UI task waits for (each bounded by the
// client's reply limit), and the event listener feeding an unbounded channel.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "client/error.hpp"
#include "client/event_channel.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn::tui {

class DaemonLink {
 public:
  // Connects the request connection, then the event connection.
  static std::expected<std::unique_ptr<DaemonLink>, ziza_dodezi::DaemonClientError> open(
      std::filesystem::path client_socket, ziza_dodezi::EventSender events);
  ~DaemonLink();
  DaemonLink(const DaemonLink&) = delete;
  DaemonLink& operator=(const DaemonLink&) = delete;

  // Sends one action on the request connection and waits for its reply.
  std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError> request(zere_zover::DaemonAction action);

  // Runs a background task on the I/O thread. An exception that escapes it
  // goes to the crash handler instead of vanishing.
  void spawn(std::function<boost::asio::awaitable<void>()> task);

 private:
  struct Impl;
  explicit DaemonLink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::tui
