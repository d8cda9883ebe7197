/*
 * Makes Solana wallets from fresh entropy, a seed phrase or raw key bytes, and names the
 * derivation schemes. Generation and phrase import build or parse a mnemonic, check that the
 * network is Solana, then go through derive_solana_keys to derive_from_seed, which takes a 32-byte
 * secret either straight from the seed or along a SLIP-10 path. wallet_from_secret then turns that
 * secret into the wallet's private key and base58 address. Random bytes come from libsodium once
 * ensure_sodium has run, and GeneratedWallet's moves and destructor wipe the plain address string.
 */
#include "wallet/keys.hpp"

#include <array>
#include <vector>

#include <sodium.h>

#include "codec/bytes.hpp"
#include "wallet/slip10.hpp"
#include "wallet/sodium_ready.hpp"
#include "wallet/solana_tx.hpp"

namespace vorn_wallet {
namespace {

// The generate and import functions call this; any network but Solana gives an unsupported_network
// error carrying the network's JSON text.
std::expected<void, WalletError> require_solana(Network network) {
  if (network == Network::Solana) return {};
  return std::unexpected(WalletError::unsupported_network(std::string(network_json_text(network))));
}

// Public key and address of a 32-byte secret key.
std::expected<GeneratedWallet, WalletError> wallet_from_secret(std::span<const std::uint8_t> secret,
                                                               SecretString mnemonic) {
  // A failure from Keypair::from_secret is passed on unchanged. The wallet stores the 32-byte
  // secret itself, not the 64-byte keypair form.
  auto kp = Keypair::from_secret(secret);
  if (!kp) return std::unexpected(std::move(kp.error()));
  GeneratedWallet w;
  w.mnemonic = std::move(mnemonic);
  w.private_key = secret_bytes(secret);
  w.address = kp->pubkey().to_base58();
  return w;
}

}  // namespace

// After the members move, the source's address buffer is wiped up to its capacity and cleared, so
// no readable copy stays in the moved-from object.
GeneratedWallet::GeneratedWallet(GeneratedWallet&& o) noexcept
    : mnemonic(std::move(o.mnemonic)), private_key(std::move(o.private_key)), address(std::move(o.address)) {
  vorn_codec::wipe_bytes(o.address.data(), o.address.capacity());
  o.address.clear();
}

// The self-check keeps a self-move from wiping the address it is about to keep. The old address is
// wiped before it is overwritten, and the source's key and address are emptied afterwards.
GeneratedWallet& GeneratedWallet::operator=(GeneratedWallet&& o) noexcept {
  if (this != &o) {
    vorn_codec::wipe_bytes(address.data(), address.capacity());
    mnemonic = std::move(o.mnemonic);
    private_key = std::move(o.private_key);
    o.private_key.clear();
    address = std::move(o.address);
    vorn_codec::wipe_bytes(o.address.data(), o.address.capacity());
    o.address.clear();
  }
  return *this;
}

// Only the address is wiped here; the mnemonic and private key are left to their own buffer types.
GeneratedWallet::~GeneratedWallet() {
  vorn_codec::wipe_bytes(address.data(), address.capacity());
  address.clear();
}

// These texts are also the only names derivation_type_from_name accepts, so renaming one changes
// which stored names parse.
std::string_view derivation_type_name(DerivationType d) {
  switch (d) {
    case DerivationType::Bip44: return "Bip44";
    case DerivationType::SolanaCli: return "SolanaCli";
    case DerivationType::SolanaLegacy: return "SolanaLegacy";
    case DerivationType::LedgerLive: return "LedgerLive";
  }
  return {};
}

// Exact comparison against each scheme's name; a difference in case or any unknown text gives
// nullopt. A new enumerator must be added to this list too.
std::optional<DerivationType> derivation_type_from_name(std::string_view name) {
  for (auto d : {DerivationType::Bip44, DerivationType::SolanaCli, DerivationType::SolanaLegacy,
                 DerivationType::LedgerLive}) {
    if (derivation_type_name(d) == name) return d;
  }
  return std::nullopt;
}

// A display string only: derive_from_seed builds its own numeric paths, so the two must be kept in
// step by hand. For account 3, Bip44 gives m/44'/501'/3'/0'. SolanaCli ignores the account.
std::string path_string_with_account(DerivationType d, std::uint32_t account) {
  const std::string n = std::to_string(account);
  switch (d) {
    case DerivationType::Bip44: return "m/44'/501'/" + n + "'/0'";
    case DerivationType::SolanaCli: return "(raw seed)";
    case DerivationType::SolanaLegacy: return "m/44'/501'/" + n + "'";
    case DerivationType::LedgerLive: return "m/44'/501'/" + n + "'/0'/0'";
  }
  return {};
}

// ensure_sodium comes first so that libsodium is set up before randombytes_buf runs.
void random_bytes(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

std::expected<GeneratedWallet, WalletError> derive_solana_keys(const Mnemonic& mnemonic, DerivationType derivation,
                                                               std::uint32_t account) {
  // The same check is repeated in derive_from_seed. Here it also spares computing the seed for a
  // request that would fail anyway.
  if (derivation == DerivationType::SolanaCli && account != 0) {
    return std::unexpected(WalletError::key_derivation("Solana CLI derivation does not support account index"));
  }
  // The seed is a temporary that lives until this full expression ends, so the span handed on
  // stays valid for the whole derivation.
  return derive_from_seed(mnemonic_to_seed(mnemonic), mnemonic, derivation, account);
}

std::expected<GeneratedWallet, WalletError> derive_from_seed(std::span<const std::uint8_t> seed,
                                                             const Mnemonic& mnemonic, DerivationType derivation,
                                                             std::uint32_t account) {
  if (derivation == DerivationType::SolanaCli && account != 0) {
    return std::unexpected(WalletError::key_derivation("Solana CLI derivation does not support account index"));
  }
  // The check covers every scheme, since SolanaCli takes its key straight from the first 32 bytes.
  if (seed.size() < 32) return std::unexpected(WalletError::key_derivation("seed is too short"));
  SecretBytes secret;
  switch (derivation) {
    // SolanaCli uses the first 32 seed bytes directly as the secret, with no path, which is why
    // only account 0 is allowed for it.
    case DerivationType::SolanaCli:
      secret.assign(seed.begin(), seed.begin() + 32);
      break;
    case DerivationType::Bip44: {
      // The elements match the display path m/44'/501'/account'/0' given by
      // path_string_with_account.
      const std::uint32_t path[] = {44, 501, account, 0};
      secret = slip10_derive(seed, path).key;
      break;
    }
    case DerivationType::SolanaLegacy: {
      const std::uint32_t path[] = {44, 501, account};
      secret = slip10_derive(seed, path).key;
      break;
    }
    case DerivationType::LedgerLive: {
      const std::uint32_t path[] = {44, 501, account, 0, 0};
      secret = slip10_derive(seed, path).key;
      break;
    }
  }
  // The phrase is copied into the result so that the wallet carries the words it came from.
  return wallet_from_secret(secret, SecretString(mnemonic.phrase));
}

std::expected<GeneratedWallet, WalletError> generate_wallet(Network network, bool twenty_four_words,
                                                            DerivationType derivation, std::uint32_t account) {
  // Under BIP-39, 16 bytes of entropy give a 12-word mnemonic and 32 bytes give a 24-word one.
  SecretBytes entropy(twenty_four_words ? 32 : 16, 0);
  random_bytes(entropy);
  auto mnemonic = mnemonic_from_entropy(entropy);
  // A mnemonic error text becomes a key_derivation error. The network is checked only after this
  // step.
  if (!mnemonic) return std::unexpected(WalletError::key_derivation(std::move(mnemonic.error())));
  if (auto ok = require_solana(network); !ok) return std::unexpected(std::move(ok.error()));
  return derive_solana_keys(*mnemonic, derivation, account);
}

std::expected<GeneratedWallet, WalletError> import_from_seed_phrase(Network network, std::string_view phrase,
                                                                    DerivationType derivation, std::uint32_t account) {
  auto mnemonic = parse_mnemonic(phrase);
  // A bad phrase is reported before the network is checked, so a bad phrase on an unsupported
  // network reports the phrase.
  if (!mnemonic) return std::unexpected(WalletError::invalid_seed_phrase(std::move(mnemonic.error())));
  if (auto ok = require_solana(network); !ok) return std::unexpected(std::move(ok.error()));
  return derive_solana_keys(*mnemonic, derivation, account);
}

std::expected<GeneratedWallet, WalletError> import_from_private_key(Network network,
                                                                    std::span<const std::uint8_t> key) {
  if (auto ok = require_solana(network); !ok) return std::unexpected(std::move(ok.error()));
  // Any other length, including empty, is refused before Keypair sees the bytes. The wallet gets
  // an empty mnemonic.
  if (key.size() != 32 && key.size() != 64) return std::unexpected(WalletError::invalid_private_key());
  return wallet_from_secret(key.first(32), SecretString());
}

std::expected<SecretBytes, WalletError> seed_to_keypair_bytes(std::span<const std::uint8_t> secret_key) {
  auto kp = Keypair::from_secret(secret_key);
  if (!kp) return std::unexpected(std::move(kp.error()));
  return secret_bytes(kp->bytes());
}

std::string generate_slk_token() {
  std::array<std::uint8_t, 24> bytes{};
  // The raw bytes are wiped once they are encoded, so the returned token is the only copy left.
  random_bytes(bytes);
  std::string token = "slk_" + vorn_codec::base58_encode(bytes);
  vorn_codec::wipe_bytes(bytes.data(), bytes.size());
  return token;
}

}  // namespace vorn_wallet
