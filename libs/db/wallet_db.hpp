// Tables `wallets` and `wallet_secrets`: each wallet's public data and
// settings, and its sealed secrets (ciphertext, salt, nonce; never plaintext).
// Rows travel in their stored form; db/wallet_convert.hpp turns them into the
// engine's Wallet and EncryptedWallet records and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "db/pool.hpp"
#include "db/request_db.hpp"
#include "db/unreadable_row.hpp"

namespace vorn_db {

// How a list of wallets names a row it leaves out.
inline constexpr ListedRows kListedWallets{"vorn_db::wallets", "stored wallet", "wallet_id"};

// One `wallets` row. Unsigned 64-bit values are held as the signed integer
// with the same bits.
struct WalletRow {
  std::string id;  // UUID text
  std::string name;
  std::string network;  // "solana", ...
  std::string public_address;
  std::string private_key_hash;
  std::string created_at;  // UTC time text
  std::optional<std::int64_t> balance;
  std::string protection_level;  // "cleartext", "password", "keyfile"
  std::int64_t unlock_timeout_secs = 0;
  std::optional<std::string> custom_cluster;
  std::optional<std::string> custom_rpc_url;
  std::int64_t auto_refresh_secs = 0;
  std::optional<std::string> key_file_path;
  std::int64_t pinned = 0;

  friend bool operator==(const WalletRow&, const WalletRow&) = default;
};

struct EncryptedWalletRow {
  std::string wallet_id;  // UUID text
  std::vector<std::uint8_t> encrypted_blob;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> nonce;

  friend bool operator==(const EncryptedWalletRow&, const EncryptedWalletRow&) = default;
};

// Every wallet row, newest created first, on a connection a job already holds
// (for a job that reads them together with other rows).
std::expected<std::vector<WalletRow>, DbError> list_wallets_in(Connection& conn);

class WalletDb {
 public:
  explicit WalletDb(DbPool pool) : pool_(std::move(pool)) {}
  // Creates and extends this store's tables (a step group of run_all_migrations).
  static DbResult<void> migrate(const DbPool& pool);


  // Both rows in one transaction; neither stays when one fails.
  DbResult<void> insert_wallet(WalletRow wallet, EncryptedWalletRow secrets) const;
  // Newest created first.
  DbResult<std::vector<WalletRow>> list_wallets() const;
  DbResult<void> update_balance(vorn_codec::Uuid id, std::uint64_t balance) const;
  DbResult<void> update_wallet_pinned(vorn_codec::Uuid id, bool pinned) const;
  // None when the wallet has no secrets row.
  DbResult<std::optional<EncryptedWalletRow>> get_encrypted_secrets(vorn_codec::Uuid id) const;
  // Both texts are replaced together: none clears a column.
  DbResult<void> update_wallet_settings(vorn_codec::Uuid id, std::optional<std::string> custom_cluster,
                                        std::optional<std::string> custom_rpc_url,
                                        std::uint64_t auto_refresh_secs) const;
  // Protection level, key file path and sealed secrets in one transaction.
  DbResult<void> update_wallet_protection(vorn_codec::Uuid id, std::string protection_level,
                                          std::optional<std::string> key_file_path,
                                          EncryptedWalletRow secrets) const;
  // The secrets row goes with it.
  DbResult<void> delete_wallet(vorn_codec::Uuid id) const;
  DbResult<void> rename_wallet(vorn_codec::Uuid id, std::string name) const;

 private:
  DbPool pool_;
};

}  // namespace vorn_db
