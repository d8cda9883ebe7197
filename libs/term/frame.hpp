// One frame being drawn: the buffer every widget renders into, and where the
// terminal cursor goes (hidden unless a widget places it).
#pragma once

#include <optional>
#include <utility>

#include "term/buffer.hpp"

namespace vorn_term {

class Frame {
 public:
  explicit Frame(Buffer& buffer) : buffer_(buffer) {}

  Rect area() const { return buffer_.area(); }
  Buffer& buffer() { return buffer_; }

  // Any widget: something with `render(Rect, Buffer&) const`.
  template <class Widget>
  void render_widget(const Widget& w, Rect area) {
    w.render(area, buffer_);
  }
  // A widget with state: `render(Rect, Buffer&, State&) const`.
  template <class Widget, class State>
  void render_stateful_widget(const Widget& w, Rect area, State& state) {
    w.render(area, buffer_, state);
  }

  void set_cursor(std::uint16_t x, std::uint16_t y) { cursor_ = std::pair{x, y}; }
  const std::optional<std::pair<std::uint16_t, std::uint16_t>>& cursor() const { return cursor_; }

 private:
  Buffer& buffer_;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> cursor_;
};

}  // namespace vorn_term
