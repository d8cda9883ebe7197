// Terminal input and untrusted text: key bytes in any split and timing must
// decode without a crash, and any text written into cells must leave the frame
// output free of control characters outside the renderer's own sequences.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "term/buffer.hpp"
#include "term/key_decoder.hpp"
#include "term/renderer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Keys: the first byte of each chunk says how long it is and how late it comes.
  vorn_term::KeyDecoder decoder;
  auto now = vorn_term::KeyDecoder::Clock::time_point{};
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto ctl = static_cast<unsigned char>(bytes[pos++]);
    const std::size_t len = std::min<std::size_t>(1 + (ctl & 0x0F), bytes.size() - pos);
    now += std::chrono::milliseconds(ctl >> 3);
    decoder.feed(bytes.substr(pos, len), now);
    pos += len;
    while (decoder.next(now)) {
    }
  }
  while (decoder.next(now + std::chrono::seconds(1))) {
  }

  // Text: every content byte that reaches the output is printable.
  vorn_term::Buffer prev(vorn_term::Rect{0, 0, 16, 4});
  vorn_term::Buffer next(vorn_term::Rect{0, 0, 16, 4});
  for (std::uint16_t y = 0; y < 4; ++y) next.set_string(0, y, bytes.substr(std::min<std::size_t>(size, y * 16u)), {});
  std::string out;
  vorn_term::encode_diff(prev, next, out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {  // one of ours: ESC [ params final
      std::size_t j = i + 2;
      if (i + 1 >= out.size() || out[i + 1] != '[') std::abort();
      while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x30 && static_cast<unsigned char>(out[j]) <= 0x3F) ++j;
      if (j >= out.size()) std::abort();
      i = j;
      continue;
    }
    if (b < 0x20 || b == 0x7F) std::abort();
    if (b == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(out[i + 1]) <= 0x9F)
      std::abort();
  }
  return 0;
}
