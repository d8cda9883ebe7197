// One connection's time limits kept with one timer. Each phase of a request
// (reading it, writing its answer) sets a deadline, which costs no system
// call; the timer wakes at the deadline it was armed for and then either closes
// the socket or sleeps on to the newer deadline. Arming a timer per phase would
// reprogram the event loop's timer twice per request.
#pragma once

#include <chrono>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace vorn_web {

class ConnectionDeadline {
 public:
  // `socket` must outlive this object, and both live on one thread.
  explicit ConnectionDeadline(boost::asio::ip::tcp::socket& socket);
  ~ConnectionDeadline();
  ConnectionDeadline(const ConnectionDeadline&) = delete;
  ConnectionDeadline& operator=(const ConnectionDeadline&) = delete;

  // The socket is closed (its operations end with an error) unless the phase
  // that begins now ends, with clear() or another call, within `limit`.
  void expires_after(std::chrono::steady_clock::duration limit);
  // No limit until the next expires_after().
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the timer's pending wait
};

}  // namespace vorn_web
