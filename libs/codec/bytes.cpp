/*
 * Encodes and decodes base58, base64 (the standard alphabet with padding and the URL alphabet
 * without it) and hex. Each alphabet is turned at compile time into a 256-entry table that maps a
 * byte to its digit value, or to -1. The same table both checks the input and decodes it. Base58
 * is a big-number base conversion in which leading zero bytes become leading '1's. Base64 packs
 * three bytes into four 6-bit symbols, and both base64 decoders share one routine that also checks
 * the unused bits.
 */
#include "codec/bytes.hpp"

#include <array>

namespace vorn_codec {
namespace {

constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

constexpr std::array<std::int8_t, 256> make_base58_table() {
  // Every byte starts as -1 (not in the alphabet); then each alphabet character is set to its
  // index.
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kBase58Alphabet.size(); ++i) t[static_cast<unsigned char>(kBase58Alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kBase58Table = make_base58_table();

}  // namespace

bool is_base58_char(char c) { return kBase58Table[static_cast<unsigned char>(c)] >= 0; }

namespace {

constexpr std::string_view kBase64Std = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> make_base64_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kBase64StdTable = make_base64_table(kBase64Std);
constexpr auto kBase64UrlTable = make_base64_table(kBase64Url);

std::string base64_encode_with(std::span<const std::uint8_t> data, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Each full group forms a 24-bit value cut into four 6-bit indices: bytes 0x4d 0x61 0x6e give
    // 0x4d616e, which splits into indices 19, 22, 5 and 46.
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  // One leftover byte yields 2 symbols plus "==", and two leftover bytes yield 3 symbols plus "=".
  std::size_t rest = data.size() - i;
  if (rest == 1) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}

// Decodes unpadded symbols; refuses a dangling single symbol and non-zero
// leftover bits (so every byte string has exactly one accepted text).
std::optional<Bytes> base64_decode_symbols(std::string_view text, const std::array<std::int8_t, 256>& table) {
  // A length of 1 mod 4 leaves 6 bits at the end, which is less than a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // Older bits shift out of the top of the 32-bit acc, which does no harm: fewer than 14 low
    // bits are ever read back.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  // The bits left over must be zero. Two symbols give 12 bits, that is one byte and 4 spare bits;
  // three symbols give 18 bits, two bytes and 2 spare.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// Keeps a base-58 number in little-endian digits. Each input byte multiplies that number by 256
// and adds the byte. For example, {0x00, 0x3a} gives one leading '1', then 58 becomes the digits
// [0, 1], which are written most significant first.
std::string base58_encode(std::span<const std::uint8_t> data) {
  std::size_t zeros = 0;
  while (zeros < data.size() && data[zeros] == 0) ++zeros;
  // log(256)/log(58) < 1.37
  std::vector<std::uint8_t> digits((data.size() - zeros) * 138 / 100 + 1, 0);
  std::size_t used = 0;  // digits in use, stored little-endian
  for (std::size_t i = zeros; i < data.size(); ++i) {
    std::uint32_t carry = data[i];
    std::size_t j = 0;
    // The loop runs past `used` while carry is non-zero, which grows the number by one digit at a
    // time.
    for (; j < used || carry != 0; ++j) {
      carry += std::uint32_t{digits[j]} << 8;
      digits[j] = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    used = j;
  }
  // Each leading zero byte becomes kBase58Alphabet[0], since the conversion would drop those
  // zeros.
  std::string out(zeros, '1');
  out.reserve(zeros + used);
  for (std::size_t j = used; j-- > 0;) out.push_back(kBase58Alphabet[digits[j]]);
  return out;
}

// Works in reverse: each symbol multiplies the little-endian byte number by 58 and adds its value.
// Any character outside the alphabet fails the decode, and each leading '1' becomes a zero byte.
std::optional<Bytes> base58_decode(std::string_view text) {
  std::size_t ones = 0;
  while (ones < text.size() && text[ones] == '1') ++ones;
  // log(58)/log(256) < 0.733
  std::vector<std::uint8_t> bytes((text.size() - ones) * 733 / 1000 + 1, 0);
  std::size_t used = 0;
  for (std::size_t i = ones; i < text.size(); ++i) {
    int v = kBase58Table[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    std::uint32_t carry = static_cast<std::uint32_t>(v);
    std::size_t j = 0;
    for (; j < used || carry != 0; ++j) {
      carry += std::uint32_t{bytes[j]} * 58;
      bytes[j] = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    used = j;
  }
  Bytes out(ones, 0);
  out.reserve(ones + used);
  for (std::size_t j = used; j-- > 0;) out.push_back(bytes[j]);
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> data) { return base64_encode_with(data, kBase64Std, true); }

// Needs whole 4-character groups and strips at most two trailing '='. Any other '=' fails the
// table lookup, and an empty text decodes to no bytes.
std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return base64_decode_symbols(text.substr(0, text.size() - pad), kBase64StdTable);
}

std::string base64url_encode(std::span<const std::uint8_t> data) { return base64_encode_with(data, kBase64Url, false); }

// Unpadded text may have any length except 1 mod 4, but padding is accepted only when it brings
// the length to a multiple of 4.
std::optional<Bytes> base64url_decode(std::string_view text) {
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  if (pad > 0 && text.size() % 4 != 0) return std::nullopt;
  return base64_decode_symbols(text.substr(0, text.size() - pad), kBase64UrlTable);
}

std::string hex_encode(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (auto b : data) {
    // The high nibble comes first, so byte 0xa5 gives "a5".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::optional<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_digit_value(text[i]);
    int lo = hex_digit_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  return out;
}

}  // namespace vorn_codec
