// Styled text: a Span is one run of text with one style, a Line a row of spans,
// a Text a list of lines. Content is raw UTF-8; it is made inert when written
// into a Buffer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/style.hpp"

namespace vorn_term {

enum class Alignment : std::uint8_t { Left, Center, Right };

struct Span {
  std::string content;
  Style style;

  Span() = default;
  Span(std::string text, Style s = {}) : content(std::move(text)), style(s) {}  // NOLINT: implicit from text
  Span(const char* text, Style s = {}) : content(text), style(s) {}           // NOLINT
  std::size_t width() const;
};

struct Line {
  std::vector<Span> spans;
  Style style;                           // patched under every span
  std::optional<Alignment> alignment;    // overrides the paragraph's

  Line() = default;
  Line(std::vector<Span> s, Style st = {}) : spans(std::move(s)), style(st) {}  // NOLINT
  Line(std::string text, Style st = {}) : spans{Span(std::move(text))}, style(st) {}  // NOLINT
  Line(const char* text, Style st = {}) : spans{Span(text)}, style(st) {}  // NOLINT
  Line(Span s) : spans{std::move(s)} {}  // NOLINT

  Line& aligned(Alignment a) { alignment = a; return *this; }
  std::size_t width() const;
  // The concatenated content (for tests).
  std::string plain() const;
};

struct Text {
  std::vector<Line> lines;
  Style style;
  std::optional<Alignment> alignment;

  Text() = default;
  Text(std::vector<Line> l, Style st = {}) : lines(std::move(l)), style(st) {}  // NOLINT
  Text(Line l) : lines{std::move(l)} {}  // NOLINT
  // Splits at line feeds; a carriage return before a line feed is dropped.
  static Text raw(std::string_view text, Style st = {});
  std::size_t width() const;
  std::size_t height() const { return lines.size(); }
};

// Column offset of content `content_width` wide in `area_width` cells:
// left 0, centre (W - w) / 2 rounded down, right W - w; 0 when it does not fit.
std::size_t alignment_offset(Alignment a, std::size_t area_width, std::size_t content_width);

}  // namespace vorn_term
