/*
 * Turns UTF-8 text into Glyphs, each one cell-sized or two. next_code_point decodes one code point
 * with utf8proc and replaces an invalid byte or a listed control with U+FFFD. next() takes a base
 * of positive width and joins the combining marks that follow it. It reads ahead by one code point
 * and keeps that code point in pending_ for the following call. text_width and fit_width are both
 * built on GlyphReader, so they count exactly what the buffer writers place.
 */
#include "term/glyphs.hpp"

#include <utf8proc.h>

namespace vorn_term {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(Symbol& s, char32_t c) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  // Anything that would not fit in the 20 bytes (a base and four marks of up to 4 bytes each) is
  // left out whole, never cut partway.
  if (n <= 0 || s.len + static_cast<std::size_t>(n) > Symbol::kCapacity) return;
  for (utf8proc_ssize_t i = 0; i < n; ++i) s.bytes[s.len++] = static_cast<char>(buf[i]);
}

bool is_combining_mark(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_replaced_code_point(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

char32_t GlyphReader::next_code_point() {
  utf8proc_int32_t cp = 0;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text_.data() + pos_);
  // utf8proc_iterate returns the byte count consumed, or a value of 0 or less when the bytes are
  // invalid.
  const auto n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(text_.size() - pos_), &cp);
  if (n <= 0) {
    ++pos_;  // one invalid byte, one replacement character
    return kReplacement;
  }
  pos_ += static_cast<std::size_t>(n);
  const auto c = static_cast<char32_t>(cp);
  return is_replaced_code_point(c) ? kReplacement : c;
}

bool GlyphReader::next(Glyph& out) {
  for (;;) {
    char32_t base;
    if (have_pending_) {
      base = pending_;
      have_pending_ = false;
    } else {
      if (pos_ >= text_.size()) return false;
      base = next_code_point();
    }
    const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(base));
    // A zero-width code point here has no glyph before it to join, so it is skipped and reading
    // goes on.
    if (w <= 0) continue;  // a zero-width character with no cell to join
    out.symbol = Symbol{0, {}};  // all bytes zero: cells compare bytewise
    append_utf8(out.symbol, base);
    out.width = static_cast<std::uint8_t>(w >= 2 ? 2 : 1);
    int marks = 0;
    // A code point of positive width ends this glyph and waits in pending_. Zero-width code points
    // that are not marks, and any marks past the fourth, are consumed and dropped.
    while (pos_ < text_.size()) {
      const char32_t c = next_code_point();
      if (utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) > 0) {
        pending_ = c;
        have_pending_ = true;
        break;
      }
      if (is_combining_mark(c) && marks < kMaxCombiningMarks) {
        append_utf8(out.symbol, c);
        ++marks;
      }
    }
    return true;
  }
}

std::size_t text_width(std::string_view text) {
  std::size_t w = 0;
  for_each_glyph(text, [&](const Glyph& g) { w += g.width; });
  return w;
}

std::string fit_width(std::string_view text, std::size_t width) {
  if (text_width(text) <= width) return std::string(text);
  std::string out;
  if (width == 0) return out;
  std::size_t used = 0;
  GlyphReader r(text);
  Glyph g;
  // One column is kept for the "…" of width 1: "abcdef" with width 4 gives "abc…".
  while (r.next(g) && used + g.width <= width - 1) {
    out.append(g.symbol.view());
    used += g.width;
  }
  return out + "…";
}

}  // namespace vorn_term
