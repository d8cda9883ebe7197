// Key combination texts from the stored key bindings and config.toml. A text
// that reads writes back to a text that reads to the same combination; a
// refusal is one of the reader's three messages. A key event built from the
// same bytes must match the combination made from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/key_combo.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vorn_config::KeyCode;
using vorn_config::KeyCombo;
using vorn_config::KeyEvent;
using vorn_fuzz::check;

void combo_text(std::string_view text) {
  auto combo = KeyCombo::from_str(text);
  if (!combo) {
    const std::string& e = combo.error();
    check(e == "no key specified" || e == "multiple keys specified: " + std::string(text) ||
              e.starts_with("unknown key: "),
          "a refused key combination names one of the three reasons", e);
    return;
  }
  const std::string written = combo->to_string();
  auto again = KeyCombo::from_str(written);
  check(again.has_value() && *again == *combo, "a key combination writes back to itself", written);
}

void key_event(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return;
  KeyEvent e;
  e.code = static_cast<KeyCode>(data[0] % (static_cast<unsigned>(KeyCode::Other) + 1));
  e.ch = static_cast<char32_t>(data[1] | (data[2] << 8) | ((data[3] & 0x1f) << 16));
  e.number = data[4];
  e.ctrl = (data[3] & 0x20) != 0;
  e.alt = (data[3] & 0x40) != 0;
  e.shift = (data[3] & 0x80) != 0;
  if (auto combo = KeyCombo::from_event(e)) {
    check(combo->matches(e), "a key event matches the combination made from it", combo->to_string());
    (void)KeyCombo::from_str(combo->to_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  combo_text(vorn_fuzz::as_text(data, size));
  key_event(data, size);
  return 0;
}
