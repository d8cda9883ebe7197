/*
 * Measures styled text in display columns, with a Line summing its spans and a Text taking its
 * widest line. It also splits raw strings into lines and places content by alignment.
 */
#include "term/text.hpp"

#include "term/glyphs.hpp"

namespace vorn_term {

std::size_t Span::width() const { return text_width(content); }

std::size_t Line::width() const {
  std::size_t w = 0;
  for (const auto& s : spans) w += s.width();
  return w;
}

std::string Line::plain() const {
  std::string out;
  for (const auto& s : spans) out += s.content;
  return out;
}

std::size_t Text::width() const {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.width());
  return w;
}

Text Text::raw(std::string_view text, Style st) {
  Text t;
  t.style = st;
  std::size_t start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    // Each line feed closes a part. For example, "a\r\nb\n" gives "a", "b" and a final empty line,
    // and "" gives one empty line.
    std::string_view part = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    t.lines.emplace_back(std::string(part));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return t;
}

std::size_t alignment_offset(Alignment a, std::size_t area_width, std::size_t content_width) {
  // For example, centring 3 columns in 10 gives (10 - 3) / 2 = 3.
  if (content_width >= area_width) return 0;
  switch (a) {
    case Alignment::Left:
      return 0;
    case Alignment::Center:
      return (area_width - content_width) / 2;
    case Alignment::Right:
      return area_width - content_width;
  }
  return 0;
}

}  // namespace vorn_term
