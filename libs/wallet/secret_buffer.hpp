// Buffers for secrets: every byte they ever held (spare capacity and storage left
// behind by growth included) is overwritten with zero before the memory goes back.
// Their storage comes from the process's secret arena: memory of its own, left
// out of core dumps and locked in memory (never swapped) where the
// locked-memory limit allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/wipe.hpp"

namespace vorn_wallet {

// `n` bytes for a secret from the secret arena (excluded from core dumps, locked
// when the limit allows, silently not when it does not), aligned for any type.
void* allocate_secret(std::size_t n);
// Wipes and gives back what allocate_secret(n) returned.
void release_secret(void* p, std::size_t n) noexcept;

namespace detail {
// Called with every block a wiping allocator releases, after wiping and before
// the release. Tests install one to observe that released secrets are all zero.
using ReleaseObserver = void (*)(const void* p, std::size_t n);
void set_release_observer(ReleaseObserver observer);
void notify_release(const void* p, std::size_t n);
}  // namespace detail

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocate_secret(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { release_secret(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes secret_bytes(std::span<const std::uint8_t> data) {
  return SecretBytes(data.begin(), data.end());
}

// A text secret. Short texts live inside the string object itself, so the
// destructor and moves wipe that storage as well.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  SecretString() = default;
  explicit SecretString(std::string_view s) : s_(s) {}
  SecretString(const SecretString& o) : s_(o.s_) {}
  SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) { o.wipe(); }
  SecretString& operator=(const SecretString& o) {
    if (this != &o) {
      wipe();
      s_ = o.s_;
    }
    return *this;
  }
  SecretString& operator=(SecretString&& o) noexcept {
    if (this != &o) {
      wipe();
      s_.swap(o.s_);
      o.wipe();
    }
    return *this;
  }
  ~SecretString() { wipe(); }

  std::string_view view() const { return s_; }
  const char* data() const { return s_.data(); }
  std::size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  Storage& storage() { return s_; }  // for building in place; growth is wiped too
  void append(std::string_view s) { s_.append(s); }
  void push_back(char c) { s_.push_back(c); }
  void reserve(std::size_t n) { s_.reserve(n); }

  // Zeroes every byte of the current storage and empties the text.
  void wipe() noexcept {
    vorn_codec::wipe_bytes(s_.data(), s_.capacity());
    s_.clear();
  }

  friend bool operator==(const SecretString& a, const SecretString& b) { return a.s_ == b.s_; }
  friend bool operator==(const SecretString& a, std::string_view b) { return a.view() == b; }

 private:
  Storage s_;
};

}  // namespace vorn_wallet
