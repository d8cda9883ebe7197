// Reading a key file, the password material of key-file protected wallets:
// a local path or an HTTPS URL, never plain HTTP.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "wallet/secret_buffer.hpp"

namespace vorn::tui {

inline constexpr std::size_t kKeyFileMinBytes = 8;
inline constexpr std::size_t kKeyFileMaxBytes = 1024 * 1024;

// The file's bytes as text (invalid UTF-8 replaced by U+FFFD), or the error text.
std::expected<vorn_wallet::SecretString, std::string> fetch_key_file_contents(std::string_view source);
std::expected<vorn_wallet::SecretString, std::string> fetch_key_file_from_path(std::string_view path);
// HTTPS only, 10 s, redirects followed only to HTTPS, at most 1 MiB. The certificate
// authorities of the file named by VORN_EXTRA_CA_FILE_FOR_TESTS are trusted as well.
std::expected<vorn_wallet::SecretString, std::string> fetch_key_file_from_url(std::string_view url);

}  // namespace vorn::tui
