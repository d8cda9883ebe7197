// Agent requests waiting for the human's decision, each with the one-shot
// channel on which its waiting agent connection receives the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "json/value.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/wait_clock.hpp"

namespace vorn_service {

namespace detail {
struct ReplySlot;
}

// Completes once whoever waits for an answer has gone for good (its
// connection closed). Empty: nothing to watch.
using WaiterGone = std::function<boost::asio::awaitable<void>()>;

// Where a response handed to a ReplySender went.
enum class Handed : std::uint8_t {
  ToReceiver,     // its receiver holds it (whether it reaches the agent is the receiver's to tell)
  NobodyWaits,    // its receiver had let go: nobody will read it
  AnsweredBefore  // a response was sent already
};

// The sending end: at most one response. Dropping it unsent closes the channel.
class ReplySender {
 public:
  ReplySender() = default;  // unconnected: it sends nothing, and nobody waits on it
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&&) noexcept;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender();

  // False when a response was sent already.
  bool send(zere_zover::McpResponse response);
  // As send, but a response whose receiver let go is not kept, and is said so.
  Handed hand_over(zere_zover::McpResponse response);
  // True once the receiving end is gone: nobody waits for an answer any more.
  bool receiver_gone() const;

 private:
  friend struct ReplyChannel;
  explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  void close();
  std::shared_ptr<detail::ReplySlot> slot_;
};

// WaiterLeft: the waiter's WaiterGone completed first.
enum class ReplyWait { Received, Closed, TimedOut, WaiterLeft };

struct ReplyOutcome {
  ReplyWait kind = ReplyWait::Closed;
  std::optional<zere_zover::McpResponse> response;  // with Received
};

// The receiving end. A wait that times out decides nothing: the sender may
// still answer, and a later wait receives it. Who decides a parked request is
// whoever takes it out of the table (approval.hpp).
class ReplyReceiver {
 public:
  ReplyReceiver() = default;  // unconnected: its wait ends at once as Closed
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&&) noexcept;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver();
  // Waits until a response arrives, the sender is dropped, `clock` reaches
  // `deadline`, or `gone` (when given) completes. `gone` runs beside this wait
  // only: it is cancelled, and has ended, when the wait returns. The wait is
  // one timer, which any change to the channel ends early; a response that
  // arrived stays here for take_response(). Between them a parked request's
  // wait holds little more than its timer.
  boost::asio::awaitable<ReplyWait> wait_until(const WaitClock& clock, WaitClock::time_point deadline,
                                               WaiterGone gone = {});
  // The response a wait reported Received, once; a later wait sees the end (Closed).
  std::optional<zere_zover::McpResponse> take_response();
  // The waiter leaves for good: a response that arrived is taken (nobody will
  // read it), and one sent from now on hears Handed::NobodyWaits. One step,
  // so that every response is either taken here or told nobody waits.
  std::optional<zere_zover::McpResponse> leave();
  // Waits for `timeout` on the steady clock, and takes what arrived.
  boost::asio::awaitable<ReplyOutcome> wait(std::chrono::steady_clock::duration timeout);

 private:
  friend struct ReplyChannel;
  explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  void let_go();
  std::shared_ptr<detail::ReplySlot> slot_;
};

struct ReplyChannel {
  ReplySender sender;
  ReplyReceiver receiver;
  // Both ends; the receiver resumes on `executor`.
  static ReplyChannel make(boost::asio::any_io_executor executor);
};

struct PendingAgentRequest {
  std::string id;  // the request's request_id
  std::string action;
  std::string description;
  zere_zover::McpRequest request;
  ReplySender reply;
  vorn_json::Value details;  // what the human is shown of it, as facts
  // When its card looked for earlier same payments (a time text): approving
  // is held by one kept since, which the card never named.
  std::string earlier_sends_looked_at = {};
};

class PendingRequests {
 public:
  // Parks the entry under its id. An id that is already parked is refused: the
  // entry is left with the caller (not moved from) and false is returned, so a
  // request the human has seen is never replaced.
  bool insert(PendingAgentRequest&& entry);
  // Takes the entry with exactly this id out, or none.
  std::optional<PendingAgentRequest> remove(const std::string& id);
  bool contains(const std::string& id) const { return entries_.count(id) != 0; }
  // Calls `visit(id, entry)` for each parked request, in id order.
  template <class Visit>
  void for_each_request(Visit&& visit) const {
    for (const auto& [id, entry] : entries_) visit(id, entry);
  }
  std::size_t size() const { return entries_.size(); }
  // Takes every entry out (the daemon is stopping).
  std::map<std::string, PendingAgentRequest> take_all() { return std::exchange(entries_, {}); }

 private:
  std::map<std::string, PendingAgentRequest> entries_;
};

}  // namespace vorn_service
