/*
 * Renders a WcError for display: each kind maps to a fixed prefix followed by the unchanged
 * payload text, except InvalidKeyLength, which prints its byte count, and RelayClosed, which has
 * no payload.
 */
#include "wc/error.hpp"

namespace vorn_wc {

std::string WcError::to_string() const {
  switch (kind) {
    case WcErrorKind::InvalidPairingUri: return "Invalid pairing URI: " + text;
    case WcErrorKind::Encryption: return "Encryption failed: " + text;
    case WcErrorKind::Decryption: return "Decryption failed: " + text;
    case WcErrorKind::InvalidKeyLength:
      return "Invalid symmetric key: expected 32 bytes, got " + std::to_string(count);
    case WcErrorKind::InvalidHex: return "Invalid hex: " + text;
    case WcErrorKind::Json: return "JSON error: " + text;
    case WcErrorKind::JwtGeneration: return "JWT generation failed: " + text;
    case WcErrorKind::Protocol: return "Protocol error: " + text;
    case WcErrorKind::WebSocket: return "WebSocket error: " + text;
    case WcErrorKind::RelayClosed: return "Relay connection closed";
    case WcErrorKind::RelayTimeout: return "Relay timeout: " + text;
  }
  // Reached only for a kind value outside the enumerators, such as one cast from an integer; it
  // reads as a Protocol error.
  return "Protocol error: " + text;
}

}  // namespace vorn_wc
