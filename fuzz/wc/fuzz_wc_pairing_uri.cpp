// Pairing URIs pasted by the user from a DApp page. A refusal is one of the
// pairing reader's kinds; the short label shown for an accepted URI never
// carries anything of its query (where the key is) along.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/fuzz_check.hpp"
#include "wc/actor.hpp"
#include "wc/pairing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorn_fuzz::check;
  const auto text = vorn_fuzz::as_text(data, size);
  const std::string label = vorn_wc::pairing_label_topic(text);
  auto uri = vorn_wc::parse_pairing_uri(text);
  if (!uri) {
    const auto kind = uri.error().kind;
    check(kind == vorn_wc::WcErrorKind::InvalidPairingUri || kind == vorn_wc::WcErrorKind::InvalidHex ||
              kind == vorn_wc::WcErrorKind::InvalidKeyLength,
          "a refused pairing URI is a pairing, hex or key-length error", uri.error().to_string());
    (void)uri.error().to_string();
    return 0;
  }
  check(!uri->topic.empty(), "an accepted URI names a topic");
  // The label is taken from before the query, where the key rides.
  const bool prefixed = text.starts_with("wc:");
  check(prefixed ? text.substr(3).starts_with(label) && label.find_first_of("@?") == std::string::npos
                 : label == "unknown",
        "the label holds nothing of the query", label);
  (void)vorn_wc::is_pairing_expired_at(*uri, 1'700'000'000);
  return 0;
}
