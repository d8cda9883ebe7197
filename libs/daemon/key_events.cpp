#include "daemon/key_events.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "codec/time.hpp"
#include "service/operations.hpp"

namespace dadur {

namespace asio = boost::asio;

zere_zover::DaemonEvent slk_changed_event(const vorn_service::KeyChange& change) {
  vorn_json::Value data = vorn_json::Value::object();
  data.set("change", vorn_json::Value(std::string(vorn_service::key_change_text(change.kind))));
  data.set("slk_id", vorn_json::Value(vorn_codec::to_string(change.slk_id)));
  return zere_zover::DaemonEvent{zere_zover::DaemonEventType::SlkChanged, std::move(data)};
}

zere_zover::DaemonEvent shutdown_event() {
  return zere_zover::DaemonEvent{zere_zover::DaemonEventType::Shutdown, vorn_json::Value()};
}

void forward_key_changes(vorn_service::KeyChangeFeed& feed, EventSender events,
                         std::shared_ptr<KeyStatusWatch> watch) {
  feed.listen([events = std::move(events), watch = std::move(watch)](const vorn_service::KeyChange& change) {
    events->send(slk_changed_event(change));
    // Only a new key brings new moments; uses are many and change none.
    if (watch && change.kind == vorn_service::KeyChangeKind::Created) watch->look_again();
  });
}

namespace {

// The instants at which a key's status changes by itself: the start of its
// window when that lies after its creation, and the first instant after its
// end. A revoked key has none.
std::vector<vorn_codec::UtcTime> status_moments(const vorn_core::Slk& key) {
  if (key.revoked) return {};
  std::vector<vorn_codec::UtcTime> moments;
  if (key.valid_from > key.created_at) moments.push_back(key.valid_from);
  moments.push_back(key.valid_until + std::chrono::nanoseconds(1));
  return moments;
}

}  // namespace

void KeyStatusWatch::look_again() {
  asio::post(timer_.get_executor(), [self = shared_from_this()] {
    self->look_again_ = true;
    self->timer_.cancel();
  });
}

asio::awaitable<void> KeyStatusWatch::run(std::weak_ptr<vorn_service::Shared<vorn_service::ServiceState>> weak) {
  // Moments at or after this instant are still to be announced.
  vorn_codec::UtcTime announced_until = vorn_codec::utc_now();
  for (;;) {
    look_again_ = false;
    std::vector<vorn_core::Slk> keys;
    std::shared_ptr<const vorn_service::KeyChangeFeed> feed;
    {
      // Held only while the keys are read: the watch keeps no state alive.
      auto state = weak.lock();
      if (!state) co_return;
      auto ops = co_await vorn_service::Operations::open(state);
      feed = ops.key_changes();
      auto listed = co_await ops.list_slks();
      if (listed) keys = std::move(*listed);
    }
    const vorn_codec::UtcTime now = vorn_codec::utc_now();
    std::optional<vorn_codec::UtcTime> next;
    for (const auto& key : keys) {
      const auto moments = status_moments(key);
      if (std::any_of(moments.begin(), moments.end(),
                      [&](auto moment) { return moment >= announced_until && moment <= now; }))
        feed->announce(vorn_service::KeyChange{key.id, vorn_service::KeyChangeKind::StatusChanged});
      for (const auto moment : moments)
        if (moment > now) next = next ? std::min(*next, moment) : moment;
    }
    announced_until = now + std::chrono::nanoseconds(1);
    if (look_again_) continue;  // a key came while they were read
    if (next)
      timer_.expires_after(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
    else
      timer_.expires_at(asio::steady_timer::time_point::max());
    // Ends at the next moment, or early when a key was created.
    (void)co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

}  // namespace dadur
