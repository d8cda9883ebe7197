// What a daemon action comes back as, and what the interface runs with it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "client/error.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn::tui {

struct App;

// A daemon action's reply: its data, or the failure.
using DaemonReply = std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError>;
// The interface's own refusal of an action it never sent to the daemon: too
// many of its kind wait already.
inline constexpr std::string_view kTooManyWaiting =
    "too many actions are waiting for the daemon; try again when some have finished";
inline ziza_dodezi::DaemonClientError too_many_waiting() {
  return ziza_dodezi::DaemonClientError::send(ziza_dodezi::io_error_other(std::string(kTooManyWaiting)));
}
// Whether `e` is that refusal: nothing of the action reached the daemon.
inline bool never_started(const ziza_dodezi::DaemonClientError& e) {
  return e.kind == ziza_dodezi::DaemonClientError::Kind::Send && e.io.code == 0 && e.io.text == kTooManyWaiting;
}

// Whether the action may have reached the daemon and only its answer was lost
// with the connection: what it did is not known (a send may have paid, a
// decision may stand). A connection never made, or an action refused before
// it left, did nothing.
inline bool reply_lost(const ziza_dodezi::DaemonClientError& e) { return e.answer_may_be_lost() && !never_started(e); }

// A failure as the Wallets tab's jobs say it: a connection that could not be
// made is named as such; an action refused before it was sent says only why.
inline std::string daemon_failure_text(const ziza_dodezi::DaemonClientError& e) {
  if (e.kind == ziza_dodezi::DaemonClientError::Kind::Connect) return "Daemon connection failed: " + e.to_string();
  if (never_started(e)) return e.io.text;
  return e.to_string();
}

// What a reply carries, read by `read` (a reader of proto/daemon_records_read.hpp
// or reply_records.hpp), or the text of why not: the daemon's failure as
// `failure_text` says it, or a reply that is not the record it should carry.
inline std::string client_failure_text(const ziza_dodezi::DaemonClientError& e) { return e.to_string(); }
template <class Read>
auto read_reply(const DaemonReply& reply, Read read,
                std::string (*failure_text)(const ziza_dodezi::DaemonClientError&) = client_failure_text)
    -> std::expected<typename std::invoke_result_t<Read, const vorn_json::Value&>::value_type, std::string> {
  if (!reply) return std::unexpected(failure_text(reply.error()));
  auto record = read(*reply);
  if (!record) return std::unexpected(record.error().to_string());
  return std::move(*record);
}

// A stand-in daemon that answers in place (unit tests).
using DaemonRequest = std::function<DaemonReply(zere_zover::DaemonAction)>;
// What runs on the UI task once a daemon action is answered.
using DaemonThen = std::function<void(App&, DaemonReply)>;
// What runs on the UI task once an action has gone out to the daemon.
using DaemonSent = std::function<void(App&)>;

// Where an action travels. InOrder: the interface's request connection, one
// action after the other (decisions and long actions still go apart, see
// DaemonLink::submit). Own: a connection of its own, so a transfer, airdrop,
// closing or swap, or a chain read, never holds up the interface's requests;
// its reply always comes on a later pass of the UI loop.
enum class Lane : std::uint8_t { InOrder, Own };

}  // namespace vorn::tui
