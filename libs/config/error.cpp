#include "config/error.hpp"

#include <fmt/format.h>

namespace vorn_config {
namespace {

// Quoted like a debug rendering: quote, backslash and control characters escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string os_error_text(std::error_code ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return fmt::format("{} (os error {})", ec.message(), ec.value());
  return ec.message();
}

ConfigError ConfigError::read(std::error_code ec) { return {Kind::Read, os_error_text(ec), ec}; }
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
  return {};
}

std::string ConfigError::debug() const {
  switch (kind) {
    case Kind::Read: return "Read(" + quoted(detail) + ")";
    case Kind::Parse: return "Parse(" + quoted(detail) + ")";
    case Kind::Serialize: return "Serialize(" + quoted(detail) + ")";
    case Kind::NoConfigDir: return "NoConfigDir";
    case Kind::JsonSerialize: return "JsonSerialize(" + quoted(detail) + ")";
    case Kind::JsonDeserialize: return "JsonDeserialize(" + quoted(detail) + ")";
  }
  return {};
}

}  // namespace vorn_config
