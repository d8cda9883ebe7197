// A request the list brought on screen by itself (following a new arrival)
// is decided only once it has been shown long enough to be read: a key the
// human pressed for the request shown before it must not land on it. Kept
// for every such request, not for the newest only: when arrivals come close
// together, the one still on screen in the gap before the next frame may be
// an earlier arrival that was not read either.
#pragma once

#include <chrono>
#include <map>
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

  // The selection moved by itself to request `id`: its reading starts again
  // with the next frame that shows it.
  void arrived(std::string id) { unread_[std::move(id)].reset(); }
  // The human moved the selection to request `id`: it is their own choice.
  void chosen(std::string_view id) {
    if (const auto it = unread_.find(id); it != unread_.end()) unread_.erase(it);
  }
  // A frame showed request `id` at `now` (none when the tab is not drawn).
  void shown(const std::optional<std::string>& id, Instant now) {
    if (!id) return;
    const auto it = unread_.find(*id);
    if (it != unread_.end() && !it->second) it->second = now;
  }
  // Whether a decision key at `now` may act on request `id`.
  bool readable(std::string_view id, Instant now) const {
    const auto it = unread_.find(id);
    if (it == unread_.end()) return true;
    return it->second && now - *it->second >= kReadTime;
  }
  // Forgets every request but those `kept` names (the one selected, the one
  // on screen): any other comes on screen again only by a key, which chooses
  // it, or by itself, which starts its reading again.
  template <class Kept>
  void forget_all_but(Kept kept) {
    std::erase_if(unread_, [&](const auto& entry) { return !kept(entry.first); });
  }

 private:
  // Each request that came on screen by itself, and when a frame first showed
  // it since (none: not shown yet).
  std::map<std::string, std::optional<Instant>, std::less<>> unread_;
};

}  // namespace vorn::tui
