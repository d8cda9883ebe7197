#include "tui/theme.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vorn::tui {
namespace {

using vorn_config::ThemeFlavor;
namespace basic = vorn_term::basic;

// The 21 palette colours used, in the order of the first 21 roles.
struct Palette {
  std::array<Color, 21> c;
};

constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color::rgb(r, g, b); }

// Catppuccin: base, surface0, surface1, surface2, mantle, crust, text, subtext0,
// subtext1, overlay0, overlay1, overlay2, sapphire, blue, yellow, green, red,
// mauve, peach, teal, lavender.
constexpr Palette kMocha{{rgb(30, 30, 46), rgb(49, 50, 68), rgb(69, 71, 90), rgb(88, 91, 112), rgb(24, 24, 37),
                          rgb(17, 17, 27), rgb(205, 214, 244), rgb(166, 173, 200), rgb(186, 194, 222), rgb(108, 112, 134),
                          rgb(127, 132, 156), rgb(147, 153, 178), rgb(116, 199, 236), rgb(137, 180, 250), rgb(249, 226, 175),
                          rgb(166, 227, 161), rgb(243, 139, 168), rgb(203, 166, 247), rgb(250, 179, 135), rgb(148, 226, 213),
                          rgb(180, 190, 254)}};
constexpr Palette kLatte{{rgb(239, 241, 245), rgb(204, 208, 218), rgb(188, 192, 204), rgb(172, 176, 190), rgb(230, 233, 239),
                          rgb(220, 224, 232), rgb(76, 79, 105), rgb(108, 111, 133), rgb(92, 95, 119), rgb(156, 160, 176),
                          rgb(140, 143, 161), rgb(124, 127, 147), rgb(32, 159, 181), rgb(30, 102, 245), rgb(223, 142, 29),
                          rgb(64, 160, 43), rgb(210, 15, 57), rgb(136, 57, 239), rgb(254, 100, 11), rgb(23, 146, 153),
                          rgb(114, 135, 253)}};
constexpr Palette kMacchiato{{rgb(36, 39, 58), rgb(54, 58, 79), rgb(73, 77, 100), rgb(91, 96, 120), rgb(30, 32, 48),
                              rgb(24, 25, 38), rgb(202, 211, 245), rgb(165, 173, 203), rgb(184, 192, 224), rgb(110, 115, 141),
                              rgb(128, 135, 162), rgb(147, 154, 183), rgb(125, 196, 228), rgb(138, 173, 244), rgb(238, 212, 159),
                              rgb(166, 218, 149), rgb(237, 135, 150), rgb(198, 160, 246), rgb(245, 169, 127), rgb(139, 213, 202),
                              rgb(183, 189, 248)}};
constexpr Palette kFrappe{{rgb(48, 52, 70), rgb(65, 69, 89), rgb(81, 87, 109), rgb(98, 104, 128), rgb(41, 44, 60),
                           rgb(35, 38, 52), rgb(198, 208, 245), rgb(165, 173, 206), rgb(181, 191, 226), rgb(115, 121, 148),
                           rgb(131, 139, 167), rgb(148, 156, 187), rgb(133, 193, 220), rgb(140, 170, 238), rgb(229, 200, 144),
                           rgb(166, 209, 137), rgb(231, 130, 132), rgb(202, 158, 230), rgb(239, 159, 118), rgb(129, 200, 190),
                           rgb(186, 187, 241)}};

const Palette& palette(ThemeFlavor f) {
  switch (f) {
    case ThemeFlavor::Mocha: return kMocha;
    case ThemeFlavor::Latte: return kLatte;
    case ThemeFlavor::Macchiato: return kMacchiato;
    case ThemeFlavor::Frappe: return kFrappe;
  }
  return kMocha;
}

// Each channel times k as a 32-bit float, clamped to 0..255, truncated.
Color scaled(const Color& c, float k) {
  auto ch = [k](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * k, 0.0f, 255.0f));
  };
  return Color::rgb(ch(c.r), ch(c.g), ch(c.b));
}

Theme no_color_theme() {
  const Color def = Color::reset(), grey = basic::gray, dark = basic::dark_gray, white = basic::white;
  Theme t;
  t.base = def; t.surface0 = def; t.surface1 = def; t.surface2 = dark; t.mantle = def; t.crust = def;
  t.text = def; t.subtext0 = grey; t.subtext1 = grey; t.overlay0 = dark; t.overlay1 = dark; t.overlay2 = grey;
  t.sapphire = white; t.blue = white; t.yellow = white; t.green = white; t.red = white; t.mauve = white;
  t.peach = white; t.teal = white; t.lavender = white;
  t.status_pending = white; t.status_success = white; t.status_failure = white;
  t.json_key = white; t.json_string = grey; t.json_boolean = white; t.json_number = white; t.json_null = dark;
  t.json_punctuation = grey;
  t.rain_trail = dark; t.rain_head = grey; t.logo_bright = white; t.logo_mid = white; t.logo_dim = grey;
  t.selection_bg = dark; t.selection_fg = white; t.border_focused = white; t.border_unfocused = dark;
  t.palette_bg = def; t.palette_selection_bg = white;
  return t;
}

}  // namespace

Theme Theme::build(ThemeFlavor flavor, bool no_color) {
  if (no_color) return no_color_theme();
  const auto& p = palette(flavor).c;
  Theme t;
  t.base = p[0]; t.surface0 = p[1]; t.surface1 = p[2]; t.surface2 = p[3]; t.mantle = p[4]; t.crust = p[5];
  t.text = p[6]; t.subtext0 = p[7]; t.subtext1 = p[8]; t.overlay0 = p[9]; t.overlay1 = p[10]; t.overlay2 = p[11];
  t.sapphire = p[12]; t.blue = p[13]; t.yellow = p[14]; t.green = p[15]; t.red = p[16]; t.mauve = p[17];
  t.peach = p[18]; t.teal = p[19]; t.lavender = p[20];
  t.status_pending = t.yellow; t.status_success = t.green; t.status_failure = t.red;
  t.json_key = t.blue; t.json_string = t.green; t.json_boolean = t.yellow; t.json_number = t.mauve;
  t.json_null = t.overlay0; t.json_punctuation = t.overlay1;
  t.rain_trail = scaled(t.green, 0.33f); t.rain_head = scaled(t.green, 0.5f); t.logo_bright = t.green;
  t.logo_mid = scaled(t.green, 0.75f); t.logo_dim = scaled(t.green, 0.6f);
  t.selection_bg = t.surface2; t.selection_fg = t.text; t.border_focused = t.lavender;
  t.border_unfocused = t.overlay0; t.palette_bg = t.surface0; t.palette_selection_bg = t.blue;
  return t;
}

Theme Theme::for_env(ThemeFlavor flavor) { return build(flavor, std::getenv("NO_COLOR") != nullptr); }

const Color& Theme::status(std::size_t position) const {
  switch (position) {
    case 0: return status_pending;
    case 1: return status_success;
    default: return status_failure;
  }
}

std::array<Color, Theme::kRoleCount> Theme::roles() const {
  return {base, surface0, surface1, surface2, mantle, crust, text, subtext0, subtext1, overlay0, overlay1,
          overlay2, sapphire, blue, yellow, green, red, mauve, peach, teal, lavender, status_pending,
          status_success, status_failure, json_key, json_string, json_boolean, json_number, json_null,
          json_punctuation, rain_trail, rain_head, logo_bright, logo_mid, logo_dim, selection_bg, selection_fg,
          border_focused, border_unfocused, palette_bg, palette_selection_bg};
}

}  // namespace vorn::tui
