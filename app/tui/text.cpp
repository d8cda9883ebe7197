/*
 * Implements the shared text and key helpers with no state of their own: ASCII-only case folding
 * and blank trimming, joining, padding measured in terminal columns, fixed-decimal numbers, and
 * UTC date and time text built from std::chrono and fmt.
 */
#include "tui/text.hpp"

#include <fmt/format.h>

#include "term/glyphs.hpp"

namespace vorn::tui {

bool is_char(const vorn_config::KeyEvent& key, char32_t c) {
  // Only the code and character are compared, so Ctrl+q or Alt+q also match 'q'.
  return key.code == vorn_config::KeyCode::Char && key.ch == c;
}

std::string key_label(const vorn_config::KeyCombo& combo) { return "[" + combo.to_string() + "]"; }

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    // Only the bytes a to z change; bytes of multi-byte UTF-8 characters are never in that range
    // and pass through.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns a view into the caller's text, so that text must outlive it; an all-blank input gives an
// empty view.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    // The separator is added only once the output is non-empty, so leading empty items add
    // nothing: {"", "a"} with "," gives "a".
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  // Width comes from vorn_term::text_width rather than the byte count, so multi-byte characters do
  // not cut the padding short.
  const std::size_t w = vorn_term::text_width(text);
  if (w < width) out.append(width - w, ' ');
  return out;
}

std::string fixed_decimals(double value, int places) { return fmt::format("{:.{}f}", value, places); }

UtcFields utc_fields(std::chrono::sys_time<std::chrono::nanoseconds> t) {
  // floor rather than truncation keeps times before 1970 correct: one nanosecond before the epoch
  // gives 1969-12-31 23:59:59.
  const auto secs = std::chrono::floor<std::chrono::seconds>(t);
  const auto day = std::chrono::floor<std::chrono::days>(secs);
  const std::chrono::year_month_day ymd{day};
  // secs - day is always within one day, so the hours stay in 0..23.
  const std::chrono::hh_mm_ss hms{secs - day};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
          static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
          static_cast<long>(hms.seconds().count())};
}

std::string utc_date_time_text(std::chrono::sys_time<std::chrono::nanoseconds> t) {
  const auto f = utc_fields(t);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", f.year, f.month, f.day, f.hour, f.minute, f.second);
}

std::string utc_time_of_day_text(std::chrono::sys_time<std::chrono::nanoseconds> t) {
  const auto f = utc_fields(t);
  return fmt::format("{:02}:{:02}:{:02}", f.hour, f.minute, f.second);
}

}  // namespace vorn::tui
