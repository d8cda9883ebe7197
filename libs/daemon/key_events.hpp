// The events that tell the interfaces about short-lived keys: one for every
// change the service announces, and one when a key's status moves with time
// alone (Pending to Active at its start, Active to Expired at its end).
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "daemon/event_bus.hpp"
#include "proto/daemon_messages.hpp"
#include "service/key_changes.hpp"
#include "service/state_handle.hpp"

namespace dadur {

// {"event": "slk_changed", "data": {"change": "created" | "used" | "revoked" |
// "deleted" | "status", "slk_id": the key's id}}.
zere_zover::DaemonEvent slk_changed_event(const vorn_service::KeyChange& change);

// {"event": "shutdown", "data": null}: the daemon is stopping.
zere_zover::DaemonEvent shutdown_event();

// The watch over the moments at which keys change status by themselves.
class KeyStatusWatch : public std::enable_shared_from_this<KeyStatusWatch> {
 public:
  // `strand` serialises the watch; run() must be spawned on it.
  explicit KeyStatusWatch(boost::asio::any_io_executor strand) : timer_(std::move(strand)) {}

  // Announces, on the state's key feed, each key whose status changes with
  // time, at the moment it changes; runs until its loop stops or the state goes.
  boost::asio::awaitable<void> run(std::weak_ptr<vorn_service::StateHandle::element_type> state);
  // A key was created: its moments count from now on. Any thread.
  void look_again();

 private:
  // Used only on the strand.
  boost::asio::steady_timer timer_;
  bool look_again_ = false;
};

// Sends an slk_changed event for each change the service announces, and has
// `watch` (when given) look again after a key was created.
void forward_key_changes(vorn_service::KeyChangeFeed& feed, EventSender events,
                         std::shared_ptr<KeyStatusWatch> watch);

}  // namespace dadur
