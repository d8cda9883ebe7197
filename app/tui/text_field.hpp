// A single-line text input with a cursor (counted in characters), for the
// forms of the interface. Plain text only: secrets use their own buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/key_combo.hpp"

namespace vorn::tui {

class TextField {
 public:
  TextField() = default;
  // The text with the cursor at its end.
  explicit TextField(std::string_view text);

  const std::string& value() const { return text_; }
  std::size_t cursor() const { return cursor_; }  // in characters
  std::size_t char_count() const;

  void insert(char32_t c);
  void insert_text(std::string_view text);
  void backspace();
  void delete_forward();
  void left();
  void right();
  void home();
  void end();
  void reset();

  // Applies an editing key (characters without control or alt, Backspace,
  // Delete, Left, Right, Home, End). False when the key is not one of them.
  bool handle_key(const vorn_config::KeyEvent& key);

 private:
  std::size_t byte_offset(std::size_t chars) const;
  std::string text_;
  std::size_t cursor_ = 0;
};

}  // namespace vorn::tui
