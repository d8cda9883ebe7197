/*
 * Draws text as an SVG QR code using the lazily loaded libqrencode table. The text is encoded as
 * 8-bit bytes at error-correction level M, and each dark module becomes one 1×1 square path
 * command, shifted by four to leave room for the quiet zone.
 */
#include "web/qr_image.hpp"

#include <memory>

#include "web/qr_library.hpp"

namespace vorn_web {

std::optional<std::string> qr_svg(std::string_view text, int size, std::string_view dark, std::string_view light) {
  if (text.size() > 1024) return std::nullopt;
  const QrLibrary* qr = qr_library();
  if (qr == nullptr) return std::nullopt;
  const std::string input(text);
  std::unique_ptr<QRcode, decltype(qr->free)> code(qr->encode_string_8bit(input.c_str(), 0, QR_ECLEVEL_M), qr->free);
  if (!code) return std::nullopt;
  const int width = code->width;
  // A 21-module code gives a 29-unit viewBox, which is then scaled to `size` pixels.
  const int total = width + 8;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
                    std::to_string(size) + "\" viewBox=\"0 0 " + std::to_string(total) + " " + std::to_string(total) +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"" + std::string(light) +
                    "\"/><path fill=\"" + std::string(dark) + "\" d=\"";
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      if (code->data[y * width + x] & 1) {
        svg += "M" + std::to_string(x + 4) + " " + std::to_string(y + 4) + "h1v1h-1z";
      }
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace vorn_web
