/*
 * Tests the writer's compact and pretty output, float and integer text and key sorting, then the
 * parser's number kinds, byte spans, duplicate keys and prefix parsing, and last the helpers that
 * build error positions and messages. sample() builds one tree holding every scalar kind, escaped
 * characters and empty containers, and both writer tests compare it against the full expected
 * text. Value's push and set return the Value, so calls chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/write.hpp"

namespace {

using vorn_json::Member;
using vorn_json::Value;

Value sample() {
  Value list = Value::array();
  list.push(1).push(-2).push(1.5).push(true).push(nullptr).push("x\ny\"\\\x01\x7f/\xc3\xa9\t\r\b\f");
  Value inner = Value::object();
  Value out = Value::object();
  out.set("type", "demo").set("list", list).set("empty_list", Value::array()).set("empty", inner);
  Value nested = Value::object();
  nested.set("k", Value::array({Value(0u)}));
  out.set("nested", nested);
  return out;
}

TEST(Write, CompactHasNoWhitespaceAndEscapesControls) {
  EXPECT_EQ(vorn_json::to_compact(sample()),
            R"({"type":"demo","list":[1,-2,1.5,true,null,"x\ny\"\\\u0001)"
            "\x7f/\xc3\xa9"
            R"(\t\r\b\f"],"empty_list":[],"empty":{},"nested":{"k":[0]}})");
}

TEST(Write, PrettyUsesTwoSpacesAndKeepsEmptyContainersShort) {
  EXPECT_EQ(vorn_json::to_pretty(sample()),
            "{\n"
            "  \"type\": \"demo\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    -2,\n"
            "    1.5,\n"
            "    true,\n"
            "    null,\n"
            "    \"x\\ny\\\"\\\\\\u0001\x7f/\xc3\xa9\\t\\r\\b\\f\"\n"
            "  ],\n"
            "  \"empty_list\": [],\n"
            "  \"empty\": {},\n"
            "  \"nested\": {\n"
            "    \"k\": [\n"
            "      0\n"
            "    ]\n"
            "  }\n"
            "}");
  // A scalar at top level gets no line breaks.
  EXPECT_EQ(vorn_json::to_pretty(Value(5)), "5");
}

TEST(Write, FloatsInShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Floats print with the shortest digits that read back the same, whole values keep a trailing .0
  // so they parse back as Float, and exponents appear from 1e16 up and below 1e-5: 1e-5 is 0.00001
  // but 1e-6 stays 1e-6.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {123456.789, "123456.789"},
      {0.001, "0.001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_json::float_text(c.value), c.text);
    EXPECT_EQ(vorn_json::to_compact(Value(c.value)), c.text);
  }
  // Non-finite values have no JSON form and are written as null.
  EXPECT_EQ(vorn_json::to_compact(Value(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(vorn_json::to_compact(Value(std::nan(""))), "null");
}

TEST(Write, IntegersAtTheirLimits) {
  EXPECT_EQ(vorn_json::to_compact(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(vorn_json::to_compact(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(vorn_json::to_compact(Value(std::int64_t{0})), "0");
}

TEST(Write, SortKeysRecursiveLastWins) {
  Value inner = Value::object();
  inner.set("d", 1).set("c", 2);
  Value v = Value::object();
  // "b" is set twice but only its last value 3 appears; sort_keys orders keys by bytes, so "B"
  // comes before "a" and the two-byte é key comes last, and it reaches objects nested inside
  // arrays.
  v.set("b", 1).set("a", inner).set("b", 3).set("B", 0);
  Value list = Value::array();
  Value deep = Value::object();
  deep.set("z", 1).set("y", 2);
  list.push(deep);
  v.set("\xc3\xa9", list);
  vorn_json::sort_keys(v);
  EXPECT_EQ(vorn_json::to_compact(v), "{\"B\":0,\"a\":{\"c\":2,\"d\":1},\"b\":3,\"\xc3\xa9\":[{\"y\":2,\"z\":1}]}");
}

TEST(Parse, NumberKinds) {
  auto kind_of = [](std::string_view text) { return vorn_json::parse(text).value().kind(); };
  using vorn_json::Kind;
  EXPECT_EQ(kind_of("0"), Kind::UInt);
  EXPECT_EQ(kind_of("18446744073709551615"), Kind::UInt);
  // One past the u64 maximum no longer fits an integer and becomes Float, as does one below the
  // i64 minimum.
  EXPECT_EQ(kind_of("18446744073709551616"), Kind::Float);
  EXPECT_EQ(kind_of("-1"), Kind::Int);
  EXPECT_EQ(kind_of("-9223372036854775808"), Kind::Int);
  EXPECT_EQ(kind_of("-9223372036854775809"), Kind::Float);
  EXPECT_EQ(kind_of("1.0"), Kind::Float);
  EXPECT_EQ(kind_of("1e2"), Kind::Float);
  // -0 is parsed as Float, so its sign bit survives, which an integer zero could not keep.
  EXPECT_EQ(kind_of("-0"), Kind::Float);
  EXPECT_TRUE(std::signbit(vorn_json::parse("-0").value().as_float()));
  EXPECT_EQ(vorn_json::parse("-9223372036854775808").value().as_int(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(vorn_json::parse("1.5E+2").value().as_float(), 150.0);
  EXPECT_EQ(vorn_json::parse("0.1").value().as_float(), 0.1);
  EXPECT_EQ(vorn_json::parse("2.2250738585072011e-308").value().as_float(), 2.2250738585072011e-308);
  EXPECT_EQ(vorn_json::parse("1e-400").value().as_float(), 0.0);
}

TEST(Parse, StringsAndSpans) {
  auto v = vorn_json::parse(" {\"k\\u00e9\" : [\"\\ud83d\\ude00\\/\", 12]} ").value();
  ASSERT_TRUE(v.is_object());
  // Spans are byte offsets: begin is the brace after the leading space, and end is one past the
  // closing brace, leaving out the trailing space.
  EXPECT_EQ(v.begin(), 1u);
  EXPECT_EQ(v.end(), 37u);
  const Member& m = v.members()[0];
  EXPECT_EQ(m.key, "k\xc3\xa9");
  EXPECT_EQ(m.key_end, 11u);
  EXPECT_EQ(m.value.items()[0].as_string(), "\xf0\x9f\x98\x80/");
  EXPECT_EQ(m.value.items()[1].begin(), 33u);
  EXPECT_EQ(m.value.items()[1].end(), 35u);
  // Repeated keys stay visible; find takes the last.
  auto dup = vorn_json::parse("{\"a\":1,\"a\":2}").value();
  EXPECT_EQ(dup.members().size(), 2u);
  EXPECT_EQ(dup.find("a")->as_uint(), 2u);
  EXPECT_EQ(dup.find("b"), nullptr);
}

TEST(Parse, PrefixStopsAfterTheValue) {
  auto p = vorn_json::parse_prefix("[1] x").value();
  // parse_prefix stops right after ']' at offset 3; check_trailing then reports the 'x' at offset
  // 4 as column 5.
  EXPECT_EQ(p.end, 3u);
  EXPECT_EQ(vorn_json::check_trailing("[1] x", 3).error().to_string(), "trailing characters at line 1 column 5");
  EXPECT_TRUE(vorn_json::check_trailing("[1] \n\t", 3).has_value());
}

TEST(Errors, PositionAndText) {
  EXPECT_EQ(vorn_json::position_at("ab\ncd", 0), (vorn_json::Position{1, 0}));
  EXPECT_EQ(vorn_json::position_at("ab\ncd", 3), (vorn_json::Position{2, 0}));
  EXPECT_EQ(vorn_json::position_at("ab\ncd", 5), (vorn_json::Position{2, 2}));
  EXPECT_EQ((vorn_json::Error{"x", std::nullopt}).to_string(), "x");
  EXPECT_EQ((vorn_json::Error{"x", vorn_json::Position{3, 4}}).to_string(), "x at line 3 column 4");
}

TEST(Errors, WhatCame) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {Value(), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value(5), "integer `5`"},
      {Value(-5), "integer `-5`"},
      {Value(1.5), "floating point `1.5`"},
      {Value(1e21), "floating point `1e21`"},
      {Value(-0.0), "floating point `-0.0`"},
      {Value(3.0), "floating point `3.0`"},
      {Value("x"), "string \"x\""},
      {Value(std::string("q\"b\\\n\r\t\x1b\x7f\0\xc3\xa9\xe2\x80\x8b ", 16)),
       "string \"q\\\"b\\\\\\n\\r\\t\\u{1b}\\u{7f}\\0\xc3\xa9\\u{200b} \""},
      {Value::array(), "sequence"},
      {Value::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn_json::what_came(c.value), c.text);
}

TEST(Errors, OneOf) {
  // one_of words the choice by count: a single name alone, two joined by "or", three or more as
  // "one of" a list.
  std::string_view names[] = {"a", "b", "c"};
  EXPECT_EQ(vorn_json::one_of(std::span(names, 1)), "`a`");
  EXPECT_EQ(vorn_json::one_of(std::span(names, 2)), "`a` or `b`");
  EXPECT_EQ(vorn_json::one_of(names), "one of `a`, `b`, `c`");
}

}  // namespace
