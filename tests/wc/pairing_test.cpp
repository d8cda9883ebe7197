/*
 * Exercises pairing-URI parsing and expiry: scheme handling, the exact error text for each
 * malformed form, duplicate and unknown query parameters, and the ways a methods value may be
 * written. kKey is a valid 64-digit symmetric key shared by the cases. parse_error and methods_of
 * turn results into plain values for direct comparison.
 */
#include <gtest/gtest.h>

#include "wc/crypto.hpp"
#include "wc/pairing.hpp"

using namespace vorn_wc;

namespace {
const std::string kKey = "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303";
const std::string kUri = "wc:7f6e504bfad60b485450578e05678ed3e8e8c4751d3c6160be17160d63ec90f9@2?relay-protocol=irn&symKey=" + kKey;

// Gives "ok" or the full error text, so every failure case is one string comparison.
std::string parse_error(const std::string& uri) {
  auto r = parse_pairing_uri(uri);
  return r ? "ok" : r.error().to_string();
}
// Builds a scheme-less URI with topic "t" and only a methods parameter added. Any parse failure
// becomes the single-item list "<error>".
std::vector<std::string> methods_of(const std::string& value) {
  auto r = parse_pairing_uri("t@2?symKey=" + kKey + "&methods=" + value);
  return r ? r->methods : std::vector<std::string>{"<error>"};
}
}  // namespace

TEST(WcPairing, ParsesWithAndWithoutScheme) {
  auto a = parse_pairing_uri(kUri);
  // substr(3) drops the "wc:" prefix, and the result must be identical.
  auto b = parse_pairing_uri(kUri.substr(3));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->topic, "7f6e504bfad60b485450578e05678ed3e8e8c4751d3c6160be17160d63ec90f9");
  EXPECT_EQ(a->topic, b->topic);
  EXPECT_EQ(a->sym_key, b->sym_key);
  EXPECT_EQ(a->relay_protocol, "irn");
  // Without an expiryTimestamp parameter the expiry is 0.
  EXPECT_EQ(a->expiry_timestamp, 0u);
  EXPECT_EQ(derive_topic(a->sym_key), derive_topic(*parse_sym_key(kKey)));
}

TEST(WcPairing, FailureTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"wc:abc@1?symKey=" + kKey, "Invalid pairing URI: missing '@2?' separator"},
      {"wc:abc@2", "Invalid pairing URI: missing '@2?' separator"},
      {"wc:@2?symKey=" + kKey, "Invalid pairing URI: empty topic"},
      {"wc:abc@2?symKey=" + kKey + "&", "Invalid pairing URI: malformed query param: "},
      {"wc:abc@2?", "Invalid pairing URI: malformed query param: "},
      {"wc:abc@2?relay-protocol=irn", "Invalid pairing URI: missing symKey parameter"},
      {"wc:abc@2?symKey=" + kKey.substr(1), "Invalid hex: Odd number of digits"},
      {"wc:abc@2?symKey=" + kKey + "00", "Invalid symmetric key: expected 32 bytes, got 33"},
      {"wc:abc@2?symKey=" + kKey + "&expiryTimestamp=-5", "Invalid pairing URI: invalid expiryTimestamp: -5"},
      {"wc:abc@2?symKey=" + kKey + "&expiryTimestamp=5s", "Invalid pairing URI: invalid expiryTimestamp: 5s"},
      {"wc:abc@2?symKey=" + kKey + "&expiryTimestamp=", "Invalid pairing URI: invalid expiryTimestamp: "},
      {"wc:abc@2?symKey=" + kKey + "&expiryTimestamp=18446744073709551616",
       "Invalid pairing URI: invalid expiryTimestamp: 18446744073709551616"},
      {"wc:abc@2?expiryTimestamp=x&expiryTimestamp=5&symKey=" + kKey, "Invalid pairing URI: invalid expiryTimestamp: x"},
  };
  // Parameters are checked in the order they appear. The first bad expiryTimestamp fails the parse
  // even when a later one is valid, and 2^64 is refused as overflow.
  for (const auto& [uri, want] : cases) EXPECT_EQ(parse_error(uri), want) << uri;
}

TEST(WcPairing, LastParameterWinsAndUnknownAreIgnored) {
  auto r = parse_pairing_uri("a@b@2?symKey=" + std::string(64, '0') + "&symKey=" + kKey +
                             "&relay-protocol=x&relay-protocol=y&relay-data=zz&foo=bar&expiryTimestamp=+5");
  ASSERT_TRUE(r);
  // The topic is everything before the "@2?" separator, so an '@' inside it is kept.
  EXPECT_EQ(r->topic, "a@b");
  EXPECT_EQ(r->sym_key, *parse_sym_key(kKey));
  EXPECT_EQ(r->relay_protocol, "y");
  // A later symKey or relay-protocol replaces an earlier one, and unknown keys are skipped. A
  // leading '+' is accepted on the expiry.
  EXPECT_EQ(r->expiry_timestamp, 5u);
  auto upper = parse_pairing_uri("t@2?symKey=" + std::string(64, 'F'));
  EXPECT_TRUE(upper);
}

TEST(WcPairing, MethodsValueForms) {
  using V = std::vector<std::string>;
  EXPECT_EQ(methods_of("[a,b]"), (V{"a", "b"}));
  EXPECT_EQ(methods_of("%5Ba,b%5D"), (V{"a", "b"}));
  EXPECT_EQ(methods_of("a,b"), (V{"a", "b"}));
  // Literal brackets are stripped first and upper-case %5B/%5D second. So "[%5Ba%5D]" gives "a",
  // while "%5B[a]%5D" keeps "[a]".
  EXPECT_EQ(methods_of("[%5Ba%5D]"), (V{"a"}));
  EXPECT_EQ(methods_of("%5B[a]%5D"), (V{"[a]"}));
  EXPECT_EQ(methods_of("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(methods_of("[]"), V{});
  // Lower-case %5b/%5d and an encoded comma are not decoded, and such values stay whole.
  EXPECT_EQ(methods_of("%5ba%5d"), (V{"%5ba%5d"}));
  EXPECT_EQ(methods_of("a%2Cb"), (V{"a%2Cb"}));
  auto kept = parse_pairing_uri("t@2?symKey=" + kKey + "&methods=x&methods=[]");
  // A later methods value that yields an empty list leaves the earlier list in place.
  EXPECT_EQ(kept->methods, (V{"x"}));
}

TEST(WcPairing, Expiry) {
  PairingUri uri;
  // Expiry 0 means the pairing never expires.
  EXPECT_FALSE(is_pairing_expired_at(uri, 1'000'000));
  uri.expiry_timestamp = 100;
  // The check is inclusive: at exactly the expiry time the pairing counts as expired.
  EXPECT_TRUE(is_pairing_expired_at(uri, 100));
  EXPECT_FALSE(is_pairing_expired_at(uri, 99));
  uri.expiry_timestamp = now_unix();
  EXPECT_TRUE(is_pairing_expired(uri));
}
