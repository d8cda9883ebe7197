// Wallet lifecycle: listing, finding, creating, importing, renaming, deleting,
// unlocking, exporting, re-protecting and per-wallet settings.
#include "service/wallet_ops.hpp"

#include "codec/bytes.hpp"
#include "db/wallet_convert.hpp"
#include "service/blocking.hpp"
#include "service/operations.hpp"
#include "wallet/keys.hpp"
#include "wallet/sealing.hpp"

namespace vorn_service {

namespace {

// True only when prefix fits inside text and matches its leading bytes; an empty prefix matches
// any text.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Stops at the first byte that fails. Bytes at or above 0x80 are reported by offset alone, without
// printing the character, and are checked before the alphabet test. An empty text has no fault.
std::optional<std::string> base58_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return "provided string contained non-ascii character starting at byte " + std::to_string(i);
    if (!vorn_codec::is_base58_char(static_cast<char>(c)))
      return "provided string contained invalid character '" + std::string(1, static_cast<char>(c)) +
             "' at byte " + std::to_string(i);
  }
  return std::nullopt;
}

// A database failure becomes a LoadWallets error that carries the database's own message text. On
// success the rows are turned into wallets.
Op<std::vector<vorn_wallet::Wallet>> Operations::list_wallets() const {
  auto rows = co_await wallet_db_.list_wallets();
  if (!rows) co_return std::unexpected(ServiceError(ServiceErrorKind::LoadWallets, rows.error().to_string()));
  co_return vorn_db::to_wallets(*rows);
}

// Exact, case-sensitive comparison. A count above one is what marks a name as ambiguous for
// find_wallet and find_key_and_wallet.
std::size_t wallets_named(const std::vector<vorn_wallet::Wallet>& wallets, std::string_view name) {
  std::size_t count = 0;
  for (const auto& w : wallets) count += w.name == name ? 1 : 0;
  return count;
}

// The vector is taken by non-const reference because the chosen wallet is moved out of it, so the
// caller must not read that entry afterwards. A query that is both a wallet's name and another
// wallet's id prefix resolves by name.
std::optional<vorn_wallet::Wallet> pick_wallet(std::vector<vorn_wallet::Wallet>& wallets, std::string_view query) {
  if (query.empty()) return std::nullopt;
  // The one wallet that carries the name (a name two wallets carry names
  // neither), else the one wallet whose id starts with a prefix at least as
  // long as the short id.
  if (const std::size_t named = wallets_named(wallets, query); named > 0) {
    // Here ambiguity just yields none; callers that want an error check wallets_named themselves
    // first.
    if (named > 1) return std::nullopt;
    for (auto& w : wallets)
      if (w.name == query) return std::move(w);
  }
  // A query that names no wallet and is shorter than kMinWalletIdPrefix never falls back to
  // matching ids.
  if (query.size() < kMinWalletIdPrefix) return std::nullopt;
  vorn_wallet::Wallet* found = nullptr;
  for (auto& w : wallets) {
    // Matches against the id's text form from vorn_codec::to_string, byte for byte.
    if (!starts_with(vorn_codec::to_string(w.id), query)) continue;
    if (found) return std::nullopt;  // two wallets: the prefix names neither
    found = &w;
  }
  if (!found) return std::nullopt;
  return std::move(*found);
}

// For name "main" and count 2 the message reads "'main' is the name of 2 wallets; name the wallet
// by its id instead".
ServiceError ambiguous_wallet_name(std::string_view name, std::size_t count) {
  return ServiceError(ServiceErrorKind::AmbiguousWalletName,
                      "'" + std::string(name) + "' is the name of " + std::to_string(count) +
                          " wallets; name the wallet by its id instead");
}

// The query is taken by value so the coroutine frame owns it across the co_await. None means
// nothing matched by name or id prefix.
Op<std::optional<vorn_wallet::Wallet>> Operations::find_wallet(std::string query) const {
  auto wallets = co_await list_wallets();
  if (!wallets) co_return std::unexpected(std::move(wallets.error()));
  // Checked before pick_wallet so that a name shared by several wallets gives an error rather than
  // the silent none pick_wallet returns.
  if (const std::size_t named = wallets_named(*wallets, query); named > 1)
    co_return std::unexpected(ambiguous_wallet_name(query, named));
  co_return pick_wallet(*wallets, query);
}

