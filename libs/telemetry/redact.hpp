// Keeps credentials out of diagnostic lines: key tokens, relay secrets (also
// inside URLs), passwords, seed phrases, private and session keys.
#pragma once

#include <string>
#include <string_view>

namespace vorn_telemetry {

inline constexpr std::string_view kRedacted = "[REDACTED]";

// True for field and parameter names that hold a credential ("password",
// "relay_secret", "seed_phrase", "private_key", "token", "api_key", ...).
bool is_secret_name(std::string_view name);

// The text with every recognised credential replaced by "[REDACTED]":
//  - values after a secret name with "=" or ":" (also quoted, as in JSON, and
//    URL query parameters such as "?secret=...");
//  - the user-information part of a URL ("wss://user:pass@host");
//  - key tokens ("slk_" followed by base58);
//  - a list of exactly 64 byte values (a keypair written as a JSON array).
std::string redact(std::string_view text);

}  // namespace vorn_telemetry
