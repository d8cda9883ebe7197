// Zeroing memory that held a secret (a password, a seed, a key token) before it
// is reused or given back, in a way the optimiser cannot drop.
#pragma once

#include <cstddef>
#include <memory>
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

// Heap storage wiped before it goes back: for buffers that may hold a secret
// among other bytes (an HTTP request with a password), whose growth would
// otherwise leave copies behind in freed blocks.
template <class T>
struct WipeOnFree {
  using value_type = T;
  WipeOnFree() noexcept = default;
  template <class U>
  WipeOnFree(const WipeOnFree<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_bytes(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  friend bool operator==(const WipeOnFree&, const WipeOnFree<U>&) noexcept {
    return true;
  }
};

}  // namespace vorn_codec
