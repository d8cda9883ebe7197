// The one error type of WalletConnect: eleven kinds, each with a fixed display
// text; the payload follows the fixed text unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "json/error.hpp"

namespace vorn_wc {

enum class WcErrorKind : std::uint8_t {
  InvalidPairingUri,
  Encryption,
  Decryption,
  InvalidKeyLength,
  InvalidHex,
  Json,
  JwtGeneration,
  Protocol,
  WebSocket,
  RelayClosed,
  RelayTimeout,
};

struct WcError {
  WcErrorKind kind = WcErrorKind::Protocol;
  std::string text;          // payload text (Json/WebSocket: the source error's text)
  std::size_t count = 0;     // InvalidKeyLength only

  static WcError invalid_pairing_uri(std::string t) { return {WcErrorKind::InvalidPairingUri, std::move(t)}; }
  static WcError encryption(std::string t) { return {WcErrorKind::Encryption, std::move(t)}; }
  static WcError decryption(std::string t) { return {WcErrorKind::Decryption, std::move(t)}; }
  static WcError invalid_key_length(std::size_t n) { return {WcErrorKind::InvalidKeyLength, {}, n}; }
  static WcError invalid_hex(std::string t) { return {WcErrorKind::InvalidHex, std::move(t)}; }
  static WcError json(const vorn_json::Error& e) { return {WcErrorKind::Json, e.to_string()}; }
  static WcError json_text(std::string t) { return {WcErrorKind::Json, std::move(t)}; }
  static WcError jwt(std::string t) { return {WcErrorKind::JwtGeneration, std::move(t)}; }
  static WcError protocol(std::string t) { return {WcErrorKind::Protocol, std::move(t)}; }
  static WcError websocket(std::string t) { return {WcErrorKind::WebSocket, std::move(t)}; }
  static WcError relay_closed() { return {WcErrorKind::RelayClosed, {}}; }
  static WcError relay_timeout(std::string t) { return {WcErrorKind::RelayTimeout, std::move(t)}; }

  // "Invalid pairing URI: ...", "Relay connection closed", ...
  std::string to_string() const;

  friend bool operator==(const WcError&, const WcError&) = default;
};

}  // namespace vorn_wc