// Wallet rows are read in the same lookup only when a wallet query is given. The wallet is
// resolved only when a key was found; otherwise out.wallet stays as constructed.
Op<KeyAndWallet> Operations::find_key_and_wallet(std::string token, std::optional<std::string> wallet_query) const {
  auto found = co_await slk_db_.lookup_keyed_request(
      std::move(token), wallet_query ? vorn_db::WalletRows::Read : vorn_db::WalletRows::Skip);
  if (!found) co_return std::unexpected(ServiceError(ServiceErrorKind::SlkLookup, found.error().to_string()));
  KeyAndWallet out;
  out.key = std::move(found->key);
  if (out.key && wallet_query) {
    // Rows that do not read as wallets are left out (with a warning naming them).
    auto wallets = vorn_db::to_wallets(found->wallets);
    if (const std::size_t named = wallets_named(wallets, *wallet_query); named > 1)
      co_return std::unexpected(ambiguous_wallet_name(*wallet_query, named));
    out.wallet = pick_wallet(wallets, *wallet_query);
  }
  co_return out;
}

// Scans the full wallet list for an exact id. A listing failure passes through unchanged, and no
// match gives WalletNotFound.
Op<vorn_wallet::Wallet> Operations::wallet_by_id(vorn_codec::Uuid id) const {
  auto wallets = co_await list_wallets();
  if (!wallets) co_return std::unexpected(std::move(wallets.error()));
  for (auto& w : *wallets) {
    if (w.id == id) co_return std::move(w);
  }
  co_return std::unexpected(ServiceError(ServiceErrorKind::WalletNotFound));
}

// The id is made first because encryption binds it into the sealed secrets, and both stored rows
// carry the same id. Nothing is written unless encryption succeeds.
Op<vorn_wallet::Wallet> Operations::store_new_wallet(std::string name, vorn_wallet::GeneratedWallet keys,
                                                             vorn_wallet::SecretString password,
                                                             vorn_wallet::Network network) const {
  const vorn_codec::Uuid id = vorn_codec::uuid_v4();
  // The lambda captures by reference; that relies on the coroutine frame staying alive until
  // run_blocking resumes it.
  auto seal = [&]() -> std::expected<vorn_wallet::EncryptedWallet, vorn_wallet::WalletError> {
    vorn_wallet::WalletSecrets secrets{keys.mnemonic, keys.private_key};
    return vorn_wallet::encrypt_secrets(id, secrets, password.view());
  };
  // The result has two layers. The outer error comes from the blocking pool and is passed on as
  // is; the inner one is the wallet library's and becomes EncryptionFailed.
  auto sealed = co_await run_blocking(*blocking_, std::move(seal));
  if (!sealed) co_return std::unexpected(std::move(sealed.error()));
  if (!*sealed) co_return std::unexpected(ServiceError(ServiceErrorKind::EncryptionFailed, sealed->error().to_string()));

  vorn_wallet::Wallet wallet;
  wallet.id = id;
  wallet.name = std::move(name);
  wallet.network = network;
  wallet.public_address = keys.address;
  // The public row keeps only a hash of the private key; the key itself is stored only inside the
  // sealed secrets row.
  wallet.private_key_hash = vorn_wallet::hash_private_key(keys.private_key);
  // New wallets start with zero balance and no auto refresh until store_balance or
  // update_wallet_settings change them.
  wallet.created_at = vorn_codec::utc_now();
  wallet.balance = 0;
  // An empty password marks the wallet Cleartext, which is the only level unlock_if_cleartext will
  // open without a password.
  wallet.protection_level =
      password.empty() ? vorn_wallet::ProtectionLevel::Cleartext : vorn_wallet::ProtectionLevel::Password;
  wallet.unlock_timeout_secs = 300;
  wallet.auto_refresh_secs = 0;
  wallet.pinned = false;

  vorn_db::WalletRow row = vorn_db::to_wallet_row(wallet);
  vorn_db::EncryptedWalletRow secrets_row = vorn_db::to_encrypted_row(**sealed);
  // Both rows go to the database in one call, and the wallet is returned only after that call
  // succeeds.
  auto stored = co_await wallet_db_.insert_wallet(std::move(row), std::move(secrets_row));
  if (!stored) co_return std::unexpected(ServiceError(ServiceErrorKind::SaveWallet, stored.error().to_string()));
  co_return wallet;
}

// Key generation runs on the blocking pool with Bip44 derivation and account 0, then the keys go
// through store_new_wallet. A pool failure passes through; a generation failure becomes
// GenerateWallet.
Op<vorn_wallet::Wallet> Operations::create_wallet(std::string name, vorn_wallet::SecretString password,
                                                          vorn_wallet::Network network) const {
  auto generate = [network]() {
    return vorn_wallet::generate_wallet(network, false, vorn_wallet::DerivationType::Bip44, 0);
  };
  auto keys = co_await run_blocking(*blocking_, std::move(generate));
  if (!keys) co_return std::unexpected(std::move(keys.error()));
  if (!*keys) co_return std::unexpected(ServiceError(ServiceErrorKind::GenerateWallet, keys->error().to_string()));
  co_return co_await store_new_wallet(std::move(name), std::move(**keys), std::move(password), network);
}

