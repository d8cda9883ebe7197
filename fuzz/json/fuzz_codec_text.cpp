// The text codecs on arbitrary bytes: RFC 3339 times, UUIDs and decimal
// amounts. Whatever reads must write back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/decimal.hpp"
#include "codec/time.hpp"
#include "codec/uuid.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned decimals = data[0] % 40;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (auto t = vorn_codec::parse_rfc3339(text)) {
    auto back = vorn_codec::parse_rfc3339(vorn_codec::format_rfc3339(*t));
    check(back && *back == *t);
  } else {
    // The date-time reader's four messages.
    const std::string& e = t.error();
    check(e == "input contains invalid characters" || e == "premature end of input" ||
          e == "input is out of range" || e == "trailing input");
  }
  if (auto u = vorn_codec::parse_uuid(text)) {
    check(vorn_codec::parse_uuid(vorn_codec::to_string(*u)) == *u);
  } else {
    check(!u.error().empty());
  }
  if (auto units = vorn_codec::parse_units(text, decimals)) {
    check(vorn_codec::parse_units(vorn_codec::format_units(*units, decimals), decimals) == *units);
  }
  if (auto units = vorn_codec::parse_units_u128(text, decimals)) {
    check(vorn_codec::parse_units_u128(vorn_codec::format_units_u128(*units, decimals), decimals) == *units);
  }
  return 0;
}
