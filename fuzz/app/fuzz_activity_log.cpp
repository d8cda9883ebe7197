// Lines of the activity log (a file anyone with the account may have edited)
// and the option texts of `logs export`. A line that reads must write back to a
// line that reads back to the same line; the option readers refuse with their own
// texts only, and a time they accept is one they can read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/time.hpp"
#include "log_export.hpp"
#include "support/fuzz_check.hpp"
#include "tui/log_entry.hpp"

namespace {

using vorn_fuzz::check;

void log_line(std::string_view line) {
  auto entry = vorn::LogEntry::deserialize(line);
  if (!entry) return;
  const std::string written = entry->to_json_compact();
  check(written.find('\n') == std::string::npos, "an entry is one line", written);
  // Metadata objects are written with their keys in order, so the entry read
  // back may differ in member order only: it writes the same line.
  auto again = vorn::LogEntry::deserialize(written);
  check(again.has_value() && again->to_json_compact() == written, "a written entry reads back to the same line",
        written);
  (void)entry->to_json_pretty();
  (void)entry->to_human_readable();
  (void)entry->abbreviated();
}

bool is_plain_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

void export_options(std::string_view text) {
  // A fixed "now" keeps every run of an input the same.
  const auto now = vorn_codec::parse_rfc3339("2024-06-15T12:00:00Z");
  check(now.has_value(), "the fixed time reads");
  if (auto t = vorn::parse_time(text, *now)) {
    const std::string written = vorn_codec::format_rfc3339(*t, vorn_codec::Fraction::Nanos);
    auto again = vorn::parse_time(written, *now);
    check(again.has_value() && *again == *t, "an accepted time reads again", written);
    if (is_plain_date(text)) check(written.starts_with(text), "a date is midnight of that date", written);
  } else {
    check(t.error().to_string() == "Invalid time format: '" + std::string(text) +
                                       "' (expected: 1h, 7d, 30m, or ISO 8601 date/datetime)",
          "the time refusal's text", t.error().to_string());
  }
  if (auto l = vorn::parse_level(text); !l) {
    check(l.error().to_string() == "Invalid level: '" + std::string(text) + "' (valid: debug, info, warn, error)",
          "the level refusal's text", l.error().to_string());
  }
  if (auto c = vorn::parse_category(text); !c) {
    check(c.error().to_string() ==
              "Invalid category: '" + std::string(text) + "' (valid: wallet, slk, request, transaction, system)",
          "the category refusal's text", c.error().to_string());
  }
  std::size_t consumed = 0;
  if (auto p = vorn::password_from_bytes(text, &consumed)) {
    check(consumed >= 1 && consumed <= text.size(), "a password ends inside the input");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vorn_fuzz::as_text(data, size);
  for (auto line : vorn_fuzz::split_all(text, '\n')) log_line(line);
  export_options(text);
  return 0;
}
