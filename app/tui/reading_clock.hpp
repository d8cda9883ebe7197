// What a key decides must have been on screen long enough to be read, about
// the time the web page gives a card, whatever brought it there: an arrival
// the list followed, a request that moved up under the selection, or a key
// (Home, g, k, f) that landed on a row the human had not looked at yet. A
// tab's frames say what they show; its decision keys ask whether that has been
// shown long enough.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tui/clock.hpp"

namespace vorn::tui {

template <class Id>
class ReadingClock {
 public:
  static constexpr std::chrono::milliseconds kReadTime{1000};

  // A frame drew `id` at `now` (none: it drew no such item), `covered` when a
  // popup lay over it. Reading starts with the first uncovered frame that shows
  // it and starts again once another item, nothing or a cover was shown between.
  void shown(const std::optional<Id>& id, bool covered, Instant now) {
    const std::optional<Id> in_view = covered ? std::nullopt : id;
    if (in_view == shown_) return;
    shown_ = in_view;
    since_ = now;
  }
  // The item is no longer on screen (the tab is not drawn).
  void hidden() { shown_.reset(); }
  // Whether a decision key at `now` may act on `id`: it is the item on
  // screen, and has been for the reading time.
  bool readable(const Id& id, Instant now) const { return shown_ == id && now - since_ >= kReadTime; }

 private:
  std::optional<Id> shown_;  // what the last frame showed
  Instant since_{};          // the first frame since that showed it
};

// What a key that came too soon says: what was done first, where a narrow
// status line still shows it ("Nothing approved: request shown under a
// second, read it first"). `what` names what was shown as the sentence
// needs it ("request", "the hold was").
inline std::string shown_too_briefly_text(std::string_view verb, std::string_view what) {
  std::string text = "Nothing ";
  text += verb;
  text += ": ";
  text += what;
  text += " shown under a second, read it first";
  return text;
}

}  // namespace vorn::tui
