// The sealing of an export file and the gzip layer under it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// One gzip member, level 6, no name, comment or extra field, modification time 0.
std::expected<std::string, std::string> gzip_compress(std::string_view data);

// salt (16) | nonce (12) | AES-256-GCM(data) | tag (16), key = Argon2id(password,
// salt, t=2, m=19456 KiB, p=1, 32 bytes). The error is "Key derivation failed: ...",
// "Cipher init failed: ..." or "Encryption failed: ...".
std::expected<std::string, std::string> seal_export(std::string_view data, std::string_view password);

}  // namespace vorn
