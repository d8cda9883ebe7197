/*
 * Encodes buffer differences as terminal bytes and runs the double-buffered Screen. encode_diff
 * walks the next frame row by row, skips rows and cells equal to the previous frame, and for each
 * changed cell emits a cursor move only when needed, an SGR change from a tracked Pen, then the
 * symbol's bytes. Screen alternates two buffers: begin_frame hands out the current one, and
 * end_frame diffs it against the other, clearing first when the screen is unknown or resized, then
 * handles the cursor and swaps.
 */
#include "term/renderer.hpp"

#include <cstring>

namespace vorn_term {
namespace {

// Writers into a small stack buffer: one append per cell keeps encoding cheap.
char* put_uint(char* p, unsigned v) {
  // Ten digits cover a 32-bit unsigned. Digits come out least significant first and are reversed;
  // e.g. 407 becomes "704" in tmp and "407" in the output. The do-while still writes "0" for 0.
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

char* put_text(char* p, const char* s, std::size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}

char* move_to(char* p, unsigned x, unsigned y) {
  p = put_text(p, "\x1b[", 2);
  // CUP takes a 1-based row;column, so x 0, y 4 becomes ESC[5;1H.
  p = put_uint(p, y + 1);
  *p++ = ';';
  p = put_uint(p, x + 1);
  *p++ = 'H';
  return p;
}

struct Pen {
  Color fg, bg;
  std::uint8_t modifiers = 0;
};

char* color_params(char* p, const Color& c, bool background) {
  switch (c.kind) {
    case Color::Kind::Reset:
      return put_text(p, background ? "49" : "39", 2);
    case Color::Kind::Basic: {
      // Example: index 9 as a foreground gives 90 + 1 = 91, and index 2 as a background gives 42.
      const unsigned i = c.r & 0x0F;
      return put_uint(p, i < 8 ? (background ? 40 : 30) + i : (background ? 100 : 90) + (i - 8));
    }
    case Color::Kind::Rgb:
      p = put_text(p, background ? "48;2;" : "38;2;", 5);
      p = put_uint(p, c.r);
      *p++ = ';';
      p = put_uint(p, c.g);
      *p++ = ';';
      return put_uint(p, c.b);
  }
  return p;
}

// SGR for going from `pen` to the cell's attributes; updates `pen`.
char* change_pen(char* p, Pen& pen, const Cell& cell) {
  // A single attribute cannot be switched off here, so dropping any modifier forces a full reset
  // ("0"). The pen then starts from default, and the needed modifiers and the non-default colours
  // are sent again; e.g. a bold+underlined pen moving to a bold cell writes "0;1".
  const bool mods_dropped = (pen.modifiers & ~cell.modifiers) != 0;
  // Nothing differs, so no bytes are written at all.
  if (!mods_dropped && pen.modifiers == cell.modifiers && pen.fg == cell.fg && pen.bg == cell.bg) return p;
  p = put_text(p, "\x1b[", 2);
  bool first = true;
  auto sep = [&] {
    if (!first) *p++ = ';';
    first = false;
  };
  if (mods_dropped) {
    sep();
    *p++ = '0';
    pen = Pen{};
  }
  const std::uint8_t added = static_cast<std::uint8_t>(cell.modifiers & ~pen.modifiers);
  if (added & kBold) { sep(); *p++ = '1'; }
  if (added & kDim) { sep(); *p++ = '2'; }
  if (added & kUnderlined) { sep(); *p++ = '4'; }
  if (added & kReversed) { sep(); *p++ = '7'; }
  if (!(pen.fg == cell.fg)) { sep(); p = color_params(p, cell.fg, false); }
  if (!(pen.bg == cell.bg)) { sep(); p = color_params(p, cell.bg, true); }
  *p++ = 'm';
  pen.fg = cell.fg;
  pen.bg = cell.bg;
  pen.modifiers = cell.modifiers;
  return p;
}

bool same_cells(const Cell* a, const Cell* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(Cell)) == 0; }

}  // namespace

void encode_diff(const Buffer& prev, const Buffer& next, std::string& out) {
  const Rect area = next.area();
  const Cell* pc = prev.cells().data();
  const Cell* nc = next.cells().data();
  // With different areas nothing is compared, and every cell is written.
  const bool comparable = prev.area() == area;
  const std::size_t w = area.width;
  Pen pen;
  bool wrote = false;
  long cx = -1, cy = -1;  // where the terminal's cursor is, -1: unknown
  // Longest cell: a move, a full SGR and a symbol.
  char buf[128];
  for (unsigned y = 0; y < area.height; ++y) {
    const Cell* prow = pc + y * w;
    const Cell* nrow = nc + y * w;
    // One comparison skips a whole unchanged row.
    if (comparable && same_cells(prow, nrow, w)) continue;
    for (unsigned x = 0; x < w; ++x) {
      const Cell& c = nrow[x];
      // The covered half of a wide glyph is filled by the terminal when the glyph itself is
      // written.
      if (c.continuation()) continue;
      if (comparable && same_cells(&c, prow + x, 1)) continue;
      char* p = buf;
      // The first write resets SGR so the default Pen matches the terminal.
      if (!wrote) {
        p = put_text(p, "\x1b[0m", 4);  // start from a known pen
        wrote = true;
      }
      // Adjacent changed cells need no move; e.g. writing cells 3 then 4 moves only once.
      if (cx != static_cast<long>(x) || cy != static_cast<long>(y)) p = move_to(p, area.x + x, area.y + y);
      p = change_pen(p, pen, c);
      p = put_text(p, c.symbol.bytes, c.symbol.len);
      out.append(buf, static_cast<std::size_t>(p - buf));
      cx = static_cast<long>(x + c.width);
      cy = static_cast<long>(y);
      // At the right edge the terminal defers its wrap, so the position is treated as unknown.
      if (cx >= static_cast<long>(w)) cx = -1;  // pending wrap: the next write needs a move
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
  // This runs on the first frame, after invalidate, or on a size change. prev is made blank to
  // match the cleared screen, so the diff writes only the cells that differ from blank, and the
  // cursor position is forgotten.
  if (!valid_ || !(prev.area() == next.area())) {
    out.append("\x1b[0m\x1b[2J", 8);
    prev.resize(next.area());  // the cleared screen: blank default cells
    valid_ = true;
    cursor_at_.reset();
  }
  encode_diff(prev, next, out);
  const bool drew = out.size() != start;
  if (cursor) {
    // Drawing has moved the terminal's cursor, so it is placed again; otherwise it moves only when
    // the position changed.
    if (drew || cursor_at_ != cursor) {
      // Two 5-digit numbers plus 4 fixed bytes take at most 14 bytes.
      char buf[24];
      out.append(buf, static_cast<std::size_t>(move_to(buf, cursor->first, cursor->second) - buf));
    }
    if (!cursor_shown_) out.append("\x1b[?25h", 6);
    cursor_shown_ = true;
  } else if (cursor_shown_) {
    out.append("\x1b[?25l", 6);
    cursor_shown_ = false;
  }
  cursor_at_ = cursor;
  // The frame just drawn becomes the previous frame for the next diff.
  current_ = 1 - current_;
}

}  // namespace vorn_term
