// Conversions between the wallet store's rows and the engine's records. Header
// only, so that the storage library itself does not link the wallet engine;
// whoever includes this links vorn_wallet.
#pragma once

#include <expected>
#include <vector>

#include "db/error.hpp"
#include "db/time_text.hpp"
#include "db/unreadable_row.hpp"
#include "db/wallet_db.hpp"
#include "wallet/sealing.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_db {

// Each unsigned count (balance, unlock timeout, auto refresh) is cast to the signed integer with
// the same bits, so a balance of 2^64 − 1 is stored as −1 and to_wallet's cast back gives 2^64 − 1
// again. The network and protection level are stored as their JSON text, and pinned as 1 or 0.
inline WalletRow to_wallet_row(const vorn_wallet::Wallet& w) {
  return WalletRow{vorn_codec::to_string(w.id),
                   w.name,
                   std::string(vorn_wallet::network_json_text(w.network)),
                   w.public_address,
                   w.private_key_hash,
                   utc_text(w.created_at),
                   static_cast<std::int64_t>(w.balance),
                   std::string(vorn_wallet::protection_level_json_text(w.protection_level)),
                   static_cast<std::int64_t>(w.unlock_timeout_secs),
                   w.custom_cluster,
                   w.custom_rpc_url,
                   static_cast<std::int64_t>(w.auto_refresh_secs),
                   w.key_file_path,
                   w.pinned ? 1 : 0};
}

// Checks id, network, created_at, protection_level in that order; a failure is
// a decoding error ("invalid network: unknown network: tron").
inline std::expected<vorn_wallet::Wallet, DbError> to_wallet(const WalletRow& row) {
  // The first check that fails returns at once, so a row with both a bad id and a bad network
  // reports only the id.
  auto id = vorn_codec::parse_uuid(row.id);
  if (!id) return std::unexpected(DbError::decoding("invalid uuid: " + id.error()));
  auto network = vorn_wallet::parse_network(row.network);
  if (!network) return std::unexpected(DbError::decoding("invalid network: " + network.error().to_string()));
  auto created = parse_utc_text(row.created_at);
  if (!created) return std::unexpected(DbError::decoding("invalid created_at: " + created.error()));
  auto protection = vorn_wallet::parse_protection_level(row.protection_level);
  if (!protection)
    return std::unexpected(DbError::decoding("invalid protection_level: " + protection.error().to_string()));
  vorn_wallet::Wallet w;
  w.id = *id;
  w.name = row.name;
  w.network = *network;
  w.public_address = row.public_address;
  w.private_key_hash = row.private_key_hash;
  w.created_at = *created;
  // A NULL balance column reads as an empty optional, and here it becomes 0.
  w.balance = static_cast<std::uint64_t>(row.balance.value_or(0));
  w.protection_level = *protection;
  w.unlock_timeout_secs = static_cast<std::uint64_t>(row.unlock_timeout_secs);
  w.custom_cluster = row.custom_cluster;
  w.custom_rpc_url = row.custom_rpc_url;
  w.auto_refresh_secs = static_cast<std::uint64_t>(row.auto_refresh_secs);
  w.key_file_path = row.key_file_path;
  // Any nonzero stored value counts as pinned, not only 1.
  w.pinned = row.pinned != 0;
  return w;
}

// A row that cannot be converted is left out with a warning that names it.
inline std::vector<vorn_wallet::Wallet> to_wallets(const std::vector<WalletRow>& rows) {
  // Reserved for every row, since skipped rows only make the result shorter. The result keeps the
  // rows' order, so the newest-first order from the query survives.
  std::vector<vorn_wallet::Wallet> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto w = to_wallet(row);
    if (!w) {
      // The failure is reported under the row's raw id text, because a bad UUID gives no parsed id
      // to name it by.
      warn_unreadable_row(row.id, kListedWallets, w.error());
      continue;
    }
    out.push_back(std::move(*w));
  }
  return out;
}

// The blob, salt and nonce bytes go through unchanged, and the id is written in the same UUID text
// form that the queries bind.
inline EncryptedWalletRow to_encrypted_row(const vorn_wallet::EncryptedWallet& e) {
  return EncryptedWalletRow{vorn_codec::to_string(e.wallet_id), e.encrypted_blob, e.salt, e.nonce};
}

// Only the wallet id is checked. The ciphertext, salt and nonce are passed on with no check of
// their lengths.
inline std::expected<vorn_wallet::EncryptedWallet, DbError> to_encrypted_wallet(const EncryptedWalletRow& row) {
  auto id = vorn_codec::parse_uuid(row.wallet_id);
  if (!id) return std::unexpected(DbError::decoding("invalid wallet_id: " + id.error()));
  return vorn_wallet::EncryptedWallet{*id, row.encrypted_blob, row.salt, row.nonce};
}

}  // namespace vorn_db
