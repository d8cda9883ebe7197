/*
 * Builds the interface's Theme. A flavour selects one of four fixed tables of 21 colours, which
 * fill the palette roles in field order. The remaining roles are then derived from those colours,
 * some of them darkened copies of green. When colour is switched off, a separate theme of basic
 * greys, white and Color::reset() is used instead. for_env only decides, from the NO_COLOR
 * variable, which of the two paths build takes. status and roles read the finished fields without
 * changing them.
 */
#include "tui/theme.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace vorn::tui {
namespace {

using vorn_config::ThemeFlavor;
namespace basic = vorn_term::basic;

// The 21 palette colours used, in the order of the first 21 roles, as 0xRRGGBB.
using Palette = std::array<std::uint32_t, 21>;

// Catppuccin: base, surface0, surface1, surface2, mantle, crust, text, subtext0,
// subtext1, overlay0, overlay1, overlay2, sapphire, blue, yellow, green, red,
// mauve, peach, teal, lavender.
constexpr Palette kMocha{0x1e1e2e, 0x313244, 0x45475a, 0x585b70, 0x181825, 0x11111b, 0xcdd6f4,
                         0xa6adc8, 0xbac2de, 0x6c7086, 0x7f849c, 0x9399b2, 0x74c7ec, 0x89b4fa,
                         0xf9e2af, 0xa6e3a1, 0xf38ba8, 0xcba6f7, 0xfab387, 0x94e2d5, 0xb4befe};
constexpr Palette kLatte{0xeff1f5, 0xccd0da, 0xbcc0cc, 0xacb0be, 0xe6e9ef, 0xdce0e8, 0x4c4f69,
                         0x6c6f85, 0x5c5f77, 0x9ca0b0, 0x8c8fa1, 0x7c7f93, 0x209fb5, 0x1e66f5,
                         0xdf8e1d, 0x40a02b, 0xd20f39, 0x8839ef, 0xfe640b, 0x179299, 0x7287fd};
constexpr Palette kMacchiato{0x24273a, 0x363a4f, 0x494d64, 0x5b6078, 0x1e2030, 0x181926, 0xcad3f5,
                             0xa5adcb, 0xb8c0e0, 0x6e738d, 0x8087a2, 0x939ab7, 0x7dc4e4, 0x8aadf4,
                             0xeed49f, 0xa6da95, 0xed8796, 0xc6a0f6, 0xf5a97f, 0x8bd5ca, 0xb7bdf8};
constexpr Palette kFrappe{0x303446, 0x414559, 0x51576d, 0x626880, 0x292c3c, 0x232634, 0xc6d0f5,
                          0xa5adce, 0xb5bfe2, 0x737994, 0x838ba7, 0x949cbb, 0x85c1dc, 0x8caaee,
                          0xe5c890, 0xa6d189, 0xe78284, 0xca9ee6, 0xef9f76, 0x81c8be, 0xbabbf1};

const Palette& palette(ThemeFlavor f) {
  switch (f) {
    case ThemeFlavor::Mocha: return kMocha;
    case ThemeFlavor::Latte: return kLatte;
    case ThemeFlavor::Macchiato: return kMacchiato;
    case ThemeFlavor::Frappe: return kFrappe;
  }
  // Reached only for a flavour value outside the four named ones, which then falls back to the
  // first table.
  return kMocha;
}

// Each channel times k as a 32-bit float, clamped to 0..255, truncated.
Color scaled(const Color& c, float k) {
  // The clamp keeps factors above 1 from wrapping: 200 * 1.5 gives 255, not 44. Truncation turns
  // 255 * 0.5 = 127.5 into 127.
  auto ch = [k](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * k, 0.0f, 255.0f));
  };
  return Color::rgb(ch(c.r), ch(c.g), ch(c.b));
}

// A theme whose first 21 roles are `c`, in their order; the rest left to the caller.
Theme with_palette_roles(const std::array<Color, 21>& c) {
  // The order here must match both the palette tables and roles(); shifting one index would give
  // every later role its neighbour's colour.
  Theme t;
  t.base = c[0]; t.surface0 = c[1]; t.surface1 = c[2]; t.surface2 = c[3]; t.mantle = c[4]; t.crust = c[5];
  t.text = c[6]; t.subtext0 = c[7]; t.subtext1 = c[8]; t.overlay0 = c[9]; t.overlay1 = c[10]; t.overlay2 = c[11];
  t.sapphire = c[12]; t.blue = c[13]; t.yellow = c[14]; t.green = c[15]; t.red = c[16]; t.mauve = c[17];
  t.peach = c[18]; t.teal = c[19]; t.lavender = c[20];
  return t;
}

