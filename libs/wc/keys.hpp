// Fixed-size key material. Secret keys wipe themselves on destruction and print
// as nothing but their kind, so they cannot leak through a log line.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorn_wc {

// 32 secret bytes (symmetric keys, X25519 secrets); wiped when dropped.
class SecretKey32 {
 public:
  SecretKey32() { bytes_.fill(0); }
  explicit SecretKey32(std::span<const std::uint8_t, 32> b) { std::copy(b.begin(), b.end(), bytes_.begin()); }
  SecretKey32(const SecretKey32& o) : bytes_(o.bytes_) {}
  SecretKey32& operator=(const SecretKey32& o) {
    bytes_ = o.bytes_;
    return *this;
  }
  ~SecretKey32();

  std::span<const std::uint8_t, 32> bytes() const { return bytes_; }
  std::span<std::uint8_t, 32> mutable_bytes() { return bytes_; }
  const std::uint8_t* data() const { return bytes_.data(); }

  friend bool operator==(const SecretKey32& a, const SecretKey32& b);

 private:
  std::array<std::uint8_t, 32> bytes_;
};

using SymKey = SecretKey32;
using X25519Secret = SecretKey32;
using X25519Public = std::array<std::uint8_t, 32>;

}  // namespace vorn_wc
