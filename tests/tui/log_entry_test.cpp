/*
 * Tests LogEntry's serialized and text forms. These cover compact and pretty JSON with a fixed key
 * order, lenient timestamp parsing, whole-line rejection of malformed input, sorted metadata, and
 * the human-readable and abbreviated renderings. The helpers build one Info/Wallet/Create entry at
 * a known instant, so each output can be compared against an exact literal.
 */
#include <gtest/gtest.h>

#include "tui/log_entry.hpp"

using namespace vorn;
using vorn_codec::UtcTime;

namespace {

// The parse result is dereferenced unchecked, so only well-formed literals may be passed here.
UtcTime at(const char* text) { return *vorn_codec::parse_rfc3339(text); }

LogEntry bare(const char* message = "hello") {
  LogEntry e = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::Create, message);
  // The timestamp is overwritten so that every rendering below is the same on every run and can be
  // matched against fixed strings.
  e.timestamp = at("2024-01-01T14:03:27Z");
  return e;
}

const vorn_codec::Uuid kWallet = *vorn_codec::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
const vorn_codec::Uuid kSlk = *vorn_codec::parse_uuid("a1b2c3d4-e5f6-4789-8abc-def012345678");

// With no optional field set, exactly five keys appear, in this order, and absent optionals are
// left out rather than written as null.
TEST(LogEntryJson, MinimalLineHasFiveKeysInOrder) {
  EXPECT_EQ(bare().to_json_compact(),
            R"({"timestamp":"2024-01-01T14:03:27Z","level":"info","category":"wallet","action":"create","message":"hello"})");
  EXPECT_EQ(bare().to_json_pretty(),
            "{\n  \"timestamp\": \"2024-01-01T14:03:27Z\",\n  \"level\": \"info\",\n  \"category\": \"wallet\",\n"
            "  \"action\": \"create\",\n  \"message\": \"hello\"\n}");
}

// Fractional seconds use the shortest group of three digits that keeps every nonzero digit: 0 ns
// gives none, 250,000,000 gives ".250", 250,001,000 gives ".250001", and 250,000,001 needs all
// nine.
TEST(LogEntryJson, FractionDigits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "2024-01-01T14:03:27Z"},
      {250'000'000, "2024-01-01T14:03:27.250Z"},
      {250'001'000, "2024-01-01T14:03:27.250001Z"},
      {250'000'001, "2024-01-01T14:03:27.250000001Z"},
  };
  for (const auto& [nanos, text] : cases) {
    auto e = bare();
    e.timestamp += std::chrono::nanoseconds(nanos);
    EXPECT_NE(e.to_json_compact().find(text), std::string::npos) << text;
  }
}

// Every optional field is set, and the message mixes control characters, a quote, a backslash,
// non-ASCII text and a slash.
TEST(LogEntryJson, EveryFieldRoundTripsOnOneLine) {
  auto e = bare("line\nfeed\ttab \"q\" \\ é/ \x01")
               .with_wallet_full(kWallet, "Main", "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM")
               .with_slk(kSlk, "bot")
               .with_request("req-1")
               .with_transaction("sig")
               .with_explorer_url("https://explorer/x")
               .with_amount("1.5 SOL")
               .with_recipient("Rcpt")
               .with_error("boom");
  const auto line = e.to_json_compact();
  // The compact form must stay on one physical line, so the newline in the message has to be
  // escaped.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find(R"("line\nfeed\ttab \"q\" \\ é/ \u0001")"), std::string::npos);
  auto back = LogEntry::deserialize(line);
  ASSERT_TRUE(back) << back.error().to_string();
  // The entry must survive a full round trip, and writing it again must reproduce the line byte
  // for byte.
  EXPECT_EQ(*back, e);
  EXPECT_EQ(back->to_json_compact(), line);
}

TEST(LogEntryJson, BuildersReplaceOnlyTheirFields) {
  const auto other = *vorn_codec::parse_uuid("00000000-0000-4000-8000-000000000001");
  // with_wallet replaces only the id and the name, so the address set by with_wallet_full
  // survives.
  auto e = bare().with_wallet_full(kWallet, "A", "ADDR").with_wallet(other, "B");
  EXPECT_EQ(e.wallet_id, other);
  EXPECT_EQ(e.wallet_name, "B");
  EXPECT_EQ(e.wallet_address, "ADDR");
}

// Each timestamp is normalized to UTC RFC 3339. For example, 10:00+02:00 becomes 08:00Z, and ".5"
// is widened to ".500". A space separator, a " UTC" suffix, a lowercase t/z and trailing blanks
// are all accepted.
TEST(LogEntryRead, LenientTimestampsAndUnknownKeys) {
  const char* base = R"(,"level":"info","category":"system","action":"info","message":"m"})";
  const std::pair<const char*, const char*> cases[] = {
      {"2024-01-01T10:00:00+02:00", "2024-01-01T08:00:00Z"},
      {"2024-01-01 10:00:00Z", "2024-01-01T10:00:00Z"},
      {"2024-01-01T10:00:00 UTC", "2024-01-01T10:00:00Z"},
      {"2024-01-01t10:00:00.5z  ", "2024-01-01T10:00:00.500Z"},
  };
  for (const auto& [time, want] : cases) {
    auto e = LogEntry::deserialize(std::string("{\"timestamp\":\"") + time + "\"" + base);
    ASSERT_TRUE(e) << time << ": " << e.error().to_string();
    EXPECT_EQ(vorn_codec::format_rfc3339(e->timestamp), want);
  }
  // Unknown keys with nested values are skipped, a null optional is read as absent, and whitespace
  // around the object is allowed. An "off" level and an empty message are both valid.
  auto extra = LogEntry::deserialize(
      R"(  {"zzz":{"a":[1,2]},"timestamp":"2024-01-01T10:00:00Z","wallet_name":null,"level":"off","category":"slk","action":"slk_usage","message":""}  )");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->to_json_compact(),
            R"({"timestamp":"2024-01-01T10:00:00Z","level":"off","category":"slk","action":"slk_usage","message":""})");
}

