/*
 * Converts between entropy and BIP-39 English mnemonics and turns a checked mnemonic into a seed.
 * Text is first NFKD-decomposed into code points held in wiping storage. parse_mnemonic splits
 * those code points at white space, looks each word up in a lazily built index, then rebuilds the
 * entropy and checksum bits to verify them. mnemonic_from_entropy goes the other way, appending
 * SHA-256 checksum bits before cutting the bit string into 11-bit word indices. Every temporary
 * that holds phrase material, such as hashes, bit arrays, index vectors and encode buffers, is
 * wiped before the function returns.
 */
#include "wallet/bip39.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include <openssl/evp.h>
#include <sodium.h>
#include <utf8proc.h>

namespace vorn_wallet {
namespace {

using CodePoints = std::vector<utf8proc_int32_t, WipingAllocator<utf8proc_int32_t>>;

// The separator set is exactly the code points of Unicode's White_Space property, so tabs, line
// breaks, no-break and ideographic spaces all split words.
bool is_white_space(utf8proc_int32_t c) {
  switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20: case 0x85: case 0xa0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200a;
  }
}

// The stack buffer holds a character of the phrase, so it is wiped after copying; the length comes
// from the encoder, so one to four bytes are appended.
void append_utf8(SecretString& out, utf8proc_int32_t c) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(c, buf);
  out.append(std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)));
  vorn_codec::wipe_bytes(buf, sizeof buf);
}

// NFKD into code points, in wiped storage; nothing when the text is not UTF-8.
bool decompose(std::string_view text, CodePoints& out) {
  // This first guess of one code point per byte may be too small, because compatibility
  // decomposition can expand a character into several.
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto len = static_cast<utf8proc_ssize_t>(text.size());
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE | UTF8PROC_STABLE);
  out.resize(text.size() + 4);
  while (true) {
    utf8proc_ssize_t n = utf8proc_decompose(p, len, out.data(), static_cast<utf8proc_ssize_t>(out.size()), options);
    if (n < 0) return false;
    // utf8proc_decompose returns the number of code points it needs; when that fits, the output is
    // complete and is trimmed to that count.
    if (static_cast<std::size_t>(n) <= out.size()) {
      out.resize(static_cast<std::size_t>(n));
      return true;
    }
    // Otherwise the buffer grows to exactly the reported size and the decomposition runs again,
    // which then fits on the next pass.
    out.resize(static_cast<std::size_t>(n));
  }
}

// Built on the first lookup, with thread-safe static initialisation; the keys view the word list's
// own storage, so the list must outlive the map.
const std::unordered_map<std::string_view, std::uint16_t>& word_index() {
  static const auto map = [] {
    std::unordered_map<std::string_view, std::uint16_t> m;
    m.reserve(2048);
    auto words = bip39_english_words();
    for (std::size_t i = 0; i < words.size(); ++i) m.emplace(words[i], static_cast<std::uint16_t>(i));
    return m;
  }();
  return map;
}

// Reads bit `i` (most significant first) of the bytes.
bool bit_at(std::span<const std::uint8_t> bytes, std::size_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; }

}  // namespace

// Each decomposed code point is re-encoded as UTF-8; input that decompose rejects comes back as an
// unchanged copy.
SecretString nfkd(std::string_view text) {
  CodePoints cps;
  if (!decompose(text, cps)) return SecretString(text);
  SecretString out;
  out.reserve(text.size() + 8);
  for (auto c : cps) append_utf8(out, c);
  return out;
}

std::expected<Mnemonic, std::string> mnemonic_from_entropy(std::span<const std::uint8_t> entropy) {
  const std::size_t bits = entropy.size() * 8;
  // The length rule admits 128, 160, 192, 224 or 256 bits.
  if (bits < 128 || bits > 256 || bits % 32 != 0) {
    return std::unexpected("entropy was not between 128-256 bits or not a multiple of 32 bits: " +
                           std::to_string(bits) + " bits");
  }
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256(hash.data(), entropy.data(), entropy.size());
  const std::size_t checksum_bits = bits / 32;
  // One checksum bit per 32 entropy bits, so 128 bits gives 4 checksum bits and (128+4)/11 = 12
  // words, and 256 bits gives 264/11 = 24 words.
  const std::size_t words = (bits + checksum_bits) / 11;
  auto words_list = bip39_english_words();
  Mnemonic m;
  m.phrase.reserve(words * 9);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t idx = 0;
    for (std::size_t b = 0; b < 11; ++b) {
      const std::size_t i = w * 11 + b;
      // The first `bits` positions come from the entropy; later positions read the leading bits of
      // its SHA-256 hash as the checksum.
      const bool bit = i < bits ? bit_at(entropy, i) : bit_at(hash, i - bits);
      idx = (idx << 1) | (bit ? 1u : 0u);
    }
    if (w > 0) m.phrase.push_back(' ');
    m.phrase.append(words_list[idx]);
  }
  m.word_count = words;
  vorn_codec::wipe_bytes(hash.data(), hash.size());
  return m;
}

