// The cache of unlocked wallets: decrypted secrets in wiped buffers, each with
// its unlock instant and lifetime. An entry counts while fewer whole seconds
// than its timeout have passed (a timeout of 0 never counts); expired entries
// are dropped (and wiped) as soon as the cache is touched or purged.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "codec/uuid.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_service {

struct UnlockedWallet {
  vorn_wallet::WalletSecrets secrets;
  std::chrono::steady_clock::time_point unlocked_at{};
  std::uint64_t timeout_secs = 0;
};

// True while fewer than timeout_secs whole seconds have passed since unlocked_at.
bool is_unlock_valid(const UnlockedWallet& entry, std::chrono::steady_clock::time_point now);

class UnlockedWallets {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  UnlockedWallets();
  explicit UnlockedWallets(Clock clock);
  // A copy is another handle to the same cache (as the store handles share a pool).
  UnlockedWallets(const UnlockedWallets&) = default;
  UnlockedWallets& operator=(const UnlockedWallets&) = default;

  // Replaces any older entry of the wallet (its secrets are wiped). The cache
  // synchronises itself, so a reader of the service may fill it too.
  void insert(const vorn_codec::Uuid& wallet_id, vorn_wallet::WalletSecrets secrets,
              std::uint64_t timeout_secs) const;
  // A copy of the secrets while the entry is valid; wiped when the copy goes.
  std::optional<vorn_wallet::WalletSecrets> secrets(const vorn_codec::Uuid& wallet_id) const;
  bool is_unlocked(const vorn_codec::Uuid& wallet_id) const;
  // Drops every entry that no longer counts; gives how many went.
  std::size_t purge_expired() const;
  // Entries held, valid or not yet purged.
  std::size_t size() const;
  // The entry's unlock instant, while it is held.
  std::optional<std::chrono::steady_clock::time_point> unlocked_at(const vorn_codec::Uuid& wallet_id) const;
  // The earliest instant at which a held entry stops counting.
  std::optional<std::chrono::steady_clock::time_point> next_expiry() const;

 private:
  struct Inner {
    std::mutex mu;  // protects entries; held only for map work, never across a wait
    std::map<vorn_codec::Uuid, UnlockedWallet> entries;
  };
  void purge_locked(std::chrono::steady_clock::time_point now) const;
  std::shared_ptr<Inner> inner_;
  Clock clock_;
};

}  // namespace vorn_service
