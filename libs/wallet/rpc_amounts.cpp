/*
 * Converts amount text to exact integer units and back, without floating point except in the
 * display-only formatter. token_ui_to_raw does the parsing: it trims with trim_unicode_whitespace,
 * splits on '.', checks characters, parses each part with parse_u64_decimal, then scales with
 * overflow checks. sol_to_lamports adds SOL-specific rejections and calls it with 9 decimals.
 * token_raw_to_ui is the exact inverse for display, and format_lamports_as_sol picks a precision
 * by size.
 */
#include "wallet/rpc_amounts.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "wallet/rpc_text.hpp"

namespace vorn_wallet {
namespace {

// Wraps every parse failure in this file as an RPC-kind WalletError.
WalletError fail(std::string text) { return WalletError::rpc(std::move(text)); }

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only (no sign); leading zeros allowed.
std::optional<std::uint64_t> parse_digits(std::string_view s) {
  if (s.empty() || !all_digits(s)) return std::nullopt;
  return parse_u64_decimal(s);
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::expected<std::uint64_t, WalletError> token_ui_to_raw(std::string_view text, std::uint8_t decimals) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  const std::string t(trimmed);
  if (trimmed.empty()) return std::unexpected(fail("Amount cannot be empty"));

  // Splitting at every '.' lets "1.2.3" be counted (three segments) and refused, instead of
  // treating the rest after the first dot as the fraction.
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    std::size_t dot = trimmed.find('.', start);
    segments.push_back(trimmed.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (segments.size() > 2) return std::unexpected(fail("Invalid amount format: " + t));
  const std::string_view whole = segments[0];
  // A missing or empty side counts as zero. For example, ".5" with 2 decimals gives whole 0 and
  // fraction "5", so the result is 50.
  const std::string_view fraction = segments.size() == 2 ? segments[1] : std::string_view{};

  // '-' is allowed anywhere at this step only so a leading minus gets its own message below; a '-'
  // elsewhere, as in "1-2", then fails parse_digits.
  const bool whole_ok = std::all_of(whole.begin(), whole.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  if (!whole_ok || !all_digits(fraction)) return std::unexpected(fail("Invalid amount: " + t));
  if (!whole.empty() && whole.front() == '-') return std::unexpected(fail("Amount cannot be negative"));

  std::uint64_t whole_value = 0;
  if (!whole.empty()) {
    auto v = parse_digits(whole);
    if (!v) return std::unexpected(fail("Amount too large or invalid: " + t));
    whole_value = *v;
  }

  // Digits past the token's precision must be zeros: an amount is never silently cut.
  if (fraction.size() > decimals) {
    std::string_view surplus = fraction.substr(decimals);
    if (surplus.find_first_not_of('0') != std::string_view::npos) {
      return std::unexpected(fail("Too many decimal places (at most " + std::to_string(decimals) + "): " + t));
    }
  }
  // Right-pads the fraction to exactly `decimals` digits. For "1.5" with 9 decimals, filled
  // becomes "500000000" and fraction_value becomes 500000000.
  std::string filled(fraction.substr(0, std::min<std::size_t>(fraction.size(), decimals)));
  filled.resize(decimals, '0');

  std::uint64_t fraction_value = 0;
  std::uint64_t multiplier = 1;
  if (decimals != 0) {
    auto v = parse_digits(filled);
    if (!v) return std::unexpected(fail("Invalid fractional part: " + t));
    fraction_value = *v;
    // Builds 10^decimals step by step. 10^19 still fits in 64 bits, but the check trips at the
    // 20th step, so decimals of 20 or more fail here.
    for (unsigned i = 0; i < decimals; ++i) {
      if (multiplier > UINT64_MAX / 10) {
        return std::unexpected(fail("Decimals too large: " + std::to_string(decimals)));
      }
      multiplier *= 10;
    }
  }

  // Checks whole_value * multiplier for overflow before multiplying. For "1.5" at 9 decimals,
  // scaled is 1000000000 and the sum is 1500000000.
  if (whole_value != 0 && multiplier > UINT64_MAX / whole_value) {
    return std::unexpected(fail("Amount too large: " + t));
  }
  std::uint64_t scaled = whole_value * multiplier;
  if (scaled > UINT64_MAX - fraction_value) return std::unexpected(fail("Amount too large: " + t));
  return scaled + fraction_value;
}

std::expected<std::uint64_t, WalletError> sol_to_lamports(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::unexpected(fail("Amount cannot be empty"));
  // Checked here so a leading minus gets this message before the name checks and the general
  // parser run.
  if (trimmed.front() == '-') return std::unexpected(fail("Amount cannot be negative"));
  // The names are compared case-insensitively, so "NaN" and "INF" are refused as well.
  const std::string lower = lower_ascii(trimmed);
  if (lower == "inf" || lower == "nan" || lower == "infinity") {
    return std::unexpected(fail("Invalid amount: " + std::string(trimmed)));
  }
  return token_ui_to_raw(trimmed, 9);
}

std::string token_raw_to_ui(std::uint64_t raw, std::uint8_t decimals) {
  std::string digits = std::to_string(raw);
  if (decimals == 0) return digits;
  // Works for any number of decimals: pad on the left, then split.
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  return digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
}

std::string format_lamports_as_sol(std::uint64_t lamports) {
  const double sol = static_cast<double>(lamports) / 1'000'000'000.0;
  // Fewer places for larger balances. 50000 lamports is 0.00005 SOL, which is below 0.0001, so it
  // prints with 9 places as "0.000050000 SOL".
  const int places = sol < 0.0001 ? 9 : (sol < 1.0 ? 6 : 4);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f SOL", places, sol);
  return buf;
}

}  // namespace vorn_wallet