Op<vorn_wallet::Wallet> Operations::import_wallet(std::string name, vorn_wallet::SecretString seed_phrase,
                                                          vorn_wallet::SecretString password,
                                                          vorn_wallet::Network network,
                                                          vorn_wallet::DerivationType derivation,
                                                          std::uint32_t account) const {
  // The seed phrase is captured by reference, not copied into the task, and it stays alive in the
  // coroutine frame while the task runs.
  auto derive = [&seed_phrase, network, derivation, account]() {
    return vorn_wallet::import_from_seed_phrase(network, seed_phrase.view(), derivation, account);
  };
  auto keys = co_await run_blocking(*blocking_, std::move(derive));
  if (!keys) co_return std::unexpected(std::move(keys.error()));
  if (!*keys) co_return std::unexpected(ServiceError(ServiceErrorKind::ImportWallet, keys->error().to_string()));
  co_return co_await store_new_wallet(std::move(name), std::move(**keys), std::move(password), network);
}

// The characters are checked before decoding so that a bad key is reported with its exact byte
// position. A key that passes that check but still fails to decode is reported as "undecodable".
// This import runs inline, not on the blocking pool.
Op<vorn_wallet::Wallet> Operations::import_wallet_from_private_key(std::string name,
                                                                           vorn_wallet::SecretString private_key,
                                                                           vorn_wallet::SecretString password,
                                                                           vorn_wallet::Network network) const {
  if (auto fault = base58_fault(private_key.view()))
    co_return std::unexpected(ServiceError(ServiceErrorKind::InvalidBase58Key, *fault));
  auto decoded = vorn_codec::base58_decode(private_key.view());
  if (!decoded) co_return std::unexpected(ServiceError(ServiceErrorKind::InvalidBase58Key, "undecodable"));
  // The decoded bytes are copied into a secret buffer and the plain vector is wiped right after,
  // so only the secret buffer keeps the key.
  vorn_wallet::SecretBytes key_bytes = vorn_wallet::secret_bytes(*decoded);
  vorn_codec::wipe_bytes(decoded->data(), decoded->size());
  auto keys = vorn_wallet::import_from_private_key(network, key_bytes);
  if (!keys) co_return std::unexpected(ServiceError(ServiceErrorKind::ImportWallet, keys.error().to_string()));
  co_return co_await store_new_wallet(std::move(name), std::move(*keys), std::move(password), network);
}

