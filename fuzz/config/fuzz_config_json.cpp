// The stored settings, key bindings and wallet configuration are read back from
// the database; a damaged row must give an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vorn_config::Config::from_json(text, "{}", "{}");
  (void)vorn_config::Config::from_json("{}", text, "{}");
  (void)vorn_config::Config::from_json("{}", "{}", text);
  return 0;
}
