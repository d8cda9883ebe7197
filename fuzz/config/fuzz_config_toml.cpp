// config.toml as the user (or an older version) left it: the bootstrap form and
// the legacy form of the whole configuration. A damaged file must give an error
// text, never a crash; a legacy file that reads must survive its move into the
// stored JSON forms unchanged, and a bootstrap form must write back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "config/toml_forms.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vorn_fuzz::check;

void legacy(std::string_view text) {
  auto config = vorn_config::legacy_config_from_toml(text);
  if (!config) {
    check(!config.error().empty(), "a refused legacy file has a reason");
    return;
  }
  auto settings = vorn_config::Config::settings_to_json(*config);
  auto keys = vorn_config::Config::keybindings_to_json(*config);
  auto wallet = vorn_config::Config::wallet_config_to_json(*config);
  if (!settings || !keys || !wallet) return;  // a path that is not UTF-8 has no JSON form
  auto back = vorn_config::Config::from_json(*settings, *keys, *wallet);
  check(back.has_value(), "the stored forms of a legacy file read again", *settings + *keys + *wallet);
  check(*back == *config, "the stored forms of a legacy file read to the same configuration",
        *settings + *keys + *wallet);
}

void bootstrap(std::string_view text) {
  auto b = vorn_config::bootstrap_from_toml(text);
  if (!b) {
    check(!b.error().empty(), "a refused bootstrap file has a reason");
    return;
  }
  auto written = vorn_config::bootstrap_to_toml(*b);
  if (!written) return;  // a path that is not UTF-8
  auto again = vorn_config::bootstrap_from_toml(*written);
  check(again.has_value() && again->db_path == b->db_path, "the bootstrap form writes back to itself", *written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vorn_fuzz::as_text(data, size);
  legacy(text);
  bootstrap(text);
  return 0;
}
