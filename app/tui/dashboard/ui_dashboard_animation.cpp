// The animated logo area: the green rain, a slowly tumbling "V" shaded by
// depth, and the banner with the version and taglines in the last ten rows.
// Drawn from scratch every frame from the drops and the animation counter.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "config/text.hpp"
#include "tui/dashboard/banner.hpp"
#include "tui/dashboard/dashboard_tab.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

// The glyphs run from the farthest to the nearest in the shading. draw_letter picks an index from
// 0 to 12 that grows with 1/depth, so nearer cells take glyphs later in the string.
constexpr std::string_view kRamp = ".,-~:;=!*#$@V";

// One straight segment of the letter, from (x1, y1) to (x2, y2), in the letter's own space.
struct Stroke {
  double x1, y1, x2, y2;
};
// The capital V within x -0.8..0.8, y -1..1.
constexpr std::array<Stroke, 2> kLetter = {Stroke{-0.8, 1.0, 0.0, -1.0}, Stroke{0.0, -1.0, 0.8, 1.0}};

// Truncation toward zero that saturates at the 32-bit limits; not-a-number gives 0.
std::int64_t to_cell(double v) {
  // Clamping before the cast keeps the conversion defined for any double. For example, 3.7 gives
  // 3, -0.5 gives 0 and 1e12 gives 2147483647.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(v);
}

// The right and bottom edges are summed in 64 bits, so x + width cannot wrap at the 16-bit limit.
// A rect of width 0 contains nothing.
bool inside(const Rect& a, std::int64_t x, std::int64_t y) {
  return x >= a.x && y >= a.y && x < std::int64_t{a.x} + a.width && y < std::int64_t{a.y} + a.height;
}

// Every caller bounds x and y to the area first, so the narrowing casts to 16 bits keep the value.
void put(Buffer& buf, std::int64_t x, std::int64_t y, char32_t glyph, const Style& style) {
  buf.set_stringn(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), vorn_config::to_utf8(glyph), 1, style);
}

// Each drop draws its head at (x, y) in the head style. Its trail cells 1 to length-1 step away
// from the head in the trail style, and there are never more of them than there are glyphs. Cells
// are clipped one by one, so a drop that is partly off the area still shows its visible part.
void draw_drops(Buffer& buf, const std::vector<MatrixDrop>& drops, const Theme& t, const Rect& area) {
  const Style head = Style().foreground(t.rain_head).background(t.base);
  const Style trail = Style().foreground(t.rain_trail).background(t.base);
  for (const auto& d : drops) {
    // A drop of length 0 draws nothing, not even its head.
    if (d.length == 0) continue;
    const std::int64_t col = to_cell(d.x);
    const std::int64_t row = to_cell(d.y);
    if (inside(area, col, row)) put(buf, col, row, d.glyphs[0], head);
    for (std::size_t i = 1; i < d.length && i < d.glyphs.size(); ++i) {
      const auto k = static_cast<std::int64_t>(i);
      std::int64_t x = col;
      std::int64_t y = row;
      switch (d.direction) {
        // Direction 0 puts the trail above the head. A head at row 5 with length 3 fills rows 4
        // and 3.
        case 0: y -= k; break;
        case 1: y += k; break;
        case 2: x -= k; break;
        default: x += k; break;
      }
      if (inside(area, x, y)) put(buf, x, y, d.glyphs[i], trail);
    }
  }
}

