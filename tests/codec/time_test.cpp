/*
 * Tests the RFC 3339 codec. parse_rfc3339 reads a timestamp with any offset into a UtcTime or
 * returns an error text, and format_rfc3339 writes a UtcTime back in UTC with a chosen fraction
 * style and zone marker. The reparsed helper chains the two, so each case compares normalised
 * text. Cases cover offset arithmetic across day, year and leap-day boundaries, fraction lengths,
 * each error message, the writer's fraction rule, and the extreme instants a nanosecond UtcTime
 * can hold.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "codec/time.hpp"

namespace {

using namespace std::chrono;
using vorn_codec::format_rfc3339;
using vorn_codec::Fraction;
using vorn_codec::Offset;
using vorn_codec::parse_rfc3339;
using vorn_codec::UtcTime;

// Returns the UTC text of a parsed timestamp, or "error: " plus the message, so a failing case
// shows its error in the mismatch output.
std::string reparsed(std::string_view text) {
  auto t = parse_rfc3339(text);
  return t ? format_rfc3339(*t) : "error: " + t.error();
}

TEST(Rfc3339, ReadsAnyOffsetIntoUtc) {
  struct Case {
    const char* in;
    const char* utc;
  };
  // An offset is undone to reach UTC: 10:30+02:00 becomes 08:30Z, while 08:30-05:30 adds five and
  // a half hours to give 14:00Z. Lower-case t and z, a space separator, an offset without a colon
  // and a space before the offset are all accepted, and second 60 rolls into the next minute. The
  // writer uses 3, 6 or 9 fraction digits as the value needs, and drops an all-zero fraction.
  const Case cases[] = {
      {"2025-03-01T08:30:00Z", "2025-03-01T08:30:00Z"},
      {"2025-03-01T10:30:00+02:00", "2025-03-01T08:30:00Z"},
      {"2025-03-01T08:30:00-05:30", "2025-03-01T14:00:00Z"},
      {"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00Z"},
      {"2025-03-01T00:30:00+01:00", "2025-02-28T23:30:00Z"},
      {"2024-02-29T12:00:00+00:00", "2024-02-29T12:00:00Z"},
      {"2025-03-01t08:30:00z", "2025-03-01T08:30:00Z"},
      {"2025-03-01 08:30:00Z", "2025-03-01T08:30:00Z"},
      {"2025-03-01T08:30:00+0200", "2025-03-01T06:30:00Z"},
      {"2025-03-01T08:30:00 +02:00", "2025-03-01T06:30:00Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999Z"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      // Fractions of every length from one to nine digits, and longer ones cut.
      {"2025-03-01T08:30:00.1Z", "2025-03-01T08:30:00.100Z"},
      {"2025-03-01T08:30:00.12Z", "2025-03-01T08:30:00.120Z"},
      {"2025-03-01T08:30:00.123Z", "2025-03-01T08:30:00.123Z"},
      {"2025-03-01T08:30:00.1234Z", "2025-03-01T08:30:00.123400Z"},
      {"2025-03-01T08:30:00.12345Z", "2025-03-01T08:30:00.123450Z"},
      {"2025-03-01T08:30:00.123456Z", "2025-03-01T08:30:00.123456Z"},
      {"2025-03-01T08:30:00.1234567Z", "2025-03-01T08:30:00.123456700Z"},
      {"2025-03-01T08:30:00.12345678Z", "2025-03-01T08:30:00.123456780Z"},
      {"2025-03-01T08:30:00.123456789Z", "2025-03-01T08:30:00.123456789Z"},
      {"2025-03-01T08:30:00.1234567891Z", "2025-03-01T08:30:00.123456789Z"},
      {"2025-03-01T08:30:00.000Z", "2025-03-01T08:30:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(reparsed(c.in), c.utc) << c.in;
}

TEST(Rfc3339, ErrorTexts) {
  struct Case {
    const char* in;
    const char* error;
  };
  // Each failure maps to one of four fixed messages. Truncated text is premature end, and a wrong
  // separator or non-digit is invalid characters. A field outside its calendar or clock range,
  // such as day 30 of February or an offset of 24 hours or 60 minutes, is out of range, as is year
  // 9999, past the last instant a UtcTime holds. Anything after a complete timestamp is trailing
  // input.
  const Case cases[] = {
      {"", "premature end of input"},
      {"2025-03-01", "premature end of input"},
      {"2025-03-01T08:30", "premature end of input"},
      {"2025-03-01T08:30:00", "premature end of input"},
      {"2025-03-01T08:30:00.", "premature end of input"},
      {"2025-03-01T08:30:00+05", "premature end of input"},
      {"abc", "input contains invalid characters"},
      {"2025/03/01T08:30:00Z", "input contains invalid characters"},
      {"2025-03-01X08:30:00Z", "input contains invalid characters"},
      {"2025-03-01T08:30:00Q", "input contains invalid characters"},
      {"2025-03-01T08:30:00+ab:00", "input contains invalid characters"},
      {"2025-13-01T00:00:00Z", "input is out of range"},
      {"2025-00-01T00:00:00Z", "input is out of range"},
      {"2025-02-30T00:00:00Z", "input is out of range"},
      {"2025-03-01T24:00:00Z", "input is out of range"},
      {"2025-03-01T23:60:00Z", "input is out of range"},
      {"2025-03-01T23:59:61Z", "input is out of range"},
      {"2025-03-01T08:30:00+05:60", "input is out of range"},
      {"2025-03-01T08:30:00+24:00", "input is out of range"},
      {"9999-12-31T23:59:59Z", "input is out of range"},
      {"2025-03-01T08:30:00Zx", "trailing input"},
      {"2025-03-01T08:30:00Z 1", "trailing input"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.in);
    ASSERT_FALSE(t) << c.in;
    EXPECT_EQ(t.error(), c.error) << c.in;
  }
}

TEST(Rfc3339, WriterFractionRule) {
  // 08:30 on 2025-03-01 with no sub-second part, so each case below adds only the fraction under
  // test.
  UtcTime base = sys_days{year{2025} / 3 / 1} + 8h + 30min;
  EXPECT_EQ(format_rfc3339(base), "2025-03-01T08:30:00Z");
  EXPECT_EQ(format_rfc3339(base + 250ms), "2025-03-01T08:30:00.250Z");
  EXPECT_EQ(format_rfc3339(base + 1us), "2025-03-01T08:30:00.000001Z");
  EXPECT_EQ(format_rfc3339(base + 1500us), "2025-03-01T08:30:00.001500Z");
  // In Auto mode the writer uses three digits for whole milliseconds, six for whole microseconds
  // and nine otherwise; so 1500us prints as .001500, and 1ns needs all nine.
  EXPECT_EQ(format_rfc3339(base + 1ns), "2025-03-01T08:30:00.000000001Z");
  // A fixed Fraction mode truncates or pads to its own width whatever the value: None drops the
  // 1ns, and Millis shows it as .000.
  EXPECT_EQ(format_rfc3339(base + 1ns, Fraction::None), "2025-03-01T08:30:00Z");
  EXPECT_EQ(format_rfc3339(base + 1ns, Fraction::Millis), "2025-03-01T08:30:00.000Z");
  EXPECT_EQ(format_rfc3339(base, Fraction::Micros), "2025-03-01T08:30:00.000000Z");
  EXPECT_EQ(format_rfc3339(base + 5ms, Fraction::Nanos), "2025-03-01T08:30:00.005000000Z");
  // PlusZeros writes the UTC offset as +00:00 in place of Z.
  EXPECT_EQ(format_rfc3339(base + 250ms, Fraction::Auto, Offset::PlusZeros), "2025-03-01T08:30:00.250+00:00");
  // One nanosecond before the epoch must borrow into the previous day and second rather than
  // produce a negative fraction.
  EXPECT_EQ(format_rfc3339(UtcTime{} - 1ns), "1969-12-31T23:59:59.999999999Z");
}

// The first and last representable instants: their day starts (or ends) outside
// the nanosecond range, which the writer must not compute as a duration.
TEST(Rfc3339, WritesTheRangeEnds) {
  const UtcTime first{std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::min())};
  const UtcTime last{std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max())};
  EXPECT_EQ(format_rfc3339(first), "1677-09-21T00:12:43.145224192Z");
  EXPECT_EQ(format_rfc3339(last), "2262-04-11T23:47:16.854775807Z");
  // Parsing the written text back must give the same instant, so the reader also reaches both ends
  // without leaving the int64 nanosecond range.
  for (UtcTime t : {first, last}) EXPECT_EQ(parse_rfc3339(format_rfc3339(t)).value(), t);
}

TEST(Rfc3339, NowRoundTrips) {
  // Whatever fraction the live clock reading carries must survive the write and read.
  UtcTime now = vorn_codec::utc_now();
  EXPECT_EQ(parse_rfc3339(format_rfc3339(now)).value(), now);
}

}  // namespace
