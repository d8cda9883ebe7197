// Turns frames into terminal output. The only place that writes control
// sequences for cell content: cursor moves (CUP) and SGR (bold, dim, underline,
// reverse; basic colours 30-37/90-97 and 40-47/100-107; RGB 38;2 and 48;2).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "term/buffer.hpp"

namespace vorn_term {

// Appends the bytes that turn a screen showing `prev` into one showing `next`
// (same area). Cells equal in both are skipped; covered halves of wide glyphs
// are never written. Leaves the SGR state reset when it wrote anything.
void encode_diff(const Buffer& prev, const Buffer& next, std::string& out);

// Double-buffered frames over one screen: draw into `begin_frame`, then
// `end_frame` gives the bytes. After a size change, or `invalidate`, the screen
// is cleared and repainted in full. An unchanged frame gives no bytes at all.
class Screen {
 public:
  using CursorPos = std::pair<std::uint16_t, std::uint16_t>;

  // The next frame's buffer: `size` cells, all blank.
  Buffer& begin_frame(Rect size);
  // Appends the bytes for the frame begun last; it becomes the previous frame.
  // `cursor`: where to show the cursor, or hidden.
  void end_frame(std::optional<CursorPos> cursor, std::string& out);
  // The screen's content is unknown (something else wrote to it).
  void invalidate() { valid_ = false; }

 private:
  Buffer buffers_[2];
  int current_ = 0;
  bool valid_ = false;
  bool cursor_shown_ = false;  // the terminal starts with it hidden
  std::optional<CursorPos> cursor_at_;
};

}  // namespace vorn_term
