/*
 * Builds ConfigError's user-facing and debug texts, and the message a Read error carries for an
 * operating-system error code.
 */
#include "config/error.hpp"

#include "json/debug_string.hpp"

#include <fmt/format.h>

namespace vorn_config {
std::string os_error_text(std::error_code ec) {
  // Only system and generic codes get their number appended, for example "... (os error 2)". Codes
  // from other categories show their message alone.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return fmt::format("{} (os error {})", ec.message(), ec.value());
  return ec.message();
}

// The code is kept in os_error, but operator== compares only kind and detail. Two Read errors with
// the same text are therefore equal even if their codes differ.
ConfigError ConfigError::read(std::error_code ec) { return {Kind::Read, os_error_text(ec), ec}; }
// A Read error built from text alone has an empty os_error.
ConfigError ConfigError::read(std::string text) { return {Kind::Read, std::move(text), {}}; }

std::string ConfigError::to_string() const {
  switch (kind) {
    case Kind::Read: return "failed to read config file: " + detail;
    case Kind::Parse: return "failed to parse config: " + detail;
    case Kind::Serialize: return "failed to serialize config: " + detail;
    case Kind::NoConfigDir: return "failed to determine config directory";
    case Kind::JsonSerialize: return "failed to serialize config to JSON: " + detail;
    case Kind::JsonDeserialize: return "failed to deserialize config from JSON: " + detail;
  }
  // Reached only for a kind value outside the enumerators, and gives an empty string.
  return {};
}

std::string ConfigError::debug() const {
  switch (kind) {
    // debug_string quotes and escapes the detail, so embedded quotes or newlines stay on one line.
    case Kind::Read: return "Read(" + vorn_json::debug_string(detail) + ")";
    case Kind::Parse: return "Parse(" + vorn_json::debug_string(detail) + ")";
    case Kind::Serialize: return "Serialize(" + vorn_json::debug_string(detail) + ")";
    case Kind::NoConfigDir: return "NoConfigDir";
    case Kind::JsonSerialize: return "JsonSerialize(" + vorn_json::debug_string(detail) + ")";
    case Kind::JsonDeserialize: return "JsonDeserialize(" + vorn_json::debug_string(detail) + ")";
  }
  return {};
}

}  // namespace vorn_config