// The V is sampled 31 times along each stroke and thickened by 5 x offsets and 7 z offsets. It is
// turned about the vertical axis by t and about the horizontal axis by 0.7t, then projected with
// the viewer 3 units away. A depth buffer keeps the nearest sample in each cell.
void draw_letter(Buffer& buf, const Theme& theme, std::uint64_t tick, const Rect& area) {
  const std::size_t w = area.width;
  // The bottom ten rows belong to the banner, so an area only ten rows tall gets no letter.
  const std::size_t h = area.height > 10 ? area.height - 10u : 0u;
  if (h == 0) return;
  std::vector<double> depth(w * h, 0.0);
  std::vector<char> glyph(w * h, 0);
  // The angle grows with the tick. Tick 100 gives t = 3 radians, and the second turn is 2.1
  // radians.
  const double t = static_cast<double>(tick) * 0.03;
  const double sin_a = std::sin(t), cos_a = std::cos(t);
  const double sin_b = std::sin(0.7 * t), cos_b = std::cos(0.7 * t);
  const double cx = static_cast<double>(w / 2);
  const double cy = static_cast<double>(h / 2);
  // For a width of 80 and a height of 20 this is min(40, 20) * 0.35 = 7, and it is never below 3.
  // Columns then use twice this scale.
  const double scale = std::max(static_cast<double>(std::min<std::size_t>(w / 2, h)) * 0.35, 3.0);
  for (const auto& s : kLetter) {
    for (int i = 0; i <= 30; ++i) {
      const double f = i / 30.0;
      const double px = s.x1 + (s.x2 - s.x1) * f;
      const double py = s.y1 + (s.y2 - s.y1) * f;
      for (int a = -2; a <= 2; ++a) {
        const double x = px + 0.08 * a;
        for (int b = -3; b <= 3; ++b) {
          const double z = 0.15 * b;
          // First the turn about the vertical axis mixes x and z. Then the turn about the
          // horizontal axis mixes y with the new z, and adding 3.0 puts the result in front of the
          // viewer.
          const double z1 = x * sin_a + z * cos_a;
          const double x1 = x * cos_a - z * sin_a;
          const double y1 = py * cos_b - z1 * sin_b;
          const double d = py * sin_b + z1 * cos_b + 3.0;
          // Skipping depths near zero keeps 1/d from blowing up.
          if (d <= 0.1) continue;
          const double ooz = 1.0 / d;
          const std::int64_t col = to_cell(cx + 2.0 * scale * x1 * ooz);
          const std::int64_t row = to_cell(cy - scale * y1 * ooz);
          if (col < 0 || row < 0 || col >= static_cast<std::int64_t>(w) || row >= static_cast<std::int64_t>(h)) continue;
          const std::size_t cell = static_cast<std::size_t>(row) * w + static_cast<std::size_t>(col);
          // A larger ooz is nearer, so a cell keeps the nearest sample that landed on it.
          if (ooz > depth[cell]) {
            depth[cell] = ooz;
            // At depth 3, ooz is about 0.333, so (0.333 - 0.2) * 8 = 1.07 and index 1 is used. At
            // depth 2, ooz is 0.5, which gives index 2.
            glyph[cell] = kRamp[static_cast<std::size_t>(std::clamp((ooz - 0.2) * 8.0, 0.0, 12.0))];
          }
        }
      }
    }
  }
  const Style style = Style().foreground(theme.logo_bright).background(theme.base);
  for (std::size_t row = 0; row < h; ++row) {
    for (std::size_t col = 0; col < w; ++col) {
      // A zero glyph means no sample landed, so the rain drawn earlier stays visible there.
      if (char g = glyph[row * w + col]) put(buf, area.x + static_cast<std::int64_t>(col), area.y + static_cast<std::int64_t>(row), static_cast<char32_t>(g), style);
    }
  }
}

// One caption row, centred by its character count; cells outside the area are not drawn.
void caption(Buffer& buf, const Rect& area, std::uint16_t y, std::string_view text, std::size_t chars, const Style& style) {
  // The left offset centres the text by its character count. Width 40 with 30 chars gives 5. Text
  // wider than the area starts at 0 and is cut to the area's width.
  const std::size_t left = (area.width > chars ? area.width - chars : 0) / 2;
  buf.set_stringn(static_cast<std::uint16_t>(area.x + left), y, text, area.width - left, style);
}

// Areas under 10 by 10 are left untouched. Otherwise the area is clipped to the buffer and cleared
// to blanks on the base colour. Then come the rain, the letter over it, and, when at least 12
// columns are available, the banner. The banner starts ten rows from the bottom, with the version,
// tagline and subtagline at offsets 6, 7 and 8.
void draw_animation(Frame& frame, const std::vector<MatrixDrop>& drops, const Theme& t, std::uint64_t tick, Rect area) {
  if (area.height < 10 || area.width < 10) return;
  Buffer& buf = frame.buffer();
  // Clipping to the buffer keeps buf.at and every later write inside it.
  const Rect clip = Rect{area.x, area.y, area.width, area.height}.intersection(buf.area());
  for (std::uint16_t y = clip.y; y < clip.y + clip.height; ++y) {
    for (std::uint16_t x = clip.x; x < clip.x + clip.width; ++x) {
      Cell& c = buf.at(x, y);
      c.symbol = Symbol::blank();
      c.width = 1;
      c.bg = t.base;
    }
  }
  draw_drops(buf, drops, t, clip);
  draw_letter(buf, t, tick, clip);
  // Narrower areas still show the rain and the letter, just no captions.
  if (clip.width < 12) return;
  const auto y0 = static_cast<std::uint16_t>(clip.y + clip.height - 10);
  for (std::size_t i = 0; i < kBanner.size(); ++i) {
    caption(buf, clip, static_cast<std::uint16_t>(y0 + i), kBanner[i], kBannerWidth, Style().foreground(t.logo_mid).background(t.base));
  }
  const std::string version = version_line();
  caption(buf, clip, y0 + 6, version, version.size(), Style().foreground(t.overlay0).background(t.base));
  caption(buf, clip, y0 + 7, kTagline, kTagline.size(), Style().foreground(t.logo_bright).background(t.base));
  caption(buf, clip, y0 + 8, kSubTagline, kSubTagline.size(), Style().foreground(t.logo_dim).background(t.base));
}

}  // namespace

}  // namespace vorn::tui::ui

namespace vorn::tui {

// Forwards the tab's own drops, so the animation state lives in the tab and the drawing stays
// stateless.
void DashboardTab::draw_rain(vorn_term::Frame& frame, vorn_term::Rect area, const Theme& theme,
                             std::uint64_t tick) const {
  ui::draw_animation(frame, drops, theme, tick, area);
}

}  // namespace vorn::tui
