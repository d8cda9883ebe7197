// A question whose answer cannot be undone (a key deleted or revoked, a DApp
// session ended, a contact deleted, an endpoint reset), as the tabs ask it:
// its words in a popup, and whether a key may answer it yet. A key that came
// before the question was read does nothing and says so.
#pragma once

#include <string>
#include <string_view>

#include "config/keybindings.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/clock.hpp"
#include "tui/reading_clock.hpp"
#include "tui/text.hpp"
#include "tui/theme.hpp"

namespace vorn::tui {

// What a question says.
struct QuestionText {
  std::string title;        // on its border: " Confirm Delete "
  std::string question;     // "Delete contact "Bob"?"
  std::string consequence;  // what a yes does that cannot be taken back
};

// Whether a key at `now` may answer `question`; if not, the question keeps
// what the key did not do ("Nothing deleted: the question was shown under a
// second, read it first") and says it inside itself.
inline bool answer_once_read(QuestionClock& question, Instant now, std::string_view verb) {
  if (question.read(now)) return true;
  question.refuse(shown_too_briefly_text(verb, "the question was"));
  return false;
}

// The keys that answer a question yes: the approve binding, y or Enter.
inline bool answers_yes(const vorn_config::KeyEvent& key, const vorn_config::Keybindings& keys) {
  return keys.approve.matches(key) || is_char(key, U'y') || is_char(key, U'Y') || key.code == vorn_config::KeyCode::Enter;
}
// The keys that answer it no: the deny binding, n or Esc.
inline bool answers_no(const vorn_config::KeyEvent& key, const vorn_config::Keybindings& keys) {
  return keys.deny.matches(key) || is_char(key, U'n') || is_char(key, U'N') || key.code == vorn_config::KeyCode::Escape;
}

namespace ui {

// The question over the middle of the whole frame, as every dialog is (a
// tab draws it from its overlay, after the status bar): tall and wide enough
// for its rows, so at the smallest size it is not squeezed beside the
// sidebar. With what an early key on it was refused (`refusal`, from its
// QuestionClock) and its keys: approve or Enter answers yes, deny or Esc no.
void draw_question(vorn_term::Frame& frame, const Theme& theme, const vorn_config::Keybindings& keys,
                   const QuestionText& text, std::string_view refusal);

}  // namespace ui

}  // namespace vorn::tui
