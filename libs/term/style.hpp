// Colours and text attributes of one terminal cell, and styles that patch them.
#pragma once

#include <cstdint>
#include <optional>

namespace vorn_term {

// A cell colour: the terminal's own default, one of the 16 basic colours
// (0-7 normal, 8-15 bright), or 24-bit RGB.
struct Color {
  enum class Kind : std::uint8_t { Reset, Basic, Rgb };
  Kind kind = Kind::Reset;
  std::uint8_t r = 0;  // Basic: the colour index
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  static constexpr Color reset() { return {}; }
  static constexpr Color basic(std::uint8_t index) { return {Kind::Basic, index, 0, 0}; }
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, r, g, b}; }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// The basic colours by name (ANSI order).
namespace basic {
inline constexpr Color black = Color::basic(0);
inline constexpr Color red = Color::basic(1);
inline constexpr Color green = Color::basic(2);
inline constexpr Color yellow = Color::basic(3);
inline constexpr Color blue = Color::basic(4);
inline constexpr Color magenta = Color::basic(5);
inline constexpr Color cyan = Color::basic(6);
inline constexpr Color gray = Color::basic(7);        // "white", SGR 37
inline constexpr Color dark_gray = Color::basic(8);   // bright black, SGR 90
inline constexpr Color light_red = Color::basic(9);
inline constexpr Color light_green = Color::basic(10);
inline constexpr Color light_yellow = Color::basic(11);
inline constexpr Color light_blue = Color::basic(12);
inline constexpr Color light_magenta = Color::basic(13);
inline constexpr Color light_cyan = Color::basic(14);
inline constexpr Color white = Color::basic(15);      // bright white, SGR 97
}  // namespace basic

// Attribute bits of a cell.
enum Modifier : std::uint8_t {
  kNoModifier = 0,
  kBold = 1,
  kDim = 2,
  kReversed = 4,
  kUnderlined = 8,
};

// What a style changes: unset colours keep what the cell has; modifiers are
// added, then removed.
struct Style {
  std::optional<Color> fg;
  std::optional<Color> bg;
  std::uint8_t add_modifier = 0;
  std::uint8_t sub_modifier = 0;

  Style& foreground(Color c) { fg = c; return *this; }
  Style& background(Color c) { bg = c; return *this; }
  Style& add(std::uint8_t m) { add_modifier = static_cast<std::uint8_t>((add_modifier | m)); sub_modifier &= static_cast<std::uint8_t>(~m); return *this; }
  Style& remove(std::uint8_t m) { sub_modifier = static_cast<std::uint8_t>((sub_modifier | m)); add_modifier &= static_cast<std::uint8_t>(~m); return *this; }

  // `other` laid over this style: its set colours win, its modifiers apply last.
  Style patch(const Style& other) const {
    Style s = *this;
    if (other.fg) s.fg = other.fg;
    if (other.bg) s.bg = other.bg;
    s.add_modifier = static_cast<std::uint8_t>((s.add_modifier & ~other.sub_modifier) | other.add_modifier);
    s.sub_modifier = static_cast<std::uint8_t>((s.sub_modifier & ~other.add_modifier) | other.sub_modifier);
    return s;
  }

  friend bool operator==(const Style&, const Style&) = default;
};

inline Style fg(Color c) { return Style{}.foreground(c); }
inline Style fg_bg(Color f, Color b) { return Style{}.foreground(f).background(b); }
inline Style bg(Color c) { return Style{}.background(c); }

}  // namespace vorn_term
