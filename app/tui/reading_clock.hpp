// What a key decides must have been on screen long enough to be read, about
// the time the web page gives a card, whatever brought it there: an arrival
// the list followed, a request that moved up under the selection, or a key
// (Home, g, k, f) that landed on a row the human had not looked at yet. A
// tab's frames say what they show; its decision keys ask whether that has been
// shown long enough.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// A question whose answer cannot be undone (a delete, a secret shown, money
// sent, an endpoint changed): each opening is a new question, read from the
// first uncovered frame that draws it, so a key that bounced from the one that
// opened it, or came right after a popup over it closed, answers nothing.
class QuestionClock {
 public:
  // The question opens (again): what was read of an earlier opening does not
  // count, nor what a key said to it.
  void opened() {
    ++number_;
    refusal_.clear();
  }
  // A frame at `now` drew the question (`on_screen`), with a popup over it or not.
  void drawn(bool on_screen, bool covered, Instant now) {
    clock_.shown(on_screen ? std::optional<std::uint64_t>(number_) : std::nullopt, covered, now);
  }
  // The tab is not drawn.
  void hidden() { clock_.hidden(); }
  // Whether a key at `now` may answer the open question.
  bool read(Instant now) const { return clock_.readable(number_, now); }
  // What a key that came too soon did not do ("Nothing deleted: ..."), said
  // inside the question itself, so it is seen with what it refuses and goes
  // when the question goes; empty while nothing was refused.
  void refuse(std::string said) { refusal_ = std::move(said); }
  const std::string& refusal() const { return refusal_; }

 private:
  std::uint64_t number_ = 0;  // the opening the keys answer
  ReadingClock<std::uint64_t> clock_;
  std::string refusal_;  // what an early key on this opening was told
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
