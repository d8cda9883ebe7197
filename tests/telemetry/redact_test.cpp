#include <gtest/gtest.h>

#include "telemetry/redact.hpp"

using vorn_telemetry::redact;

TEST(Redact, CredentialsNeverSurvive) {
  const std::pair<const char*, const char*> cases[] = {
      {"connecting to wss://relay.example/ws?code=ABC123&secret=s3cr3t&v=2",
       "connecting to wss://relay.example/ws?code=ABC123&secret=[REDACTED]&v=2"},
      {"url https://user:pa55@host.example/x", "url https://[REDACTED]@host.example/x"},
      {"password=hunter22 ok", "password=[REDACTED] ok"},
      {"{\"password\":\"a b\\\"c\",\"n\":1}", "{\"password\":\"[REDACTED]\",\"n\":1}"},
      {"Settings { relay_secret: Some(\"xyz\") }", "Settings { relay_secret: Some(\"[REDACTED]\") }"},
      {"relay_secret: \"xyz\"", "relay_secret: \"[REDACTED]\""},
      {"using key slk_3mJr7AoUXx2Wqd7Gv3vGZ1Qz for wallet", "using key [REDACTED] for wallet"},
      {"seed_phrase = \"abandon abandon about\"", "seed_phrase = \"[REDACTED]\""},
      {"private_key:5Kd3NBUAdUnhyzenEwVLy9pBKxSwXvE9FMPyR4UKZvpe6E3AgLr", "private_key:[REDACTED]"},
      {"sym_key=00ff", "sym_key=[REDACTED]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(redact(in), want) << in;
}

TEST(Redact, OrdinaryTextIsUntouched) {
  const char* cases[] = {
      "sent 1.5 SOL to 9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM",
      "public_key=9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM",
      "listening on http://127.0.0.1:8080/mcp",
      "token list has 12 entries",
      "[1,2,3]",
      "slk_short",
  };
  for (const char* in : cases) EXPECT_EQ(redact(in), in);
}

TEST(Redact, KeypairByteList) {
  std::string list = "keypair [";
  for (int i = 0; i < 64; ++i) list += std::to_string(i * 3) + (i < 63 ? "," : "]");
  EXPECT_EQ(redact(list), "keypair [REDACTED]");
}

// A line redacted once comes back unchanged, whatever the value looked like.
TEST(Redact, RedactingTwiceChangesNothing) {
  const char* cases[] = {
      "secret=hunter2",
      "secret=[REDACTED]",
      "Settings { relay_secret: Some(xyz) }",
      "Settings { relay_secret: Some([REDACTED]) }",
      "{\"password\":\"[REDACTED]\"}",
      "url https://user:pa55@host.example/x",
      "wss://relay.example/ws?secret=s3cr3t&v=2",
      "api_key=[REDACTED], done",
  };
  for (const char* in : cases) {
    const std::string once = redact(in);
    EXPECT_EQ(redact(once), once) << in;
    EXPECT_EQ(once.find("]]"), std::string::npos) << once;
  }
  EXPECT_EQ(redact("secret=[REDACTED]"), "secret=[REDACTED]");
  EXPECT_EQ(redact("relay_secret: Some([REDACTED])"), "relay_secret: Some([REDACTED])");
}
