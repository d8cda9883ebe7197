/*
 * Renders a WalletError as display text and names its kind for debug output. Decryption and
 * InvalidPrivateKey show fixed texts and ignore the carried text; the other kinds append it after
 * a prefix.
 */
#include "wallet/wallet_error.hpp"

namespace vorn_wallet {

std::string WalletError::to_string() const {
  switch (kind) {
    case Kind::Encryption: return "encryption error: " + text;
    case Kind::Decryption: return "decryption error: wrong password or corrupted data";
    case Kind::InvalidSeedPhrase: return "invalid seed phrase: " + text;
    case Kind::InvalidPrivateKey: return "invalid private key";
    case Kind::KeyDerivation: return "key derivation error: " + text;
    case Kind::UnsupportedNetwork: return "unsupported network: " + text;
    case Kind::Rpc: return "RPC error: " + text;
  }
  // Reached only for a value outside the listed kinds, giving an empty string.
  return {};
}

std::string_view kind_name(WalletError::Kind kind) {
  switch (kind) {
    case WalletError::Kind::Encryption: return "Encryption";
    case WalletError::Kind::Decryption: return "Decryption";
    case WalletError::Kind::InvalidSeedPhrase: return "InvalidSeedPhrase";
    case WalletError::Kind::InvalidPrivateKey: return "InvalidPrivateKey";
    case WalletError::Kind::KeyDerivation: return "KeyDerivation";
    case WalletError::Kind::UnsupportedNetwork: return "UnsupportedNetwork";
    case WalletError::Kind::Rpc: return "Rpc";
  }
  // Same empty fallback for an unlisted kind.
  return {};
}

}  // namespace vorn_wallet
