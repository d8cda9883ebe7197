// How text becomes cells. Every text that reaches the screen goes through here,
// so untrusted text stays inert: C0 controls (ESC, BEL, ...), DEL, C1 controls,
// invalid UTF-8 and the bidi controls (U+200E/F, U+202A-E, U+2066-9) become
// U+FFFD; a combining mark joins the cell before it (at most 4 per cell, further
// ones are dropped); other zero-width characters and marks with nothing to join
// are dropped. Widths are utf8proc's: 1 or 2 cells per glyph.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn_term {

inline constexpr int kMaxCombiningMarks = 4;

// The UTF-8 bytes of one cell: a base character and its combining marks.
struct Symbol {
  static constexpr std::size_t kCapacity = 4 * (1 + kMaxCombiningMarks);
  std::uint8_t len = 1;
  char bytes[kCapacity] = {' '};

  static Symbol blank() { return Symbol{}; }
  static Symbol of(std::string_view s) {
    Symbol sym;
    sym.len = static_cast<std::uint8_t>(s.size() < kCapacity ? s.size() : kCapacity);
    std::memcpy(sym.bytes, s.data(), sym.len);
    return sym;
  }
  std::string_view view() const { return {bytes, len}; }
  friend bool operator==(const Symbol& a, const Symbol& b) {
    return a.len == b.len && std::memcmp(a.bytes, b.bytes, a.len) == 0;
  }
};

struct Glyph {
  Symbol symbol;
  std::uint8_t width = 1;  // 1 or 2
  bool blank() const { return symbol.len == 1 && symbol.bytes[0] == ' '; }
};

// Calls `fn(const Glyph&)` for each glyph of `text`, marks already joined.
class GlyphReader {
 public:
  explicit GlyphReader(std::string_view text) : text_(text) {}
  // The next glyph; false at the end.
  bool next(Glyph& out);

 private:
  char32_t next_code_point();
  std::string_view text_;
  std::size_t pos_ = 0;
  bool have_pending_ = false;
  char32_t pending_ = 0;
};

template <class Fn>
void for_each_glyph(std::string_view text, Fn&& fn) {
  GlyphReader r(text);
  Glyph g;
  while (r.next(g)) fn(static_cast<const Glyph&>(g));
}

// Display width of `text` in cells, after the replacements above.
std::size_t text_width(std::string_view text);

// `text` as its glyphs, unchanged when it takes at most `width` cells; else its
// leading glyphs that fit in `width` - 1 cells and "…" (nothing when `width` is 0).
std::string fit_width(std::string_view text, std::size_t width);

// Whether a code point is replaced by U+FFFD before it reaches a cell.
bool is_replaced_code_point(char32_t c);

}  // namespace vorn_term
