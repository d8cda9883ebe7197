// Records of the wallet operations (the operations are members of Operations, operations.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wallet/secret_buffer.hpp"

namespace vorn_service {

// What an export hands out: both buffers are wiped when dropped.
struct ExportedSecrets {
  vorn_wallet::SecretString seed_phrase;  // empty after a private-key import
  vorn_wallet::SecretBytes private_key;   // 32 bytes
};

// The base58 decoder's account of the first character it cannot read:
// "provided string contained invalid character ' ' at byte 4", or
// "provided string contained non-ascii character starting at byte 2".
// None when every character is in the alphabet.
std::optional<std::string> base58_fault(std::string_view text);

}  // namespace vorn_service
