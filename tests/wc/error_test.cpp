/*
 * Checks that each WcError factory renders as its fixed prefix followed by the detail it was
 * given. Other tests and callers can therefore match whole error strings. protocol with an empty
 * detail keeps the space after the colon, and relay_closed renders with no detail at all.
 */
#include <gtest/gtest.h>

#include "wc/error.hpp"

using vorn_wc::WcError;

TEST(WcErrorText, EachKindHasItsFixedText) {
  const std::pair<WcError, std::string> cases[] = {
      {WcError::invalid_pairing_uri("empty topic"), "Invalid pairing URI: empty topic"},
      {WcError::encryption("x"), "Encryption failed: x"},
      {WcError::decryption("empty envelope"), "Decryption failed: empty envelope"},
      {WcError::invalid_key_length(16), "Invalid symmetric key: expected 32 bytes, got 16"},
      {WcError::invalid_hex("Odd number of digits"), "Invalid hex: Odd number of digits"},
      {WcError::json_text("missing field `id`"), "JSON error: missing field `id`"},
      {WcError::jwt("clock"), "JWT generation failed: clock"},
      {WcError::protocol(""), "Protocol error: "},
      {WcError::websocket("refused"), "WebSocket error: refused"},
      {WcError::relay_closed(), "Relay connection closed"},
      {WcError::relay_timeout("irn_subscribe (id=5)"), "Relay timeout: irn_subscribe (id=5)"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}
