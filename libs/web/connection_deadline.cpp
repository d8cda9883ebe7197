#include "web/connection_deadline.hpp"

#include <boost/asio/error.hpp>

namespace vorn_web {

using Clock = std::chrono::steady_clock;

struct ConnectionDeadline::State {
  explicit State(boost::asio::ip::tcp::socket& s) : socket(&s), timer(s.get_executor()) {}

  boost::asio::ip::tcp::socket* socket;  // null once the connection has ended
  boost::asio::steady_timer timer;
  Clock::time_point deadline = Clock::time_point::max();
  bool armed = false;
  Clock::time_point armed_for{};

  static void arm(const std::shared_ptr<State>& self, Clock::time_point at) {
    self->armed = true;
    self->armed_for = at;
    // A wait still pending is cancelled; its handler sees operation_aborted.
    self->timer.expires_at(at);
    self->timer.async_wait([self](const boost::system::error_code& ec) { woke(self, ec); });
  }

  static void woke(const std::shared_ptr<State>& self, const boost::system::error_code& ec) {
    // A cancelled wait was replaced by a newer one, or the connection ended.
    if (ec == boost::asio::error::operation_aborted || self->socket == nullptr) return;
    self->armed = false;
    if (self->deadline == Clock::time_point::max()) return;  // re-armed by the next phase
    if (self->deadline <= Clock::now()) {
      boost::system::error_code ignored;
      self->socket->close(ignored);
      return;
    }
    arm(self, self->deadline);
  }
};

ConnectionDeadline::ConnectionDeadline(boost::asio::ip::tcp::socket& socket)
    : state_(std::make_shared<State>(socket)) {}

ConnectionDeadline::~ConnectionDeadline() {
  state_->socket = nullptr;
  state_->timer.cancel();
}

void ConnectionDeadline::expires_after(Clock::duration limit) {
  state_->deadline = Clock::now() + limit;
  // A timer armed for later than the new deadline would wake too late.
  if (!state_->armed || state_->deadline < state_->armed_for) State::arm(state_, state_->deadline);
}

void ConnectionDeadline::clear() { state_->deadline = Clock::time_point::max(); }

}  // namespace vorn_web
