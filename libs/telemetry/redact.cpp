#include "telemetry/redact.hpp"
#include "codec/ascii.hpp"
#include "codec/bytes.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vorn_telemetry {
namespace {

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

// A name folded for matching: ASCII lower case, '-' read as '_'.
std::string folded_name(std::string_view s) {
  std::string out = vorn_codec::ascii_lower(s);
  std::ranges::replace(out, '-', '_');
  return out;
}

bool ends_with_word(std::string_view name, std::string_view word) {
  return name.size() > word.size() && name.ends_with(word) && name[name.size() - word.size() - 1] == '_';
}

// Where a value that follows "name=" or "name: " ends.
bool ends_unquoted_value(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ',' || c == '&' || c == ';' || c == ')' ||
         c == ']' || c == '}' || c == '"' || c == '\'' || c == '#';
}

// At `i` (just after a secret name): skips an optional closing quote, spaces,
// "=" or ":", spaces and an opening quote; returns where the value starts and the
// quote that closes it (0 for none), or npos when no value follows.
std::size_t value_start(std::string_view text, std::size_t i, char& quote) {
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || (text[i] != '=' && text[i] != ':')) return std::string_view::npos;
  if (text[i] == ':' && i + 2 < text.size() && text[i + 1] == '/' && text[i + 2] == '/') return std::string_view::npos;
  ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (text.substr(i, 5) == "Some(") i += 5;  // debug renderings of optional values
  quote = 0;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) quote = text[i++];
  return i;
}

std::size_t value_end(std::string_view text, std::size_t i, char quote) {
  if (quote != 0) {
    while (i < text.size() && text[i] != quote) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      ++i;
    }
    return std::min(i, text.size());
  }
  while (i < text.size() && !ends_unquoted_value(text[i])) ++i;
  return i;
}

// "[1,2,...]" with exactly 64 integers of 0..255; returns its length or 0.
std::size_t byte_list_length(std::string_view text, std::size_t i) {
  if (text[i] != '[') return 0;
  std::size_t j = i + 1;
  int count = 0;
  while (j < text.size()) {
    while (j < text.size() && text[j] == ' ') ++j;
    std::size_t digits = 0;
    int value = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) != 0 && digits < 4) {
      value = value * 10 + (text[j] - '0');
      ++digits;
      ++j;
    }
    if (digits == 0 || digits > 3 || value > 255) return 0;
    ++count;
    while (j < text.size() && text[j] == ' ') ++j;
    if (j < text.size() && text[j] == ',') {
      ++j;
      continue;
    }
    if (j < text.size() && text[j] == ']') return count == 64 ? j + 1 - i : 0;
    return 0;
  }
  return 0;
}

}  // namespace

bool is_secret_name(std::string_view raw) {
  const std::string name = folded_name(raw);
  static constexpr std::array<std::string_view, 20> kExact = {
      "password",  "passwd",      "passphrase", "pass",        "pwd",        "secret",     "token",
      "slk",       "slk_token",   "seed",       "seed_phrase", "mnemonic",   "private_key", "privkey",
      "secret_key", "session_key", "sym_key",   "symkey",      "api_key",    "relay_code"};
  if (std::ranges::find(kExact, name) != kExact.end()) return true;
  if (name.ends_with("public_key") || name == "key_hash") return false;
  for (std::string_view word : {"password", "secret", "token", "passphrase", "mnemonic", "seed", "key"}) {
    if (ends_with_word(name, word)) return true;
  }
  return name == "key" || name == "apikey" || name == "auth" || name == "authorization" || name == "sig";
}

std::string redact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool word_start = i == 0 || !is_name_char(text[i - 1]);

    // Key token.
    if (word_start && text.substr(i, 4) == "slk_") {
      std::size_t j = i + 4;
      while (j < text.size() && vorn_codec::is_base58_char(text[j])) ++j;
      if (j - (i + 4) >= 16) {
        out += kRedacted;
        i = j;
        continue;
      }
    }

    // User information of a URL.
    if (c == ':' && text.substr(i, 3) == "://") {
      out += "://";
      i += 3;
      std::size_t j = i;
      while (j < text.size() && text[j] != '/' && text[j] != '@' && text[j] != '?' && text[j] != '#' &&
             std::isspace(static_cast<unsigned char>(text[j])) == 0) {
        ++j;
      }
      if (j < text.size() && text[j] == '@' && j > i) {
        out += kRedacted;
        i = j;
      }
      continue;
    }

    // A keypair as a list of byte values.
    if (c == '[') {
      if (const auto n = byte_list_length(text, i); n > 0) {
        out += kRedacted;
        i += n;
        continue;
      }
    }

    // A secret name followed by its value.
    if (word_start && is_name_char(c)) {
      std::size_t j = i;
      while (j < text.size() && is_name_char(text[j])) ++j;
      const auto name = text.substr(i, j - i);
      out += name;
      i = j;
      if (!is_secret_name(name)) continue;
      char quote = 0;
      const auto start = value_start(text, j, quote);
      if (start == std::string_view::npos) continue;
      if (text.substr(start).starts_with(kRedacted)) {
        // Already redacted (a line that passes twice): its closing bracket is
        // not the end of some other value.
        out += text.substr(j, start + kRedacted.size() - j);
        i = start + kRedacted.size();
        continue;
      }
      const auto end = value_end(text, start, quote);
      if (end == start) continue;
      out += text.substr(j, start - j);
      out += kRedacted;
      i = end;
      continue;
    }

    out += c;
    ++i;
  }
  return out;
}

}  // namespace vorn_telemetry
