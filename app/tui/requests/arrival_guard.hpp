// A request the list brought on screen by itself (following a new arrival)
// is decided only once it has been shown long enough to be read: a key the
// human pressed for the request shown before it must not land on it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tui/clock.hpp"

namespace vorn::tui {

class ArrivalGuard {
 public:
  // About the time the web page gives a card that just appeared.
  static constexpr std::chrono::milliseconds kReadTime{1000};

  // The selection moved by itself to request `id`.
  void arrived(std::string id) {
    id_ = std::move(id);
    first_shown_.reset();
  }
  // The human moved the selection: what it shows now is their own choice.
  void moved_by_hand() {
    id_.reset();
    first_shown_.reset();
  }
  // A frame showed request `id` at `now` (none when the tab is not drawn).
  void shown(const std::optional<std::string>& id, Instant now) {
    if (!id_ || id != id_) return;
    if (!first_shown_) first_shown_ = now;
  }
  // Whether a decision key at `now` may act on request `id`.
  bool readable(std::string_view id, Instant now) const {
    if (!id_ || *id_ != id) return true;
    return first_shown_ && now - *first_shown_ >= kReadTime;
  }

 private:
  std::optional<std::string> id_;          // the request that came on screen by itself
  std::optional<Instant> first_shown_;     // when a frame first showed it
};

}  // namespace vorn::tui
