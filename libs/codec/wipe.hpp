// Zeroing memory that held a secret (a password, a seed, a key token) before it
// is reused or given back, in a way the optimiser cannot drop.
#pragma once

#include <cstddef>
#include <string>

namespace vorn_codec {

void wipe_bytes(void* p, std::size_t n);
// Every byte the text's storage holds (its spare capacity included), then empties it.
void wipe_text(std::string& text);

// Wipes a text when it goes out of scope, however the scope ends.
class TextWiper {
 public:
  explicit TextWiper(std::string& text) : text_(text) {}
  TextWiper(const TextWiper&) = delete;
  TextWiper& operator=(const TextWiper&) = delete;
  ~TextWiper() { wipe_text(text_); }

 private:
  std::string& text_;
};

}  // namespace vorn_codec
