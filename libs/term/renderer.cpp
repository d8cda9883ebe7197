#include "term/renderer.hpp"

#include <cstring>

namespace vorn_term {
namespace {

void put_uint(std::string& out, unsigned v) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(buf[--n]);
}

void move_to(std::string& out, unsigned x, unsigned y) {
  out.append("\x1b[", 2);
  put_uint(out, y + 1);
  out.push_back(';');
  put_uint(out, x + 1);
  out.push_back('H');
}

struct Pen {
  Color fg, bg;
  std::uint8_t modifiers = 0;
};

void color_params(std::string& out, const Color& c, bool background) {
  switch (c.kind) {
    case Color::Kind::Reset:
      out.append(background ? "49" : "39", 2);
      return;
    case Color::Kind::Basic: {
      const unsigned i = c.r & 0x0F;
      put_uint(out, i < 8 ? (background ? 40 : 30) + i : (background ? 100 : 90) + (i - 8));
      return;
    }
    case Color::Kind::Rgb:
      out.append(background ? "48;2;" : "38;2;", 5);
      put_uint(out, c.r);
      out.push_back(';');
      put_uint(out, c.g);
      out.push_back(';');
      put_uint(out, c.b);
      return;
  }
}

// SGR for going from `pen` to the cell's attributes; updates `pen`.
void change_pen(std::string& out, Pen& pen, const Cell& cell) {
  const bool mods_dropped = (pen.modifiers & ~cell.modifiers) != 0;
  if (!mods_dropped && pen.modifiers == cell.modifiers && pen.fg == cell.fg && pen.bg == cell.bg) return;
  out.append("\x1b[", 2);
  bool first = true;
  auto sep = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  if (mods_dropped) {
    sep();
    out.push_back('0');
    pen = Pen{};
  }
  const std::uint8_t added = static_cast<std::uint8_t>(cell.modifiers & ~pen.modifiers);
  if (added & kBold) { sep(); out.push_back('1'); }
  if (added & kDim) { sep(); out.push_back('2'); }
  if (added & kUnderlined) { sep(); out.push_back('4'); }
  if (added & kReversed) { sep(); out.push_back('7'); }
  if (!(pen.fg == cell.fg)) { sep(); color_params(out, cell.fg, false); }
  if (!(pen.bg == cell.bg)) { sep(); color_params(out, cell.bg, true); }
  out.push_back('m');
  pen.fg = cell.fg;
  pen.bg = cell.bg;
  pen.modifiers = cell.modifiers;
}

bool same_cell(const Cell& a, const Cell& b) { return std::memcmp(&a, &b, sizeof(Cell)) == 0; }

}  // namespace

void encode_diff(const Buffer& prev, const Buffer& next, std::string& out) {
  const Rect area = next.area();
  const auto& pc = prev.cells();
  const auto& nc = next.cells();
  const bool comparable = prev.area() == area;
  Pen pen;
  bool wrote = false;
  long cx = -1, cy = -1;  // where the terminal's cursor is, -1: unknown
  std::size_t i = 0;
  for (unsigned y = 0; y < area.height; ++y) {
    for (unsigned x = 0; x < area.width; ++x, ++i) {
      const Cell& c = nc[i];
      if (c.continuation()) continue;
      if (comparable && same_cell(c, pc[i])) continue;
      if (!wrote) {
        out.append("\x1b[0m", 4);  // start from a known pen
        wrote = true;
      }
      if (cx != static_cast<long>(x) || cy != static_cast<long>(y)) move_to(out, area.x + x, area.y + y);
      change_pen(out, pen, c);
      out.append(c.symbol.bytes, c.symbol.len);
      cx = static_cast<long>(x + c.width);
      cy = static_cast<long>(y);
      if (cx >= area.width) cx = -1;  // pending wrap: the next write needs a move
    }
  }
  if (wrote) out.append("\x1b[0m", 4);
}

Buffer& Screen::begin_frame(Rect size) {
  Buffer& b = buffers_[current_];
  if (b.area() == size)
    b.reset();
  else
    b.resize(size);
  return b;
}

void Screen::end_frame(std::optional<CursorPos> cursor, std::string& out) {
  Buffer& next = buffers_[current_];
  Buffer& prev = buffers_[1 - current_];
  const std::size_t start = out.size();
  if (!valid_ || !(prev.area() == next.area())) {
    out.append("\x1b[0m\x1b[2J", 8);
    prev.resize(next.area());  // the cleared screen: blank default cells
    valid_ = true;
    cursor_at_.reset();
  }
  encode_diff(prev, next, out);
  const bool drew = out.size() != start;
  if (cursor) {
    if (drew || cursor_at_ != cursor) move_to(out, cursor->first, cursor->second);
    if (!cursor_shown_) out.append("\x1b[?25h", 6);
    cursor_shown_ = true;
  } else if (cursor_shown_) {
    out.append("\x1b[?25l", 6);
    cursor_shown_ = false;
  }
  cursor_at_ = cursor;
  current_ = 1 - current_;
}

}  // namespace vorn_term
