/*
 * Parses and prints RFC 3339 date-times as nanosecond UTC instants. Scanner consumes a string_view
 * from the front and keeps only its first error. parse_rfc3339 runs it over the date, the
 * separator, then the time, fraction and offset, and rejects anything left after white space. The
 * fields are combined in 128-bit arithmetic and range-checked before being narrowed to int64
 * nanoseconds. format_rfc3339 does floor division of the nanosecond count into days, seconds of
 * day and a sub-second rest.
 */
#include "codec/time.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace vorn_codec {
namespace {

// These pointers become the std::string error of parse_rfc3339, so callers see exactly these
// words.
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kTooLong = "trailing input";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A left-to-right reader of date-time text with the usual leniency: white space
// may stand before numbers and around separators; the year may carry a sign.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  const char* error = nullptr;
  bool ok() const { return error == nullptr; }
  // Only the first failure is recorded; every false result from the scanner's readers passes
  // through here, so error is set whenever one returns false.
  bool fail(const char* e) {
    if (!error) error = e;
    return false;
  }
  std::string_view rest() const { return s_; }

  void skip_space() {
    while (!s_.empty() && is_space(s_.front())) s_.remove_prefix(1);
  }

  // Between `min` and `max` digits.
  bool number(std::size_t min, std::size_t max, std::int64_t& out) {
    // Reads at least min and at most max digits and stops at the first non-digit once min is
    // reached. For example, "7:" with min 1 and max 2 gives 7 and leaves ":".
    if (s_.size() < min) return fail(kTooShort);
    std::int64_t n = 0;
    std::size_t i = 0;
    for (; i < max && i < s_.size(); ++i) {
      char c = s_[i];
      if (!is_digit(c)) {
        if (i < min) return fail(kInvalid);
        break;
      }
      // This checks n*10+d <= INT64_MAX without overflowing; the unlimited-width signed year
      // depends on it.
      if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return fail(kOutOfRange);
      n = n * 10 + (c - '0');
    }
    s_.remove_prefix(i);
    out = n;
    return true;
  }

  // A width of 2 means 1 or 2 digits. Month "012" is read as 1, and the following literal('-')
  // then fails on "2".
  bool field(std::size_t width, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    skip_space();
    if (!number(1, width, out)) return false;
    if (out < lo || out > hi) return fail(kOutOfRange);
    return true;
  }

  // An unsigned year has at most 4 digits. A signed year may be any length up to the int32 range,
  // so "+12345" passes here and is rejected by the ±32767 check in parse_rfc3339.
  bool year(std::int64_t& out) {
    skip_space();
    if (!s_.empty() && (s_.front() == '-' || s_.front() == '+')) {
      bool negative = s_.front() == '-';
      s_.remove_prefix(1);
      if (!number(1, std::numeric_limits<std::size_t>::max(), out)) return false;
      if (negative) out = -out;
    } else if (!number(1, 4, out)) {
      return false;
    }
    if (out < std::numeric_limits<std::int32_t>::min() || out > std::numeric_limits<std::int32_t>::max()) {
      return fail(kOutOfRange);
    }
    return true;
  }

  bool literal(char c) {
    skip_space();
    if (s_.empty()) return fail(kTooShort);
    if (s_.front() != c) return fail(kInvalid);
    s_.remove_prefix(1);
    return true;
  }

  // "." and 1+ digits; digits after the ninth are read and dropped.
  bool fraction(std::int64_t& nanos) {
    nanos = 0;
    if (s_.empty() || s_.front() != '.') return true;
    s_.remove_prefix(1);
    std::size_t before = s_.size();
    std::int64_t v;
    if (!number(1, 9, v)) return false;
    std::size_t digits = before - s_.size();
    for (std::size_t i = digits; i < 9; ++i) v *= 10;
    nanos = v;
    while (!s_.empty() && is_digit(s_.front())) s_.remove_prefix(1);
    return true;
  }

  // "Z", "UTC" or a signed hours:minutes offset, in seconds east of UTC.
  bool offset(std::int64_t& seconds) {
    // "UTC" is matched case-insensitively, before the one-character forms.
    skip_space();
    if (s_.size() >= 3 && (s_[0] == 'U' || s_[0] == 'u') && (s_[1] == 'T' || s_[1] == 't') &&
        (s_[2] == 'C' || s_[2] == 'c')) {
      s_.remove_prefix(3);
      seconds = 0;
      return true;
    }
    if (s_.empty()) return fail(kTooShort);
    bool negative;
    if (s_.front() == 'Z' || s_.front() == 'z') {
      s_.remove_prefix(1);
      seconds = 0;
      return true;
    } else if (s_.front() == '+' || s_.front() == '-') {
      negative = s_.front() == '-';
      s_.remove_prefix(1);
    } else if (s_.starts_with("\u2212")) {
      negative = true;
      s_.remove_prefix(3);
    } else {
      return fail(kInvalid);
    }
    if (s_.size() < 2) return fail(kTooShort);
    if (!is_digit(s_[0]) || !is_digit(s_[1])) return fail(kInvalid);
    // Hours must be exactly two digits and are not range-checked here; the whole offset is checked
    // in parse_rfc3339. "+05:30" and "+0530" both give 19800, because any run of colons and spaces
    // may separate hours and minutes.
    std::int64_t hours = (s_[0] - '0') * 10 + (s_[1] - '0');
    s_.remove_prefix(2);
    while (!s_.empty() && (s_.front() == ':' || is_space(s_.front()))) s_.remove_prefix(1);
    if (s_.size() < 2) return fail(kTooShort);
    // A first minute digit of 6–9 is out of range rather than invalid.
    if (s_[0] >= '6' && s_[0] <= '9' && is_digit(s_[1])) return fail(kOutOfRange);
    if (s_[0] < '0' || s_[0] > '5' || !is_digit(s_[1])) return fail(kInvalid);
    std::int64_t minutes = (s_[0] - '0') * 10 + (s_[1] - '0');
    s_.remove_prefix(2);
    seconds = (hours * 3600 + minutes * 60) * (negative ? -1 : 1);
    return true;
  }

