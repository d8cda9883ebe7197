// BIP-39 English mnemonics: phrase <-> entropy, checksum, and the 64-byte seed.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "wallet/secret_buffer.hpp"

namespace vorn_wallet {

// The 2048 English words in list order.
std::span<const std::string_view, 2048> bip39_english_words();

// A checked mnemonic: its words joined with single blanks (NFKD). Wiped on destruction.
struct Mnemonic {
  SecretString phrase;
  std::size_t word_count = 0;
};

// 16, 20, 24, 28 or 32 bytes of entropy -> 12..24 words. Error text on any other length.
std::expected<Mnemonic, std::string> mnemonic_from_entropy(std::span<const std::uint8_t> entropy);

// NFKD-normalises, splits at runs of white space and checks count, words and
// checksum. Error texts:
//   "mnemonic has an invalid word count: {n}. Word count must be 12, 15, 18, 21, or 24"
//   "mnemonic contains an unknown word (word {index})"
//   "the mnemonic has an invalid checksum"
std::expected<Mnemonic, std::string> parse_mnemonic(std::string_view phrase);

// PBKDF2-HMAC-SHA512, 2048 rounds, salt "mnemonic" + NFKD(passphrase): 64 bytes.
SecretBytes mnemonic_to_seed(const Mnemonic& m, std::string_view passphrase = {});

// Unicode NFKD of UTF-8 text (invalid UTF-8 is returned unchanged). The result is wiped.
SecretString nfkd(std::string_view text);

}  // namespace vorn_wallet
