// Bytes from the terminal (whatever a terminal, a paste or a program writing to
// it sends) through the key decoder. Fed in pieces at one instant and then left
// quiet, the bytes must decode to the same keys as when fed at once; every
// character key is a Unicode scalar value, and every key that has a
// combination is matched by it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "config/key_combo.hpp"
#include "support/fuzz_check.hpp"
#include "term/key_decoder.hpp"

namespace {

using vorn_config::KeyEvent;
using vorn_fuzz::check;

bool same(const KeyEvent& a, const KeyEvent& b) {
  return a.code == b.code && a.ch == b.ch && a.number == b.number && a.shift == b.shift && a.ctrl == b.ctrl &&
         a.alt == b.alt;
}

std::string describe(const KeyEvent& e) {
  return std::to_string(static_cast<int>(e.code)) + "/" + std::to_string(static_cast<std::uint32_t>(e.ch)) + "/" +
         std::to_string(e.number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 7;
  const auto bytes = vorn_fuzz::as_text(data + 1, size - 1);
  const std::deque<KeyEvent> whole = vorn_term::decode_all(bytes);

  vorn_term::KeyDecoder decoder;
  const auto now = vorn_term::KeyDecoder::Clock::time_point{} + std::chrono::hours(1);
  std::deque<KeyEvent> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece), now);
    while (auto e = decoder.next(now)) pieces.push_back(*e);
  }
  const auto quiet = now + vorn_term::KeyDecoder::kEscapeTimeout + std::chrono::milliseconds(1);
  while (auto e = decoder.next(quiet)) pieces.push_back(*e);

  check(pieces.size() == whole.size(), "keys fed in pieces are the keys fed at once");
  for (std::size_t i = 0; i < whole.size(); ++i) {
    check(same(pieces[i], whole[i]), "keys fed in pieces are the keys fed at once", describe(whole[i]));
    const KeyEvent& e = whole[i];
    if (e.code == vorn_config::KeyCode::Char) {
      check(e.ch <= 0x10FFFF && (e.ch < 0xD800 || e.ch > 0xDFFF), "a character key is a Unicode scalar value",
            describe(e));
    }
    if (auto combo = vorn_config::KeyCombo::from_event(e)) {
      check(combo->matches(e), "a key matches the combination made from it", combo->to_string());
    }
  }
  return 0;
}
