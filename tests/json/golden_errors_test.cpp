// Every failure text of the reader with its position, on both reading paths.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"
#include "json/parse.hpp"
#include "json/read.hpp"

namespace {

using namespace fixtures;
using vorn_json::Value;

// Selects the function run hands the input to. Parse only checks the text's syntax; the other four
// are the fixture readers for a field-table record, a record that refuses unknown keys, an
// internally tagged enum and a unit enum.
enum class Reader { Parse, Limits, Strict, Reply, Net };
// Selects how the reader reaches the input. Text reads straight from the characters, while Value
// and Content parse the text first and then hand the reader the parsed value with the matching
// Source.
enum class From { Text, Value, Content };

// One row of the table: a name shown on failure, the reader and the reading path to use, the
// input, and the exact text it must produce.
struct Case {
  const char* name;
  Reader reader;
  // Ignored by run when reader is Parse.
  From from;
  std::string_view input;
  std::string_view expected;  // "ok" or the error text with its position
};

// Returns "ok" or the error text for one reading path; the text path lets from_text drive the
// reader, and the other two parse once and then call the reader directly on the value.
template <class F>
std::string outcome(From from, std::string_view input, F&& read) {
  // from_text also rejects what follows the value: "trailing after record" expects column 18, the
  // x after the brace, and "read error before trailing" shows that a read error is reported before
  // any trailing text.
  if (from == From::Text) {
    auto r = vorn_json::from_text(input, read);
    return r ? "ok" : r.error().to_string();
  }
  auto parsed = vorn_json::parse(input);
  // A syntax failure gets the prefix "parse: " so that a case meant to test a reader on a parsed
  // value cannot pass by matching a bare parse error.
  if (!parsed) return "parse: " + parsed.error().to_string();
  // Value and Content differ only in this flag; for example, a repeated key read as Value keeps
  // the last one, while Content reports it as a duplicate.
  auto source = from == From::Value ? vorn_json::Source::Value : vorn_json::Source::Content;
  // The input text is passed in In together with the parsed value.
  auto r = read(In{*parsed, source, input});
  return r ? "ok" : r.error().to_string();
}

// Dispatches one case to its reader; a Parse case ignores from and only checks that the text
// parses.
std::string run(const Case& c) {
  switch (c.reader) {
    case Reader::Parse: {
      auto r = vorn_json::parse(c.input);
      return r ? "ok" : r.error().to_string();
    }
    // Each reader is a plain function, so it is passed to outcome's template parameter by its
    // name.
    case Reader::Limits: return outcome(c.from, c.input, read_limits);
    case Reader::Strict: return outcome(c.from, c.input, read_strict);
    case Reader::Reply: return outcome(c.from, c.input, read_reply);
    // read_net returns an index into its names, but only the outcome text is compared, so which
    // variant was chosen is not checked.
    case Reader::Net: return outcome(c.from, c.input, read_net);
  }
  // Reached only for a Reader value outside the enum; no case expects an empty text, so such a
  // case would fail.
  return "";
}

// One-letter aliases keep each row of the case table short enough to read on a line.
constexpr auto P = Reader::Parse;
// In "u16 too large", 65536 fills columns 36 to 40 and the error is reported at column 40, its
// last digit, while 65535 is accepted as the u16 maximum.
constexpr auto L = Reader::Limits;
constexpr auto S = Reader::Strict;
// In text, "tagged unknown tag" reports column 14, the closing quote of "nope".
constexpr auto R = Reader::Reply;
constexpr auto N = Reader::Net;
// T, V and C name the three reading paths of From.
constexpr auto T = From::Text;
constexpr auto V = From::Value;
constexpr auto C = From::Content;

const Case kCases[] = {
    // Syntax.
    {"empty", P, T, "", "EOF while parsing a value at line 1 column 0"},
    {"blank", P, T, "   ", "EOF while parsing a value at line 1 column 3"},
    {"open list", P, T, "[", "EOF while parsing a list at line 1 column 1"},
    {"open list after value", P, T, "[1", "EOF while parsing a list at line 1 column 2"},
    {"open object", P, T, "{", "EOF while parsing an object at line 1 column 1"},
    {"open object after key", P, T, "{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"open string", P, T, "\"abc", "EOF while parsing a string at line 1 column 4"},
    {"open escape", P, T, "\"\\", "EOF while parsing a string at line 1 column 2"},
    {"short hex escape", P, T, "\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"open value after colon", P, T, "{\"a\":", "EOF while parsing a value at line 1 column 5"},
    {"open literal", P, T, "nul", "EOF while parsing a value at line 1 column 3"},
    {"missing colon", P, T, "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"missing list comma", P, T, "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"missing object comma", P, T, "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"bad literal", P, T, "nulx", "expected ident at line 1 column 4"},
    {"bad literal true", P, T, "trUe", "expected ident at line 1 column 3"},
    {"leading comma", P, T, "[,1]", "expected value at line 1 column 2"},
    {"bare word", P, T, "hello", "expected value at line 1 column 1"},
    {"leading point", P, T, ".5", "expected value at line 1 column 1"},
    {"plus sign", P, T, "+1", "expected value at line 1 column 1"},
    {"bad escape", P, T, "\"\\x\"", "invalid escape at line 1 column 3"},
    {"bad hex digit", P, T, "\"\\u00g0\"", "invalid escape at line 1 column 6"},
    {"leading zero", P, T, "01", "invalid number at line 1 column 2"},
    {"negative leading zero", P, T, "[-00]", "invalid number at line 1 column 4"},
    {"point without digits at end", P, T, "1.", "EOF while parsing a value at line 1 column 2"},
    {"point without digits", P, T, "[1.]", "invalid number at line 1 column 4"},
    {"lone minus", P, T, "-", "EOF while parsing a value at line 1 column 1"},
    {"minus letter", P, T, "-x", "invalid number at line 1 column 2"},
    {"open exponent", P, T, "1e", "EOF while parsing a value at line 1 column 2"},
    {"exponent letter", P, T, "1e+x", "invalid number at line 1 column 4"},
    {"huge exponent", P, T, "1e400", "number out of range at line 1 column 5"},
    {"huge mantissa", P, T, "[123456789012345678901234567890]", "ok"},
    {"tiny exponent", P, T, "1e-400", "ok"},
    {"zero with huge exponent", P, T, "0e99999999999", "ok"},
    {"overflowing exponent", P, T, "1e99999999999", "number out of range at line 1 column 12"},
    {"leading surrogate without pair", P, T, "\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
    {"leading surrogate then other escape", P, T, "\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
    {"trailing surrogate alone", P, T, "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"leading surrogate then letter", P, T, "\"\\ud800\\u0041\"",
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"surrogate pair", P, T, "\"\\ud83d\\ude00\"", "ok"},
    {"control character", P, T, "\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"raw line feed in string", P, T, "\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"invalid utf-8", P, T, "[\"ab\xff\"]", "invalid unicode code point at line 1 column 6"},
    {"overlong utf-8", P, T, "\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
    {"encoded surrogate", P, T, "\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
    {"key not a string", P, T, "{1:2}", "key must be a string at line 1 column 2"},
    {"list trailing comma", P, T, "[1,]", "trailing comma at line 1 column 4"},
    {"object trailing comma", P, T, "{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"second value", P, T, "1 2", "trailing characters at line 1 column 3"},
    {"glued word", P, T, "1x", "trailing characters at line 1 column 2"},
    {"line and column", P, T, "{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
    {"column on second line", P, T, "[1,\n 2 3]", "expected `,` or `]` at line 2 column 4"},
    {"whitespace kinds", P, T, " \t\r\n[ 1 , 2 ] \n", "ok"},

    // Records read from text: positions after scalars, at containers, after '}'.
    {"record from null", L, T, "null", "invalid type: null, expected struct Limits at line 1 column 4"},
    {"record from string", L, T, " \"x\"", "invalid type: string \"x\", expected struct Limits at line 1 column 4"},
    {"record from bool", L, T, "true", "invalid type: boolean `true`, expected struct Limits at line 1 column 4"},
    {"missing field", L, T, "{}", "missing field `whitelist` at line 1 column 2"},
    {"missing field after spaces", L, T, "{ \"x\": 1 }", "missing field `whitelist` at line 1 column 10"},
    {"duplicate field", L, T, "{\"whitelist\":[],\"whitelist\":[]}",
     "duplicate field `whitelist` at line 1 column 27"},
    {"duplicate through alias", L, T, "{\"allow\":[],\"whitelist\" :[]}",
     "duplicate field `whitelist` at line 1 column 24"},
    {"alias", L, T, "{\"allow\":[\"a\"]}", "ok"},
    {"unknown key skipped", L, T, "{\"whitelist\":[],\"zzz\":[1,{\"q\":null}]}", "ok"},
    {"element type", L, T, "{\"whitelist\":[1]}", "invalid type: integer `1`, expected a string at line 1 column 15"},
    {"sequence type at start", L, T, "{\"whitelist\":{}}", "invalid type: map, expected a sequence at line 1 column 13"},
    {"u16 too large", L, T, "{\"whitelist\":[],\"max_slippage_bps\":65536}",
     "invalid value: integer `65536`, expected u16 at line 1 column 40"},
    {"u16 negative", L, T, "{\"whitelist\":[],\"max_slippage_bps\":-1}",
     "invalid value: integer `-1`, expected u16 at line 1 column 37"},
    {"u16 float", L, T, "{\"whitelist\":[],\"max_slippage_bps\":1.5}",
     "invalid type: floating point `1.5`, expected u16 at line 1 column 38"},
    {"u16 string", L, T, "{\"whitelist\":[],\"max_slippage_bps\":\"50\"}",
     "invalid type: string \"50\", expected u16 at line 1 column 39"},
    {"u16 max", L, T, "{\"whitelist\":[],\"max_slippage_bps\":65535}", "ok"},
    {"optional null", L, T, "{\"whitelist\":[],\"max_slippage_bps\":null,\"max_amount_per_tx\":null}", "ok"},
    {"array form too short", L, T, "[null]", "invalid length 1, expected struct Limits with 3 elements at line 1 column 6"},
    {"array form empty", L, T, "[ ]", "invalid length 0, expected struct Limits with 3 elements at line 1 column 3"},
    {"array form with default left off", L, T, "[null,[]]", "ok"},
    {"array form full", L, T, "[\"1\",[],5]", "ok"},
    {"array form too long", L, T, "[null,[],5, 7]", "trailing characters at line 1 column 13"},
    {"array form element type", L, T, "[1]", "invalid type: integer `1`, expected a string at line 1 column 2"},
    {"trailing after record", L, T, "{\"whitelist\":[]} x", "trailing characters at line 1 column 18"},
    {"read error before trailing", L, T, "{} x", "missing field `whitelist` at line 1 column 2"},
    {"syntax inside record", L, T, "{\"whitelist\":[]", "EOF while parsing an object at line 1 column 15"},
    {"first field error wins in text order", L, T, "{\"whitelist\":[1],\"max_slippage_bps\":\"x\"}",
     "invalid type: integer `1`, expected a string at line 1 column 15"},
    {"unknown field denied", S, T, "{\"a\":1,\"c\":2}", "unknown field `c`, expected `a` or `b` at line 1 column 10"},
    {"i64 style range through u64", S, T, "{\"a\":18446744073709551616}",
     "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 25"},

    // Records read from a parsed value: no positions, repeated keys count once.
    {"value missing field", L, V, "{}", "missing field `whitelist`"},
    {"value duplicate keeps last", L, V, "{\"whitelist\":[],\"whitelist\":[1]}",
     "invalid type: integer `1`, expected a string"},
    {"value alias and name are two keys", L, V, "{\"allow\":[],\"whitelist\":[]}", "duplicate field `whitelist`"},
    {"value sorted key order", L, V, "{\"whitelist\":[1],\"max_slippage_bps\":\"x\"}",
     "invalid type: string \"x\", expected u16"},
    {"value record type", L, V, "5", "invalid type: integer `5`, expected struct Limits"},
    {"value array too long", L, V, "[null,[],5,7]", "invalid length 4, expected fewer elements in array"},
    {"value array too short", L, V, "[null]", "invalid length 1, expected struct Limits with 3 elements"},
    {"value unknown field", S, V, "{\"c\":2,\"a\":1}", "unknown field `c`, expected `a` or `b`"},

    // Internally tagged enum: tag errors carry positions, the kind's fields do not.
    {"tagged scalar", R, T, "5", "invalid type: integer `5`, expected internally tagged enum Reply at line 1 column 1"},
    {"tagged missing tag", R, T, "{}", "missing field `type` at line 1 column 2"},
    {"tagged missing tag empty array", R, T, "[]", "missing field `type` at line 1 column 2"},
    {"tagged duplicate tag", R, T, "{\"type\":\"ok\",\"type\":\"ok\"}", "duplicate field `type` at line 1 column 19"},
    {"tagged unknown tag", R, T, "{\"type\":\"nope\"}",
     "unknown variant `nope`, expected `ok` or `error` at line 1 column 14"},
    {"tagged numeric tag in text", R, T, "{\"type\":4}", "invalid type: integer `4`, expected variant identifier at line 1 column 9"},
    {"tagged object tag", R, T, "{\"type\":{}}", "invalid type: map, expected variant identifier at line 1 column 8"},
    {"tagged numeric tag in array", R, T, "[4]", "invalid type: integer `4`, expected variant identifier at line 1 column 2"},
    {"tag last", R, T, "{\"request_id\":\"a\",\"count\":1,\"type\":\"ok\"}", "ok"},
    {"tagged field missing", R, T, "{\"type\":\"ok\"}", "missing field `request_id`"},
    {"tagged field repeated", R, T, "{\"request_id\":\"a\",\"type\":\"ok\",\"count\":1,\"count\":2}",
     "duplicate field `count`"},
    {"tagged field value", R, T, "{\"type\":\"ok\",\"request_id\":\"a\",\"count\":-1}",
     "invalid value: integer `-1`, expected u64"},
    {"tagged field null", R, T, "{\"type\":\"error\",\"message\":null}", "invalid type: null, expected a string"},
    {"tagged optional left out", R, T, "{\"type\":\"error\",\"message\":\"m\"}", "ok"},
    {"tagged array form", R, T, "[\"error\",null,\"m\"]", "ok"},
    {"tagged array form short", R, T, "[\"error\",null]",
     "invalid length 1, expected struct variant Reply::Error with 2 elements"},
    {"tagged array form long", R, T, "[\"error\",null,\"m\",\"x\"]", "invalid length 3, expected 2 elements in sequence"},
    {"tagged trailing", R, T, "{\"type\":\"error\",\"message\":\"m\"}]", "trailing characters at line 1 column 31"},
    {"value tag index", R, V, "{\"type\":1,\"message\":\"m\"}", "ok"},
    {"value tag index too large", R, V, "{\"type\":25}", "invalid value: integer `25`, expected variant index 0 <= i < 2"},
    {"value tag negative", R, V, "{\"type\":-1}", "invalid type: integer `-1`, expected variant identifier"},
    {"value repeated tag keeps last", R, V, "{\"type\":\"ok\",\"type\":\"error\",\"message\":\"m\"}", "ok"},
    {"value tagged missing tag", R, V, "{\"message\":\"m\"}", "missing field `type`"},
    {"value tagged unknown", R, V, "{\"type\":\"x\"}", "unknown variant `x`, expected `ok` or `error`"},
    {"value tagged array long", R, V, "[\"error\",null,\"m\",\"x\"]", "invalid length 3, expected 2 elements in sequence"},

    // Buffered content: repeats seen, written order kept, no positions.
    {"content duplicate", L, C, "{\"whitelist\":[],\"whitelist\":[]}", "duplicate field `whitelist`"},
    {"content written order", L, C, "{\"whitelist\":[1],\"max_slippage_bps\":\"x\"}",
     "invalid type: integer `1`, expected a string"},
    {"content array too long", L, C, "[null,[],5,7]", "invalid length 4, expected 3 elements in sequence"},
    {"content array too short", S, C, "[1]", "invalid length 1, expected struct Strict with 2 elements"},
    {"content missing field", L, C, "{}", "missing field `whitelist`"},
    {"content tag index", R, C, "{\"type\":1,\"message\":\"m\"}", "ok"},
    {"content tag index too large", R, C, "{\"type\":2}", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
    {"content unit number", N, C, "5", "invalid type: integer `5`, expected string or map"},

    // Unit enum.
    {"unit variant", N, T, "\"devnet\"", "ok"},
    {"unit alias", N, T, "\"main\"", "ok"},
    {"unit unknown", N, T, " \"Devnet\"", "unknown variant `Devnet`, expected `mainnet` or `devnet` at line 1 column 9"},
    {"unit number in text", N, T, "5", "expected value at line 1 column 1"},
    {"unit null in text", N, T, "null", "expected value at line 1 column 1"},
    {"unit object form", N, T, "{\"devnet\":null}", "ok"},
    {"unit object unknown", N, T, "{\"x\":null}", "unknown variant `x`, expected `mainnet` or `devnet` at line 1 column 4"},
    {"unit object empty", N, T, "{}", "expected value at line 1 column 2"},
    {"unit object value", N, T, "{\"devnet\":1}", "invalid type: integer `1`, expected unit at line 1 column 11"},
    {"unit object two keys", N, T, "{\"devnet\":null,\"x\":null}", "expected value at line 1 column 14"},
    {"value unit number", N, V, "5", "invalid type: integer `5`, expected string or map"},
    {"value unit two keys", N, V, "{\"devnet\":null,\"mainnet\":null}",
     "invalid value: map, expected map with a single key"},
    {"value unit unknown", N, V, "\"x\"", "unknown variant `x`, expected `mainnet` or `devnet`"},
};

// Every case is checked even after a failure, and each failure prints the case's name and input so
// the row can be found in the table.
TEST(GoldenErrors, EveryTextAndPosition) {
  for (const Case& c : kCases) {
    EXPECT_EQ(run(c), c.expected) << c.name << ": " << c.input;
  }
}

}  // namespace