// Like the wrappers below it, forwards one database call and maps a failure to its own error kind
// with the database's message.
Op<void> Operations::delete_wallet(vorn_codec::Uuid id) const {
  auto r = co_await wallet_db_.delete_wallet(id);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteWallet, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::set_wallet_pinned(vorn_codec::Uuid id, bool pinned) const {
  auto r = co_await wallet_db_.update_wallet_pinned(id, pinned);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdatePin, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::store_balance(vorn_codec::Uuid id, std::uint64_t lamports) const {
  auto r = co_await wallet_db_.update_balance(id, lamports);
  // A failed balance write reports SaveWallet, the same kind as a failed insert.
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::SaveWallet, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::rename_wallet(vorn_codec::Uuid id, std::string name) const {
  auto r = co_await wallet_db_.rename_wallet(id, std::move(name));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::RenameWallet, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

// The sealed secrets of a wallet, opened with the password; the three texts
// that unlocking and exporting share.
Op<vorn_wallet::WalletSecrets> Operations::open_secrets(vorn_codec::Uuid id,
                                                         const vorn_wallet::SecretString& password) const {
  // Each failure has its own kind: a read failure or an unreadable row gives SecretsRead, and a
  // missing row gives WalletNotFound.
  auto row = co_await wallet_db_.get_encrypted_secrets(id);
  if (!row) co_return std::unexpected(ServiceError(ServiceErrorKind::SecretsRead, row.error().to_string()));
  if (!*row) co_return std::unexpected(ServiceError(ServiceErrorKind::WalletNotFound));
  auto sealed = vorn_db::to_encrypted_wallet(**row);
  if (!sealed) co_return std::unexpected(ServiceError(ServiceErrorKind::SecretsRead, sealed.error().to_string()));
  auto open = [&sealed, &password]() { return vorn_wallet::decrypt_secrets(*sealed, password.view()); };
  auto secrets = co_await run_blocking(*blocking_, std::move(open));
  if (!secrets) co_return std::unexpected(std::move(secrets.error()));
  // Any decryption failure is reported as WrongPassword, whatever its cause.
  if (!*secrets) co_return std::unexpected(ServiceError(ServiceErrorKind::WrongPassword));
  co_return std::move(**secrets);
}

// The secrets are opened first, so a wrong password never touches the cache.
Op<void> Operations::unlock_wallet(vorn_codec::Uuid id, vorn_wallet::SecretString password) const {
  auto secrets = co_await open_secrets(id, password);
  if (!secrets) co_return std::unexpected(std::move(secrets.error()));
  // The cache takes its own short lock; no state guard is needed or held.
  unlocked_.purge_expired();
  // The entry lasts for the configured default timeout, not the wallet's own unlock_timeout_secs
  // field.
  unlocked_.insert(id, std::move(*secrets), wallet_config_.default_unlock_timeout_secs);
  co_return std::expected<void, ServiceError>{};
}

// Returns true at once when the wallet is already unlocked, without reading the database. Returns
// false for any protected level without reading it either. Only Cleartext wallets are opened,
// using an empty password.
Op<bool> Operations::unlock_if_cleartext(const vorn_wallet::Wallet& wallet) const {
  if (unlocked_.is_unlocked(wallet.id)) co_return true;
  if (wallet.protection_level != vorn_wallet::ProtectionLevel::Cleartext) co_return false;
  const vorn_wallet::SecretString no_password;
  auto secrets = co_await open_secrets(wallet.id, no_password);
  if (!secrets) co_return std::unexpected(std::move(secrets.error()));
  unlocked_.insert(wallet.id, std::move(*secrets), wallet_config_.default_unlock_timeout_secs);
  co_return true;
}

// Needs the password every time, even when the wallet is already unlocked, because it opens the
// sealed row again rather than reading the cache.
Op<ExportedSecrets> Operations::export_wallet_seed(vorn_codec::Uuid id,
                                                           vorn_wallet::SecretString password) const {
  auto secrets = co_await open_secrets(id, password);
  if (!secrets) co_return std::unexpected(std::move(secrets.error()));
  co_return ExportedSecrets{std::move(secrets->seed_phrase), std::move(secrets->private_key)};
}

Op<void> Operations::update_wallet_settings(vorn_codec::Uuid id, std::optional<std::string> custom_cluster,
                                                    std::optional<std::string> custom_rpc_url,
                                                    std::optional<std::uint64_t> auto_refresh_secs) const {
  auto r = co_await wallet_db_.update_wallet_settings(id, std::move(custom_cluster), std::move(custom_rpc_url),
                                                     auto_refresh_secs.value_or(0));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateSettings, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

// The level text must be one of the three accepted strings before the database is read. The key
// file path is only stored here. A missing row gives SecretsNotFound, unlike open_secrets.
Op<void> Operations::change_wallet_protection(vorn_codec::Uuid id, std::string level,
                                                      vorn_wallet::SecretString old_password,
                                                      vorn_wallet::SecretString new_password,
                                                      std::optional<std::string> key_file_path) const {
  if (level != "cleartext" && level != "password" && level != "keyfile")
    co_return std::unexpected(ServiceError(ServiceErrorKind::InvalidProtection, level));
  auto row = co_await wallet_db_.get_encrypted_secrets(id);
  if (!row) co_return std::unexpected(ServiceError(ServiceErrorKind::SecretsRead, row.error().to_string()));
  if (!*row) co_return std::unexpected(ServiceError(ServiceErrorKind::SecretsNotFound));
  auto sealed = vorn_db::to_encrypted_wallet(**row);
  if (!sealed) co_return std::unexpected(ServiceError(ServiceErrorKind::SecretsRead, sealed.error().to_string()));

  // Decryption and re-encryption run as a single blocking task, so the plain secrets stay local to
  // it. Decrypt and Encrypt failures keep their own kinds rather than WrongPassword.
  auto reseal = [&]() -> std::expected<vorn_wallet::EncryptedWallet, ServiceError> {
    auto secrets = vorn_wallet::decrypt_secrets(*sealed, old_password.view());
    if (!secrets) return std::unexpected(ServiceError(ServiceErrorKind::Decrypt, secrets.error().to_string()));
    auto resealed = vorn_wallet::encrypt_secrets(id, *secrets, new_password.view());
    if (!resealed) return std::unexpected(ServiceError(ServiceErrorKind::Encrypt, resealed.error().to_string()));
    return std::move(*resealed);
  };
  auto resealed = co_await run_blocking(*blocking_, std::move(reseal));
  if (!resealed) co_return std::unexpected(std::move(resealed.error()));
  if (!*resealed) co_return std::unexpected(std::move(resealed->error()));

  vorn_db::EncryptedWalletRow secrets_row = vorn_db::to_encrypted_row(**resealed);
  // The level, the key file path and the resealed row are written in one call, and only after
  // resealing succeeded.
  auto r = co_await wallet_db_.update_wallet_protection(id, std::move(level), std::move(key_file_path),
                                                       std::move(secrets_row));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::ProtectionUpdate, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

}  // namespace vorn_service
