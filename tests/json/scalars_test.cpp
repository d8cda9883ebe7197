/*
 * Tests the typed readers that turn JSON text or a parsed Value into integers, floats, booleans,
 * strings, optionals, vectors, maps, UUIDs and times, and the exact error text each one reports.
 * text_result runs a reader through from_text and folds either outcome into one string, so a
 * single EXPECT_EQ covers success and failure. Container readers take an element reader, so an
 * error inside a sequence carries that element's position. The last test calls read_struct
 * directly on parsed Values with a chosen Source.
 */
#include <gtest/gtest.h>

#include "json/codec_values.hpp"
#include "json/read.hpp"

namespace {

using vorn_json::In;
using vorn_json::Value;

// Arithmetic results are printed with std::to_string, so true shows as "ok 1" and doubles with six
// decimals ("ok 7.000000"); any other result type only reports "ok".
template <class F>
std::string text_result(std::string_view text, F&& read) {
  auto r = vorn_json::from_text(text, read);
  if (!r) return r.error().to_string();
  if constexpr (std::is_arithmetic_v<std::decay_t<decltype(*r)>>) {
    return "ok " + std::to_string(*r);
  } else {
    return "ok";
  }
}

TEST(Scalars, IntegerRanges) {
  EXPECT_EQ(text_result("255", vorn_json::read_u8), "ok 255");
  // Scalar errors point just past the token's last character: "256" ends at column 3.
  EXPECT_EQ(text_result("256", vorn_json::read_u8), "invalid value: integer `256`, expected u8 at line 1 column 3");
  EXPECT_EQ(text_result("4294967296", vorn_json::read_u32),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(text_result("18446744073709551615", vorn_json::read_u64), "ok 18446744073709551615");
  EXPECT_EQ(text_result("-1", vorn_json::read_u64), "invalid value: integer `-1`, expected u64 at line 1 column 2");
  EXPECT_EQ(text_result("9223372036854775807", vorn_json::read_i64), "ok 9223372036854775807");
  EXPECT_EQ(text_result("-9223372036854775808", vorn_json::read_i64), "ok -9223372036854775808");
  EXPECT_EQ(text_result("9223372036854775808", vorn_json::read_i64),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  EXPECT_EQ(text_result("1.5", vorn_json::read_i64), "invalid type: floating point `1.5`, expected i64 at line 1 column 3");
  EXPECT_EQ(text_result("-2147483649", vorn_json::read_i32),
            "invalid value: integer `-2147483649`, expected i32 at line 1 column 11");
  // Container values are reported at column 0 here, unlike scalars, which are reported at the end
  // of the token.
  EXPECT_EQ(text_result("[1]", vorn_json::read_i32), "invalid type: sequence, expected i32 at line 1 column 0");
  EXPECT_EQ(text_result("7", vorn_json::read_f64), "ok 7.000000");
  EXPECT_EQ(text_result("-7", vorn_json::read_f64), "ok -7.000000");
  // A string is not turned into a number; its column counts the closing quote, 3 for "7".
  EXPECT_EQ(text_result("\"7\"", vorn_json::read_f64), "invalid type: string \"7\", expected f64 at line 1 column 3");
}

TEST(Scalars, BoolAndString) {
  EXPECT_EQ(text_result("true", vorn_json::read_bool), "ok 1");
  EXPECT_EQ(text_result("null", vorn_json::read_bool), "invalid type: null, expected a boolean at line 1 column 4");
  EXPECT_EQ(text_result("\"s\"", vorn_json::read_string), "ok");
  EXPECT_EQ(text_result("5", vorn_json::read_string), "invalid type: integer `5`, expected a string at line 1 column 1");
}

TEST(Containers, OptionalVecMap) {
  auto opt = [](In in) { return vorn_json::read_optional(in, vorn_json::read_u8); };
  EXPECT_EQ(vorn_json::from_text("null", opt).value(), std::nullopt);
  EXPECT_EQ(vorn_json::from_text("3", opt).value(), 3);
  auto vec = [](In in) { return vorn_json::read_vec(in, vorn_json::read_string); };
  EXPECT_EQ(vorn_json::from_text("[\"a\",\"b\"]", vec).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(vorn_json::from_text("{}", vec).error().to_string(), "invalid type: map, expected a sequence at line 1 column 0");
  // The element's error keeps its own position: " false" on the second line ends at column 6.
  EXPECT_EQ(vorn_json::from_text("[\"a\",\n false]", vec).error().to_string(),
            "invalid type: boolean `false`, expected a string at line 2 column 6");
  auto map = [](In in) { return vorn_json::read_map(in, vorn_json::read_u8); };
  // Duplicate keys collapse into one entry with the last value, so "b" holds 3 and the map has two
  // keys.
  auto m = vorn_json::from_text("{\"b\":1,\"a\":2,\"b\":3}", map).value();
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["b"], 3);
  EXPECT_EQ(vorn_json::from_text("null", map).error().to_string(), "invalid type: null, expected a map at line 1 column 4");
}

TEST(CodecValues, UuidAndTime) {
  // Uppercase UUID text is accepted and printed back in lowercase.
  EXPECT_EQ(vorn_codec::to_string(
                vorn_json::from_text("\"67E55044-10B1-426F-9247-BB680E5FE0C8\"", vorn_json::read_uuid).value()),
            "67e55044-10b1-426f-9247-bb680e5fe0c8");
  // Column 8 is the closing quote of "67e55" inside the array.
  EXPECT_EQ(vorn_json::from_text("[\"67e55\"]", [](In in) { return vorn_json::read_vec(in, vorn_json::read_uuid); })
                .error()
                .to_string(),
            "UUID parsing failed: invalid length: expected length 32 for simple format, found 5 at line 1 column 8");
  EXPECT_EQ(vorn_json::from_text("5", vorn_json::read_uuid).error().to_string(),
            "invalid type: integer `5`, expected a formatted UUID string at line 1 column 1");
  // The +02:00 offset is folded into the time: 10:30 local becomes 08:30 written with a Z suffix.
  auto t = vorn_json::from_text("\"2025-03-01T10:30:00+02:00\"", vorn_json::read_time).value();
  EXPECT_EQ(vorn_json::write_time(t), Value("2025-03-01T08:30:00Z"));
  EXPECT_EQ(vorn_json::from_text("\"2025-03-01\"", vorn_json::read_time).error().to_string(),
            "premature end of input at line 1 column 12");
  EXPECT_EQ(vorn_json::from_text("null", vorn_json::read_time).error().to_string(),
            "invalid type: null, expected an RFC 3339 formatted date and time string at line 1 column 4");
  auto value = vorn_json::parse("\"x\"").value();
  // Reading from an already parsed Value has no text to point into, so the error has no position.
  EXPECT_EQ(vorn_json::from_value(value, vorn_json::read_time).error().to_string(), "input contains invalid characters");
  vorn_codec::Uuid u{};
  // Setting only byte 15 shows that it lands in the final hex pair of the written text.
  u.bytes[15] = 1;
  EXPECT_EQ(vorn_json::write_uuid(u), Value("00000000-0000-0000-0000-000000000001"));
}

}  // namespace

namespace {

// With one declared field the count reads "1 element" in the singular, and the wording depends on
// Source: Content says "in sequence", Value names the struct.
TEST(Records, SingleFieldCountsInSingular) {
  static constexpr vorn_json::Field kOne[] = {{"revoked_at"}};
  static constexpr vorn_json::StructSpec kSpec{"struct variant E::TokenRevoked", kOne};
  auto read = [](In in) -> std::expected<int, vorn_json::Error> {
    auto r = vorn_json::read_struct(in, kSpec, [](std::size_t, In) -> std::expected<void, vorn_json::Error> { return {}; });
    if (!r) return std::unexpected(r.error());
    return 0;
  };
  auto v = vorn_json::parse("[1,2]").value();
  EXPECT_EQ(read(In{v, vorn_json::Source::Content}).error().to_string(), "invalid length 2, expected 1 element in sequence");
  auto empty = vorn_json::parse("[]").value();
  EXPECT_EQ(read(In{empty, vorn_json::Source::Value}).error().to_string(),
            "invalid length 0, expected struct variant E::TokenRevoked with 1 element");
  // With no fields declared and the third member true, an object with any key fails as an unknown
  // field.
  static constexpr vorn_json::StructSpec kNone{"struct Empty", {}, true};
  auto obj = vorn_json::parse("{\"x\":1}").value();
  EXPECT_EQ(vorn_json::read_struct(In{obj, vorn_json::Source::Value}, kNone,
                                   [](std::size_t, In) -> std::expected<void, vorn_json::Error> { return {}; })
                .error()
                .to_string(),
            "unknown field `x`, there are no fields");
}

}  // namespace
