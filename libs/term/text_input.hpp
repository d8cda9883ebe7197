// Single-line text input: a value with a cursor. The value lives in wiping
// storage, so every byte typed is zeroed before its memory is released, the
// same for names as for passwords. Rendering reads the value in place; nothing
// copies it into ordinary strings.
#pragma once

#include <cstddef>
#include <string_view>

#include "config/key_combo.hpp"
#include "term/buffer.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn_term {

class TextInput {
 public:
  TextInput() = default;
  // The value `text` with the cursor at its end.
  explicit TextInput(std::string_view text);

  std::string_view value() const { return value_.view(); }
  std::size_t cursor() const { return cursor_; }  // in characters from the start

  void insert(char32_t c);
  void delete_before();  // Backspace
  void delete_at();      // Delete
  void move_left();
  void move_right();
  void move_home();
  void move_end();
  void reset();  // empty, wiped

  // Edit keys: characters without Ctrl/Alt, Backspace, Delete, Left, Right,
  // Home, End. Returns whether the key was one of them.
  bool handle_key(const vorn_config::KeyEvent& key);

  // Display column of the cursor within the value.
  std::size_t visual_cursor() const;
  // Columns scrolled off at the left so that the cursor stays inside `width`
  // columns (on a glyph boundary, never cutting a wide glyph).
  std::size_t visual_scroll(std::size_t width) const;

 private:
  std::size_t byte_of(std::size_t chars) const;
  vorn_wallet::SecretString value_;
  std::size_t cursor_ = 0;
};

// Draws a text input's value on one row, scrolled by `scroll` columns. Masked,
// it draws one "*" per byte of the value and nothing else.
struct InputLine {
  const TextInput& input;
  Style style;
  std::size_t scroll = 0;
  bool masked = false;

  void render(Rect area, Buffer& buf) const;
};

}  // namespace vorn_term
