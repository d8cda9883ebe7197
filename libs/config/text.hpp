// Small Unicode helpers over UTF-8 text: validity, code points, full lower-case
// mapping and White_Space trimming.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_config {

bool is_valid_utf8(std::string_view s);

// Code points of valid UTF-8 text; nullopt when the text is not valid UTF-8.
std::optional<std::vector<char32_t>> code_points(std::string_view s);
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(char32_t c);

// The full Unicode lower-case mapping (İ becomes "i" + U+0307, not "i").
std::string to_lower(std::string_view s);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// `s` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view s);

}  // namespace vorn_config
