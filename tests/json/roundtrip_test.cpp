// Random value trees survive writing and parsing unchanged.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace {

using vorn_json::Value;

// Builds random Value trees from a seeded 64-bit Mersenne Twister, so every run of the test checks
// the same 2000 trees.
class TreeMaker {
 public:
  explicit TreeMaker(std::uint32_t seed) : rng_(seed) {}

  Value make(int depth) {
    // At depth 0 only picks 0 to 5 can occur, so the nodes there are scalars and recursion ends;
    // make(5) nests containers at most five deep.
    int pick = static_cast<int>(below(depth > 0 ? 8 : 6));
    switch (pick) {
      case 0: return Value();
      case 1: return Value(below(2) == 1);
      case 2: return Value(rng_());
      // The right shift clears the top bit, so the result lies in [-2^63, -1]: a shifted value of
      // 0 gives -1, and 2^63-1 gives the int64 minimum.
      case 3: return Value(-static_cast<std::int64_t>(rng_() >> 1) - 1);
      case 4: return Value(random_double());
      case 5: return Value(random_string());
      case 6: {
        Value a = Value::array();
        for (auto n = below(5); n > 0; --n) a.push(make(depth - 1));
        return a;
      }
      default: {
        Value o = Value::object();
        for (auto n = below(5); n > 0; --n) o.set(random_string(), make(depth - 1));
        return o;
      }
    }
  }

 private:
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }

  double random_double() {
    for (;;) {
      // Half the time a raw 64-bit pattern is reinterpreted as a double, reaching any exponent;
      // infinities and NaNs are drawn again because the writer turns them into null.
      double d = below(2) ? std::bit_cast<double>(rng_()) : static_cast<double>(rng_() % 100000) / 64.0;
      if (std::isfinite(d)) return d;
    }
  }

  // Printable ASCII, characters that need escapes and multi-byte UTF-8.
  std::string random_string() {
    static const char* const kPieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\x7f",
                                          "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "{", "]", ":", ","};
    std::string s;
    for (auto n = below(12); n > 0; --n) s += kPieces[below(std::size(kPieces))];
    return s;
  }

  std::mt19937_64 rng_;
};

TEST(RoundTrip, CompactAndPrettyReadBackEqual) {
  TreeMaker maker(20240601);
  for (int i = 0; i < 2000; ++i) {
    Value v = maker.make(5);
    std::string compact = vorn_json::to_compact(v);
    auto back = vorn_json::parse(compact);
    ASSERT_TRUE(back) << back.error().to_string() << "\n" << compact;
    ASSERT_EQ(*back, v) << compact;
    // Writing the parsed copy must give the very same bytes, so compact output is stable across a
    // round trip.
    EXPECT_EQ(vorn_json::to_compact(*back), compact);
    auto pretty = vorn_json::parse(vorn_json::to_pretty(v));
    ASSERT_TRUE(pretty) << pretty.error().to_string();
    ASSERT_EQ(*pretty, v);
  }
}

}  // namespace
