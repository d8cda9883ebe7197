// The receive address as a QR code, drawn here so that no outside service learns
// which address this browser shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn_web {

// An SVG document of `size` pixels square: dark modules in `dark`, the rest and a
// four-module quiet zone in `light` (colours as "#rrggbb"). None when the text
// cannot be encoded (too long).
std::optional<std::string> qr_svg(std::string_view text, int size, std::string_view dark, std::string_view light);

}  // namespace vorn_web
