// Small text and key helpers that every tab of the terminal interface uses.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_combo.hpp"

namespace vorn::tui {

// The key is the character `c` (whatever its modifiers).
bool is_char(const vorn_config::KeyEvent& key, char32_t c);
// A key as the hints show it: "[Ctrl+Q]".
std::string key_label(const vorn_config::KeyCombo& combo);
// An ASCII digit.
bool is_digit(char32_t c);
// `text` with ASCII letters in upper case ("devnet" -> "DEVNET").
std::string upper_ascii(std::string_view text);
// ASCII white space: space, tab, line feed, carriage return, vertical tab, form feed.
bool is_blank(char c);
// `text` without ASCII white space at either end.
std::string_view trim_blanks(std::string_view text);
bool contains(std::string_view text, std::string_view part);
// The items with `separator` between them.
std::string join(const std::vector<std::string>& items, std::string_view separator);
// `text` padded with blanks to `width` terminal columns; unchanged when wider.
std::string pad_right(std::string_view text, std::size_t width);
// `value` with exactly `places` decimals, rounded ("0.1235" for 0.12345, 4).
std::string fixed_decimals(double value, int places);

// A UTC instant's date and time of day to the second, for the screens' own
// forms of it.
struct UtcFields {
  int year;
  unsigned month, day;
  long hour, minute, second;
};
UtcFields utc_fields(std::chrono::sys_time<std::chrono::nanoseconds> t);
// "2024-05-01 13:04:05 UTC"
std::string utc_date_time_text(std::chrono::sys_time<std::chrono::nanoseconds> t);
// "13:04:05"
std::string utc_time_of_day_text(std::chrono::sys_time<std::chrono::nanoseconds> t);

}  // namespace vorn::tui
