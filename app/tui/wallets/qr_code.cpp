/*
 * Encodes text as a QR symbol through a QR library that may be unavailable, and draws the symbol
 * as terminal lines. qr_module_rows copies the encoder's square grid into rows of booleans.
 * render_qr_lines pads that grid with one light row and column on every side and packs two module
 * rows into each line with half-block glyphs.
 */
#include "tui/wallets/qr_code.hpp"

#include <memory>
#include <string>

#include "web/qr_library.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

std::optional<std::vector<std::vector<bool>>> qr_module_rows(std::string_view text) {
  const vorn_web::QrLibrary* qr = vorn_web::qr_library();
  // With no library the result is none, the same as for text that cannot be encoded.
  if (qr == nullptr) return std::nullopt;
  const std::string data(text);  // the encoder wants a terminated string
  // Version 0 lets the encoder pick the symbol size; the final 1 keeps letter case. The unique_ptr
  // frees the symbol on every return path.
  std::unique_ptr<QRcode, decltype(qr->free)> code(qr->encode_string(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                   qr->free);
  if (!code || code->width <= 0) return std::nullopt;
  const auto w = static_cast<std::size_t>(code->width);
  std::vector<std::vector<bool>> rows(w, std::vector<bool>(w, false));
  for (std::size_t y = 0; y < w; ++y) {
    // Only bit 0 of each module byte is read, and it marks a dark module.
    for (std::size_t x = 0; x < w; ++x) rows[y][x] = (code->data[y * w + x] & 1U) != 0;
  }
  return rows;
}

std::optional<std::vector<Line>> render_qr_lines(std::string_view text, const Theme& theme) {
  auto rows = qr_module_rows(text);
  if (!rows) return std::nullopt;
  const std::size_t w = rows->size();
  // Padded row r holds module row r - 1; the quiet rows and anything past them are light.
  const auto dark = [&](std::size_t padded_row, std::size_t x) {
    return padded_row >= 1 && padded_row <= w && (*rows)[padded_row - 1][x];
  };
  const Style light_blank = Style().foreground(theme.surface0).background(theme.surface0);
  const Style full = Style().foreground(theme.text).background(theme.text);
  const Style half = Style().foreground(theme.text).background(theme.surface0);
  std::vector<Line> lines;
  // Example: w = 21 gives a padded height of 23 and 12 lines; the lower half of the last line is
  // padded row 23, which dark() reports as light.
  lines.reserve((w + 3) / 2);
  for (std::size_t k = 0; 2 * k < w + 2; ++k) {
    std::vector<Span> spans;
    spans.reserve(w + 2);
    // The single light spans at each end of a line form the left and right quiet columns.
    spans.emplace_back(" ", light_blank);
    for (std::size_t x = 0; x < w; ++x) {
      const bool upper = dark(2 * k, x);
      const bool lower = dark(2 * k + 1, x);
      if (upper && lower) spans.emplace_back("█", full);
      else if (upper) spans.emplace_back("▀", half);
      else if (lower) spans.emplace_back("▄", half);
      else spans.emplace_back(" ", light_blank);
    }
    spans.emplace_back(" ", light_blank);
    lines.emplace_back(std::move(spans));
  }
  return lines;
}

}  // namespace vorn::tui::ui