std::array<Color, 21> colours(const Palette& p) {
  std::array<Color, 21> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Each uint8_t cast keeps the low byte after the shift, so 0x123456 yields red 0x12, green
    // 0x34 and blue 0x56.
    out[i] = Color::rgb(static_cast<std::uint8_t>(p[i] >> 16), static_cast<std::uint8_t>(p[i] >> 8),
                        static_cast<std::uint8_t>(p[i]));
  }
  return out;
}

Theme no_color_theme() {
  const Color def = Color::reset(), grey = basic::gray, dark = basic::dark_gray, white = basic::white;
  // The grey and white pattern keeps borders, dim text and highlights apart without hues.
  Theme t = with_palette_roles({def, def, def, dark, def, def, def, grey, grey, dark, dark, grey,  // base .. overlay2
                                white, white, white, white, white, white, white, white, white});  // sapphire .. lavender
  // All three statuses share white here, so in this theme they can be told apart only by their
  // text.
  t.status_pending = white; t.status_success = white; t.status_failure = white;
  t.json_key = white; t.json_string = grey; t.json_boolean = white; t.json_number = white; t.json_null = dark;
  t.json_punctuation = grey;
  t.rain_trail = dark; t.rain_head = grey; t.logo_bright = white; t.logo_mid = white; t.logo_dim = grey;
  t.selection_bg = dark; t.selection_fg = white; t.border_focused = white; t.border_unfocused = dark;
  // palette_bg stays at reset while palette_selection_bg is white, so the selected row still
  // stands out.
  t.palette_bg = def; t.palette_selection_bg = white;
  return t;
}

}  // namespace

Theme Theme::build(ThemeFlavor flavor, bool no_color) {
  // The no-colour theme does not depend on the flavour at all.
  if (no_color) return no_color_theme();
  Theme t = with_palette_roles(colours(palette(flavor)));
  t.status_pending = t.yellow; t.status_success = t.green; t.status_failure = t.red;
  t.json_key = t.blue; t.json_string = t.green; t.json_boolean = t.yellow; t.json_number = t.mauve;
  t.json_null = t.overlay0; t.json_punctuation = t.overlay1;
  // The rain and logo shades are all scaled from the flavour's green, so each flavour gets its own
  // shades without extra table entries.
  t.rain_trail = scaled(t.green, 0.33f); t.rain_head = scaled(t.green, 0.5f); t.logo_bright = t.green;
  t.logo_mid = scaled(t.green, 0.75f); t.logo_dim = scaled(t.green, 0.6f);
  t.selection_bg = t.surface2; t.selection_fg = t.text; t.border_focused = t.lavender;
  t.border_unfocused = t.overlay0; t.palette_bg = t.surface0; t.palette_selection_bg = t.blue;
  return t;
}

// getenv is called on every use, so a change to NO_COLOR takes effect at the next rebuild; only
// whether the variable is set counts, not its value.
Theme Theme::for_env(ThemeFlavor flavor) { return build(flavor, std::getenv("NO_COLOR") != nullptr); }

const Color& Theme::status(std::size_t position) const {
  switch (position) {
    case 0: return status_pending;
    case 1: return status_success;
    // Every position from 2 upward maps to failure.
    default: return status_failure;
  }
}

std::array<Color, Theme::kRoleCount> Theme::roles() const {
  // The order is the same as the field declarations and as with_palette_roles for the first 21,
  // and it fills all kRoleCount entries.
  return {base, surface0, surface1, surface2, mantle, crust, text, subtext0, subtext1, overlay0, overlay1,
          overlay2, sapphire, blue, yellow, green, red, mauve, peach, teal, lavender, status_pending,
          status_success, status_failure, json_key, json_string, json_boolean, json_number, json_null,
          json_punctuation, rain_trail, rain_head, logo_bright, logo_mid, logo_dim, selection_bg, selection_fg,
          border_focused, border_unfocused, palette_bg, palette_selection_bg};
}

}  // namespace vorn::tui
