/*
 * Tests the JSON reader's field-table binding. Records are described by make_desc tables found
 * through describe, and a single field can carry its own reader through read_by. Nested records
 * and vectors of records read through their element's table. A record reads either from an object
 * or from an array form whose Defaulted tail may be left off, and a table whose fields all share
 * one type can be read with read_record from a plain array.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/binding.hpp"
#include "json/parse.hpp"

namespace {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::key;
using vorn_json::Presence;

// A colour written as its name; a type with no Reader of its own.
enum class Colour { Red, Blue };

std::expected<Colour, Error> read_colour(In in) {
  auto text = vorn_json::read_string(in);
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text == "red") return Colour::Red;
  if (*text == "blue") return Colour::Blue;
  // The error is placed at in's position; for "green" in the test below that is column 26, the
  // string's closing quote.
  return std::unexpected(vorn_json::custom(in, "no such colour: " + *text));
}

struct Pen {
  Colour colour = Colour::Red;
  std::uint8_t width = 1;
};

constexpr auto describe(std::type_identity<Pen>) {
  // width is Defaulted, so the array form ["red"] keeps the initial width of 1.
  return vorn_json::make_desc("Pen", vorn_json::read_by(key("colour", &Pen::colour), read_colour),
                              key("width", &Pen::width, Presence::Defaulted));
}

struct Drawing {
  std::vector<Pen> pens;
  std::optional<Pen> spare;
};

constexpr auto describe(std::type_identity<Drawing>) {
  // spare is Optional, so an explicit null reads as an empty optional.
  return vorn_json::make_desc("Drawing", key("pens", &Drawing::pens), key("spare", &Drawing::spare, Presence::Optional));
}

// Three fields of one type, listed as a plain array.
struct Corners {
  std::string top;
  std::string left;
  std::string right;
};

const std::array<vorn_json::Bind<Corners, std::string>, 3> kCorners = {{
    key("top", &Corners::top),
    key("left", &Corners::left, Presence::Defaulted),
    key("right", &Corners::right, Presence::Defaulted),
}};

std::expected<Corners, Error> read_corners(In in) { return vorn_json::read_record<Corners>(in, kCorners, "struct Corners"); }

std::expected<Drawing, Error> read_drawing(In in) { return vorn_json::Reader<Drawing>::read(in); }

std::string failure(std::expected<Drawing, Error> r) { return r ? std::string("ok") : r.error().to_string(); }

TEST(Binding, NestedRecordsReadThroughTheirTablesAndOwnReaders) {
  auto d = vorn_json::from_text(R"({"pens":[{"colour":"blue","width":3},["red"]],"spare":null})", read_drawing);
  ASSERT_TRUE(d) << d.error().to_string();
  ASSERT_EQ(d->pens.size(), 2U);
  EXPECT_EQ(d->pens[0].colour, Colour::Blue);
  EXPECT_EQ(d->pens[0].width, 3);
  EXPECT_EQ(d->pens[1].colour, Colour::Red);
  EXPECT_EQ(d->pens[1].width, 1);  // left off the array form's tail
  EXPECT_FALSE(d->spare);
}

TEST(Binding, FailuresNameTheFieldsOwnReaderAndTheRecord) {
  struct Case {
    std::string_view input;
    std::string_view error;
  };
  // A missing field is reported at the record's closing brace: column 20 in the second case, and
  // the outer brace at column 26 in the third. A duplicate is reported at the end of the repeated
  // key, which is column 17.
  const Case cases[] = {
      {R"({"pens":[{"colour":"green"}]})", "no such colour: green at line 1 column 26"},
      {R"({"pens":[{"width":2}]})", "missing field `colour` at line 1 column 20"},
      {R"({"spare":{"colour":"red"}})", "missing field `pens` at line 1 column 26"},
      {R"({"pens":[7]})", "invalid type: integer `7`, expected struct Pen at line 1 column 10"},
      {R"({"pens":[],"pens":[]})", "duplicate field `pens` at line 1 column 17"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(vorn_json::from_text(c.input, read_drawing)), c.error) << c.input;
  }
}

TEST(Binding, OneTypeTableKeepsPresenceRules) {
  auto c = vorn_json::from_text(R"({"left":"l","top":"t"})", read_corners);
  ASSERT_TRUE(c) << c.error().to_string();
  EXPECT_EQ(c->top, "t");
  EXPECT_EQ(c->left, "l");
  EXPECT_EQ(c->right, "");
  auto missing = vorn_json::from_text(R"({"left":"l"})", read_corners);
  ASSERT_FALSE(missing);
  // Column 12 is the closing brace of the object that lacks top.
  EXPECT_EQ(missing.error().to_string(), "missing field `top` at line 1 column 12");
}

}  // namespace
