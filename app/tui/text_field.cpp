/*
 * Keeps the UTF-8 text and a cursor counted in characters rather than bytes. Each edit turns the
 * cursor into a byte offset by scanning from the start with byte_offset, then inserts or erases
 * whole characters there. handle_key maps editing keys onto these same methods and reports the
 * others as unhandled.
 */
#include "tui/text_field.hpp"

#include "config/text.hpp"

namespace vorn::tui {
namespace {

// A UTF-8 continuation byte has the form 10xxxxxx; every other byte starts a character.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

TextField::TextField(std::string_view text) : text_(text) { cursor_ = char_count(); }

std::size_t TextField::char_count() const {
  std::size_t n = 0;
  for (unsigned char c : text_) n += is_continuation(c) ? 0 : 1;
  return n;
}

// Returns where the character numbered `chars` begins, or the text's size past the end, so
// inserting there appends. For "aé" (bytes 61 C3 A9), byte_offset(1) is 1 and byte_offset(2) is 3.
std::size_t TextField::byte_offset(std::size_t chars) const {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text_[i]))) continue;
    if (seen == chars) return i;
    ++seen;
  }
  return text_.size();
}

void TextField::insert(char32_t c) {
  text_.insert(byte_offset(cursor_), vorn_config::to_utf8(c));
  ++cursor_;
}

void TextField::insert_text(std::string_view text) {
  const std::size_t at = byte_offset(cursor_);
  text_.insert(at, text);
  // The cursor moves forward by one for each character that starts in the pasted text, ending just
  // after it.
  for (unsigned char c : text) cursor_ += is_continuation(c) ? 0 : 1;
}

void TextField::backspace() {
  if (cursor_ == 0) return;
  // Erases every byte of the character before the cursor: in "aé" with the cursor at 2, the bytes
  // from 1 to 3 go.
  const std::size_t from = byte_offset(cursor_ - 1);
  text_.erase(from, byte_offset(cursor_) - from);
  --cursor_;
}

void TextField::delete_forward() {
  // At the end of the text there is nothing to delete, and the cursor stays put.
  if (cursor_ >= char_count()) return;
  const std::size_t from = byte_offset(cursor_);
  text_.erase(from, byte_offset(cursor_ + 1) - from);
}

void TextField::left() {
  if (cursor_ > 0) --cursor_;
}
void TextField::right() {
  if (cursor_ < char_count()) ++cursor_;
}
void TextField::home() { cursor_ = 0; }
void TextField::end() { cursor_ = char_count(); }
void TextField::reset() {
  text_.clear();
  cursor_ = 0;
}

bool TextField::handle_key(const vorn_config::KeyEvent& key) {
  using vorn_config::KeyCode;
  switch (key.code) {
    case KeyCode::Char:
      // Characters typed with Ctrl or Alt are left to the caller as shortcuts.
      if (key.ctrl || key.alt) return false;
      insert(key.ch);
      return true;
    case KeyCode::Backspace: backspace(); return true;
    case KeyCode::Delete: delete_forward(); return true;
    case KeyCode::Left: left(); return true;
    case KeyCode::Right: right(); return true;
    case KeyCode::Home: home(); return true;
    case KeyCode::End: end(); return true;
    case KeyCode::Enter:
    case KeyCode::Up:
    case KeyCode::Down:
    case KeyCode::PageUp:
    case KeyCode::PageDown:
    case KeyCode::Tab:
    case KeyCode::BackTab:
    case KeyCode::Insert:
    case KeyCode::F:
    case KeyCode::Null:
    case KeyCode::Escape:
    case KeyCode::Other:
      // These keys fall through unhandled so that the form or tab can act on them.
      return false;
  }
  // Reached only for a key code outside the listed ones.
  return false;
}

}  // namespace vorn::tui