 private:
  std::string_view s_;
};

}  // namespace

UtcTime utc_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text) {
  Scanner sc(text);
  std::int64_t year, month, day, hour, minute, second, nanos, offset;
  bool ok = sc.year(year) && sc.literal('-') && sc.field(2, 1, 12, month) && sc.literal('-') &&
            sc.field(2, 1, 31, day);
  if (ok) {
    auto rest = sc.rest();
    // The separator is looked at before any space is skipped, so a single space can be the
    // separator.
    if (rest.empty()) return std::unexpected(kTooShort);
    if (rest.front() != 'T' && rest.front() != 't' && rest.front() != ' ') return std::unexpected(kInvalid);
    // A fresh Scanner reads the time part; its error starts empty, since the date succeeded.
    sc = Scanner(rest.substr(1));
    ok = sc.field(2, 0, 23, hour) && sc.literal(':') && sc.field(2, 0, 59, minute) && sc.literal(':') &&
         sc.field(2, 0, 60, second) && sc.fraction(nanos) && sc.offset(offset);
  }
  if (!ok) return std::unexpected(sc.error);
  auto rest = sc.rest();
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  if (!rest.empty()) return std::unexpected(kTooLong);
  // Two-digit hours allow offsets up to 99×3600+59×60 = 359940 seconds; anything of a full day or
  // more is refused.
  if (offset <= -86400 || offset >= 86400) return std::unexpected(kOutOfRange);

  using namespace std::chrono;
  year_month_day ymd{std::chrono::year{static_cast<int>(year)}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  // Days up to 31 passed the field check, so ymd.ok() is what rejects "2023-02-29". The year
  // bounds are those of std::chrono::year.
  if (year < -32767 || year > 32767 || !ymd.ok()) return std::unexpected(kOutOfRange);
  // Seconds since the epoch, in a range wide enough that nothing overflows before the check.
  __int128 secs = static_cast<__int128>(sys_days(ymd).time_since_epoch().count()) * 86400 + hour * 3600 +
                  minute * 60 + second - offset;
  // Second 60 spills into the next minute: "23:59:60Z" lands on 00:00:00 of the next day. Anything
  // outside the int64 nanosecond span of about ±292 years around 1970 is out of range.
  __int128 ns = secs * 1'000'000'000 + nanos;
  if (ns < std::numeric_limits<std::int64_t>::min() || ns > std::numeric_limits<std::int64_t>::max()) {
    return std::unexpected(kOutOfRange);
  }
  return UtcTime(nanoseconds(static_cast<std::int64_t>(ns)));
}

std::string format_rfc3339(UtcTime t, Fraction fraction, Offset offset) {
  using namespace std::chrono;
  // Split in plain integers: the whole days before the earliest instant lie
  // outside the nanosecond range, so they cannot be a nanosecond duration.
  const std::int64_t ns = t.time_since_epoch().count();
  // Floor division: ns = -1 gives sub 999999999 and all_secs -1, then s 86399 and day_count -1,
  // which prints 1969-12-31T23:59:59.999999999.
  std::int64_t all_secs = ns / 1'000'000'000;
  std::int64_t sub = ns % 1'000'000'000;  // 0..999'999'999 after the adjustment
  if (sub < 0) {
    sub += 1'000'000'000;
    --all_secs;
  }
  std::int64_t day_count = all_secs / 86400;
  std::int64_t s = all_secs % 86400;
  if (s < 0) {
    s += 86400;
    --day_count;
  }
  const year_month_day ymd{sys_days{std::chrono::days{day_count}}};
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                        static_cast<long long>(s % 60));
  // n is the number of characters snprintf wrote into buf.
  std::string out(buf, static_cast<std::size_t>(n));
  int digits = 0;
  switch (fraction) {
    // Auto picks the fewest digits that hold sub exactly: 120000000 gives ".120", and 500 gives
    // nine digits.
    case Fraction::Auto: digits = sub == 0 ? 0 : sub % 1'000'000 == 0 ? 3 : sub % 1'000 == 0 ? 6 : 9; break;
    case Fraction::None: digits = 0; break;
    case Fraction::Millis: digits = 3; break;
    case Fraction::Micros: digits = 6; break;
    case Fraction::Nanos: digits = 9; break;
  }
  if (digits > 0) {
    // All nine digits are printed zero-padded and only the first `digits` are kept, so the
    // fraction is cut, not rounded: 123456789 as Millis gives ".123".
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(sub));
    out.append(buf, static_cast<std::size_t>(1 + digits));
  }
  // Only the spelling of the offset changes; the time written is always UTC.
  out += offset == Offset::Z ? "Z" : "+00:00";
  return out;
}

}  // namespace vorn_codec
