// ASCII case folding for protocol words, option names and media types; text
// meant for people goes through the Unicode mapping (vorn_config::to_lower).
#pragma once

#include <string>
#include <string_view>

namespace vorn_codec {

// `text` with A-Z mapped to a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace vorn_codec
