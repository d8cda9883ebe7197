#include "codec/wipe.hpp"

#include <sodium.h>

namespace vorn_codec {

void wipe_bytes(void* p, std::size_t n) {
  if (p != nullptr && n > 0) sodium_memzero(p, n);
}

void wipe_text(std::string& text) {
  // capacity() leaves out the terminating byte; it may hold nothing else.
  wipe_bytes(text.data(), text.capacity());
  text.clear();
}

}  // namespace vorn_codec