std::expected<Mnemonic, std::string> parse_mnemonic(std::string_view phrase) {
  CodePoints cps;
  if (!decompose(phrase, cps)) {
    // Not UTF-8: such bytes are never part of a listed word; report like any unknown word.
    cps.clear();
    // In this fallback each ASCII byte is kept and every other byte becomes U+FFFD, so the split
    // still runs and the bad word fails lookup with the usual message.
    for (unsigned char c : phrase) cps.push_back(c < 0x80 ? c : 0xfffd);
  }

  // Split into words at runs of white space.
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [begin, end) in code points
  for (std::size_t i = 0; i < cps.size();) {
    while (i < cps.size() && is_white_space(cps[i])) ++i;
    std::size_t start = i;
    while (i < cps.size() && !is_white_space(cps[i])) ++i;
    if (i > start) spans.emplace_back(start, i);
  }

  const std::size_t n = spans.size();
  // A count outside 12 to 24, or one not divisible by 3, is refused before any word is looked up.
  if (n < 12 || n > 24 || n % 3 != 0) {
    return std::unexpected("mnemonic has an invalid word count: " + std::to_string(n) +
                           ". Word count must be 12, 15, 18, 21, or 24");
  }

  Mnemonic m;
  m.word_count = n;
  std::vector<std::uint16_t> indices(n);
  SecretString word;
  for (std::size_t w = 0; w < n; ++w) {
    // The buffer is wiped and reused for each word, so only one word's bytes are ever held in it.
    word.wipe();
    for (std::size_t i = spans[w].first; i < spans[w].second; ++i) append_utf8(word, cps[i]);
    auto it = word_index().find(word.view());
    if (it == word_index().end()) {
      vorn_codec::wipe_bytes(indices.data(), indices.size() * sizeof(std::uint16_t));
      // The reported word index counts from zero.
      return std::unexpected("mnemonic contains an unknown word (word " + std::to_string(w) + ")");
    }
    indices[w] = it->second;
    if (w > 0) m.phrase.push_back(' ');
    m.phrase.append(word.view());
  }

  // Entropy and checksum bits back out of the word indices.
  const std::size_t total_bits = n * 11;
  // Of n*11 bits, one in 33 is checksum: 12 words gives 132 bits, split into 4 checksum and 128
  // entropy; 24 words gives 264 bits, split into 8 and 256. So 33 bytes hold the largest case.
  const std::size_t checksum_bits = total_bits / 33;
  const std::size_t entropy_bits = total_bits - checksum_bits;
  std::array<std::uint8_t, 33> bits{};
  for (std::size_t i = 0; i < total_bits; ++i) {
    const std::size_t w = i / 11, b = i % 11;
    // Bit b of word w is taken most significant first from its 11-bit index and written to
    // position w*11+b of the packed bit string.
    if ((indices[w] >> (10 - b)) & 1) bits[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> hash{};
  // Only the entropy bytes are hashed; entropy_bits is always a whole number of bytes.
  crypto_hash_sha256(hash.data(), bits.data(), entropy_bits / 8);
  bool checksum_ok = true;
  for (std::size_t i = 0; i < checksum_bits; ++i) {
    // The first checksum_bits bits of the hash must equal the bits that follow the entropy.
    checksum_ok = checksum_ok && bit_at(hash, i) == bit_at(bits, entropy_bits + i);
  }
  // The buffers are wiped before either return, so a failed checksum leaves nothing behind.
  vorn_codec::wipe_bytes(bits.data(), bits.size());
  vorn_codec::wipe_bytes(hash.data(), hash.size());
  vorn_codec::wipe_bytes(indices.data(), indices.size() * sizeof(std::uint16_t));
  if (!checksum_ok) return std::unexpected(std::string("the mnemonic has an invalid checksum"));
  return m;
}

// The phrase bytes are used as the PBKDF2 password as stored, already normalised by parsing, while
// the passphrase is normalised here and appended to the salt.
SecretBytes mnemonic_to_seed(const Mnemonic& m, std::string_view passphrase) {
  SecretString salt("mnemonic");
  SecretString normalised = nfkd(passphrase);
  salt.append(normalised.view());
  SecretBytes seed(64, 0);
  PKCS5_PBKDF2_HMAC(m.phrase.data(), static_cast<int>(m.phrase.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 2048,
                    EVP_sha512(), static_cast<int>(seed.size()), seed.data());
  return seed;
}

}  // namespace vorn_wallet
