// The terminal interface's colour roles. Every view names its colours by role
// (`text` on `base`, ...), never by value. `App` holds one Theme and rebuilds it
// with `Theme::for_env` whenever the flavour setting changes.
#pragma once

#include <array>
#include <cstddef>

#include "config/settings.hpp"
#include "term/style.hpp"

namespace vorn::tui {

using vorn_term::Color;

struct Theme {
  Color base, surface0, surface1, surface2, mantle, crust;
  Color text, subtext0, subtext1, overlay0, overlay1, overlay2;
  Color sapphire, blue, yellow, green, red, mauve, peach, teal, lavender;
  // Consecutive: a status picks status_pending + its position (see `status`).
  Color status_pending, status_success, status_failure;
  Color json_key, json_string, json_boolean, json_number, json_null, json_punctuation;
  Color rain_trail, rain_head, logo_bright, logo_mid, logo_dim;
  Color selection_bg, selection_fg, border_focused, border_unfocused, palette_bg, palette_selection_bg;

  static constexpr std::size_t kRoleCount = 41;

  // The flavour's Catppuccin colours, or the plain basic colours when the
  // environment variable NO_COLOR is present with any value (empty included).
  // Reads NO_COLOR on every call.
  static Theme for_env(vorn_config::ThemeFlavor flavor);
  // The same without looking at the environment.
  static Theme build(vorn_config::ThemeFlavor flavor, bool no_color);

  // 0 pending, 1 success, 2 failure (anything above: failure).
  const Color& status(std::size_t position) const;
  // Every role in field order.
  std::array<Color, kRoleCount> roles() const;

  friend bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace vorn::tui
