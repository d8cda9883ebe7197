// Parses arbitrary bytes; whatever parses must write back to text that parses
// to the same value, in both layouts, and the reader paths must not crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/write.hpp"

namespace {

// A failed property aborts the process without printing a reason, so the fuzzer keeps the input as
// a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// Walks the value through the readers and error builders of both sources.
void read_everything(vorn_json::In in) {
  (void)vorn_json::what_came(in.value);
  (void)vorn_json::read_u16(in);
  (void)vorn_json::read_i64(in);
  (void)vorn_json::read_string(in);
  static constexpr vorn_json::Field kFields[] = {{"a"}, {"b", false, true, "B"}};
  static constexpr vorn_json::StructSpec kSpec{"struct X", kFields};
  (void)vorn_json::read_struct(in, kSpec, [](std::size_t, vorn_json::In v) -> std::expected<void, vorn_json::Error> {
    auto s = vorn_json::read_string(v);
    if (!s) return std::unexpected(s.error());
    return {};
  });
  static constexpr std::string_view kTags[] = {"x", "y"};
  static constexpr vorn_json::TaggedSpec kTagged{"internally tagged enum X", "type", kTags};
  // read_variant runs only after read_tag accepts the "type" member against the tags "x" and "y";
  // a refused tag still builds its error text.
  if (auto tag = vorn_json::read_tag(in, kTagged)) {
    (void)vorn_json::read_variant(in, kTagged, kSpec,
                                  [](std::size_t, vorn_json::In) -> std::expected<void, vorn_json::Error> { return {}; });
  } else {
    (void)tag.error().to_string();
  }
  // The same two names serve as the unit enum's variants.
  static constexpr vorn_json::UnitEnumSpec kUnit{"enum U", kTags};
  (void)vorn_json::read_unit_enum(in, kUnit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = vorn_json::parse(text);
  // A parse failure must carry a position whose column is at most the input length; for a 5-byte
  // input, any column from 0 to 5 passes.
  if (!parsed) {
    auto message = parsed.error().to_string();
    check(parsed.error().position.has_value());
    check(parsed.error().position->column <= size);
    return 0;
  }
  // The value is walked once with its source text and once as a bare value with no text, so both
  // ways of building errors run.
  read_everything(vorn_json::In{*parsed, vorn_json::Source::Text, text});
  read_everything(vorn_json::In{*parsed, vorn_json::Source::Value, {}});

  // Compact output must parse to an equal value and then write identical bytes, so after one round
  // compact writing no longer changes the text.
  std::string compact = vorn_json::to_compact(*parsed);
  auto again = vorn_json::parse(compact);
  check(again.has_value());
  check(*again == *parsed);
  check(vorn_json::to_compact(*again) == compact);

  // Pretty output is compared only as a value, not byte for byte.
  auto pretty = vorn_json::parse(vorn_json::to_pretty(*parsed));
  check(pretty.has_value());
  check(*pretty == *parsed);

  // Keys are sorted on a copy, so parsed stays as it was read; the sorted text only has to parse.
  vorn_json::Value sorted = *parsed;
  vorn_json::sort_keys(sorted);
  check(vorn_json::parse(vorn_json::to_compact(sorted)).has_value());
  return 0;
}