// Any single fault rejects the line. Key names and enum variants are case-sensitive, so "Level"
// counts as missing. The empty expected text in the last case matches any error, so that case only
// requires that the line is rejected.
TEST(LogEntryRead, FailuresRejectTheWholeLine) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"timestamp":"2024-01-01T10:00:00Z","category":"system","action":"info"})", "missing field `level`"},
      {R"({"timestamp":"2024-01-01T10:00:00Z","level":"info","category":"system","action":"info"})", "missing field `message`"},
      {R"({"timestamp":"2024-01-01T10:00:00Z","Level":"info","category":"system","action":"info","message":""})", "missing field `level`"},
      {R"({"timestamp":"2024-01-01T10:00:00Z","level":"INFO","category":"system","action":"info","message":""})", "unknown variant `INFO`"},
      {R"({"timestamp":"2024-01-01T10:00:00Z","level":"info","category":"Wallet","action":"info","message":""})", "unknown variant `Wallet`, expected one of `wallet`, `slk`, `request`, `transaction`, `system`"},
      {R"({"timestamp":"2024-01-01T10:00:00Z","level":"info","category":"system","action":"info","message":"","message":""})", "duplicate field `message`"},
      {R"({"timestamp":"2024-01-01T10:00:00Z","level":"info","category":"system","action":"info","message":""} {})", "trailing characters"},
      {R"("text")", "expected struct LogEntry"},
      {R"({"timestamp":"yesterday","level":"info","category":"system","action":"info","message":""})", ""},
  };
  for (const auto& [line, want] : cases) {
    auto e = LogEntry::deserialize(line);
    ASSERT_FALSE(e) << line;
    EXPECT_NE(e.error().to_string().find(want), std::string::npos) << e.error().to_string();
  }
}

// Metadata objects come back with their keys sorted at every depth: b,a becomes a,b and, nested
// inside, d,c becomes c,d.
TEST(LogEntryRead, MetadataKeysComeBackSorted) {
  auto e = LogEntry::deserialize(
      R"({"timestamp":"2024-01-01T10:00:00Z","level":"info","category":"system","action":"info","message":"","metadata":{"b":1,"a":{"d":[],"c":-2}}})");
  ASSERT_TRUE(e);
  EXPECT_NE(e->to_json_compact().find(R"("metadata":{"a":{"c":-2,"d":[]},"b":1})"), std::string::npos);
}

// A wallet id without a name prints "unknown" followed by the id's first four hex digits. An
// address alone is printed under "unknown", indented ten columns. An SLK name alone has no
// bracket, and with an id it gets the first eight hex digits.
TEST(LogEntryText, HumanReadableBlocks) {
  EXPECT_EQ(bare().to_human_readable(),
            "Time:     2024-01-01 14:03:27 UTC\nLevel:    Info\nCategory: wallet\nAction:   create\n\nMessage:  hello\n");

  auto wallet_only = bare();
  wallet_only.wallet_id = kWallet;
  EXPECT_NE(wallet_only.to_human_readable().find("─── Context ───\nWallet:   unknown [67e5]"), std::string::npos);

  auto address_only = bare();
  address_only.wallet_address = "ADDR";
  EXPECT_NE(address_only.to_human_readable().find("Wallet:   unknown\n          ADDR"), std::string::npos);

  auto slk_name = bare();
  slk_name.slk_name = "bot";
  EXPECT_NE(slk_name.to_human_readable().find("SLK:      bot"), std::string::npos);
  EXPECT_EQ(bare().with_slk(kSlk, "bot").to_human_readable().find("SLK:      bot [a1b2c3d4]") == std::string::npos, false);

  // The error block follows two extra blank lines and ends without a trailing newline.
  EXPECT_EQ(bare().with_error("boom").to_human_readable(),
            "Time:     2024-01-01 14:03:27 UTC\nLevel:    Info\nCategory: wallet\nAction:   create\n\nMessage:  hello\n\n\n"
            "─── Error ───\nboom");
  EXPECT_NE(bare().with_amount("1").to_human_readable().find("hello\n\n─── Transaction ───\nAmount:    1"),
            std::string::npos);
  // Context fields such as the request come before the transaction block, with one blank line
  // between them.
  EXPECT_NE(bare().with_request("r").with_amount("1").to_human_readable().find("Request:  r\n\n─── Transaction ───"),
            std::string::npos);
}

TEST(LogEntryText, Abbreviated) {
  // The form is a one-letter level tag, the time as HH:MM:SS, then the message.
  EXPECT_EQ(bare().abbreviated(), "[I] 14:03:27 hello");
  auto off = bare();
  off.level = LogLevel::Off;
  // Off has no letter, so its tag is a blank, while the full form still names it "Off".
  EXPECT_EQ(off.abbreviated(), "[ ] 14:03:27 hello");
  EXPECT_NE(off.to_human_readable().find("Level:    Off"), std::string::npos);
}

}  // namespace
