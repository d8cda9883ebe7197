/*
 * Holds a one-line value in SecretString storage with a cursor counted in characters, and draws it
 * on one Buffer row. Edits map the cursor to a byte offset through byte_of's walk over UTF-8 lead
 * bytes. Growth reallocates through a fresh SecretString, and removals zero the spare capacity.
 * visual_scroll yields the column offset that InputLine takes as `scroll`.
 */
#include "term/text_input.hpp"

#include <utf8proc.h>

namespace vorn_term {
namespace {

// Byte length of a UTF-8 sequence from its lead byte: 0xC3 gives 2 and 0xE2 gives 3. A
// continuation or invalid byte counts as 1, so every walk still advances.
std::size_t char_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

TextInput::TextInput(std::string_view text) {
  value_.reserve(text.size());
  value_.append(text);
  move_end();
}

// Walks `chars` characters from the start and stops at the value's size, so a cursor at the end
// maps to size(). In "héllo", byte_of(2) is 1 + 2 = 3.
std::size_t TextInput::byte_of(std::size_t chars) const {
  const auto v = value_.view();
  std::size_t b = 0;
  for (std::size_t i = 0; i < chars && b < v.size(); ++i) b += char_len(static_cast<unsigned char>(v[b]));
  return std::min(b, v.size());
}

void TextInput::insert(char32_t c) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  // A code point that utf8proc cannot encode inserts nothing and leaves the cursor where it was.
  if (n <= 0) return;
  auto& s = value_.storage();
  const std::size_t at = byte_of(cursor_);
  // Example: with capacity 15 and size 14, a 2-byte character makes 16 > 15, so the new block
  // reserves max(32, 30) = 32 bytes.
  if (s.size() + static_cast<std::size_t>(n) > s.capacity()) {
    // Grow through a copy we control, so the old block is wiped by its allocator.
    vorn_wallet::SecretString grown;
    grown.reserve(std::max<std::size_t>(32, 2 * s.capacity()));
    grown.append(value_.view());
    value_ = std::move(grown);
  }
  value_.storage().insert(at, reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  ++cursor_;
}

void TextInput::delete_before() {
  if (cursor_ == 0) return;
  const std::size_t from = byte_of(cursor_ - 1), to = byte_of(cursor_);
  auto& s = value_.storage();
  s.erase(from, to - from);
  // erase shifts the tail left and leaves old bytes past the new size, so they are zeroed up to
  // capacity.
  vorn_codec::wipe_bytes(s.data() + s.size(), s.capacity() - s.size());
  --cursor_;
}

void TextInput::delete_at() {
  const std::size_t from = byte_of(cursor_), to = byte_of(cursor_ + 1);
  // At the end of the value both offsets clamp to size(), so Delete there does nothing.
  if (from >= to) return;
  auto& s = value_.storage();
  s.erase(from, to - from);
  vorn_codec::wipe_bytes(s.data() + s.size(), s.capacity() - s.size());
}

void TextInput::move_left() {
  if (cursor_ > 0) --cursor_;
}

void TextInput::move_right() {
  if (byte_of(cursor_) < value_.size()) ++cursor_;
}

void TextInput::move_home() { cursor_ = 0; }

void TextInput::move_end() {
  std::size_t n = 0;
  for (std::size_t b = 0; b < value_.size(); b += char_len(static_cast<unsigned char>(value_.view()[b]))) ++n;
  cursor_ = n;
}

void TextInput::reset() {
  value_.wipe();
  cursor_ = 0;
}

bool TextInput::handle_key(const vorn_config::KeyEvent& key) {
  using vorn_config::KeyCode;
  switch (key.code) {
    case KeyCode::Char:
      // Characters with Ctrl or Alt go back unhandled, so the caller can treat them as commands.
      if (key.ctrl || key.alt) return false;
      insert(key.ch);
      return true;
    case KeyCode::Backspace:
      delete_before();
      return true;
    case KeyCode::Delete:
      delete_at();
      return true;
    case KeyCode::Left:
      move_left();
      return true;
    case KeyCode::Right:
      move_right();
      return true;
    case KeyCode::Home:
      move_home();
      return true;
    case KeyCode::End:
      move_end();
      return true;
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
      return false;
  }
  return false;
}

std::size_t TextInput::visual_cursor() const { return text_width(value_.view().substr(0, byte_of(cursor_))); }

std::size_t TextInput::visual_scroll(std::size_t width) const {
  const std::size_t cur = visual_cursor();
  if (width == 0 || cur < width) return 0;
  // Scrolls so that the cursor sits in the last column. With width 10 and the cursor at column 12,
  // need is 3; glyphs of width 2 and 2 scroll 4, one past need, rather than splitting a wide
  // glyph.
  const std::size_t need = cur - (width - 1);
  std::size_t scrolled = 0;
  GlyphReader r(value_.view());
  Glyph g;
  while (scrolled < need && r.next(g)) scrolled += g.width;
  return scrolled;
}

void InputLine::render(Rect area, Buffer& buf) const {
  area = area.intersection(buf.area());
  if (area.empty()) return;
  buf.set_style(Rect{area.x, area.y, area.width, 1}, style);
  if (masked) {
    const std::size_t n = input.value().size() > scroll ? input.value().size() - scroll : 0;
    Glyph star;
    star.symbol = Symbol::of("*");
    for (std::size_t i = 0; i < n && i < area.width; ++i) buf.put_glyph(static_cast<std::uint16_t>(area.x + i), area.y, star, style);
    return;
  }
  std::size_t skipped = 0;
  std::uint16_t x = area.x;
  GlyphReader r(input.value());
  Glyph g;
  while (r.next(g)) {
    if (skipped < scroll) {
      skipped += g.width;
      continue;
    }
    // A wide glyph that would cross the right edge is not split; the last column gets an empty
    // glyph instead. With the right edge at 20, x at 19 and width 2, 21 > 20, so column 19 is
    // blanked.
    if (x + g.width > area.right()) {
      if (x < area.right()) buf.put_glyph(x, area.y, Glyph{}, style);
      break;
    }
    buf.put_glyph(x, area.y, g, style);
    x = static_cast<std::uint16_t>(x + g.width);
  }
}

}  // namespace vorn_term
