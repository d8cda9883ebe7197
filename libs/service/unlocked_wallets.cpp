/*
 * Keeps decrypted wallet secrets in a map keyed by wallet id behind one mutex, shared by every
 * copy of the handle through a shared_ptr. Calls that test validity read the injected clock before
 * taking the lock, so the clock never runs under it. secrets() and purge_expired() erase entries
 * that no longer count. is_unlocked() and next_expiry() only read, and so do unlocked_at() and
 * size(), which ignore validity.
 */
#include "service/unlocked_wallets.hpp"

namespace vorn_service {

bool is_unlock_valid(const UnlockedWallet& entry, std::chrono::steady_clock::time_point now) {
  if (entry.timeout_secs == 0) return false;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - entry.unlocked_at).count();
  // A now earlier than the unlock instant, which an injected clock can give, counts as still valid
  // rather than expired.
  if (elapsed < 0) return true;
  // Example: timeout 60 and 59.9 s elapsed truncates to 59 whole seconds, which is valid; at
  // exactly 60 s it is not.
  return static_cast<std::uint64_t>(elapsed) < entry.timeout_secs;
}

UnlockedWallets::UnlockedWallets() : UnlockedWallets(Clock([] { return std::chrono::steady_clock::now(); })) {}

UnlockedWallets::UnlockedWallets(Clock clock) : inner_(std::make_shared<Inner>()), clock_(std::move(clock)) {}

// The caller must hold inner_->mu. erase returns the next iterator, so the loop goes on without
// touching an erased one.
void UnlockedWallets::purge_locked(std::chrono::steady_clock::time_point now) const {
  for (auto it = inner_->entries.begin(); it != inner_->entries.end();) {
    if (is_unlock_valid(it->second, now))
      ++it;
    else
      it = inner_->entries.erase(it);
  }
}

void UnlockedWallets::insert(const vorn_codec::Uuid& wallet_id, vorn_wallet::WalletSecrets secrets,
                             std::uint64_t timeout_secs) const {
  auto now = clock_();
  std::lock_guard g(inner_->mu);
  // Erasing first is needed because emplace leaves an existing key untouched; without it an old
  // entry would survive the new unlock.
  inner_->entries.erase(wallet_id);
  inner_->entries.emplace(wallet_id, UnlockedWallet{std::move(secrets), now, timeout_secs});
}

std::optional<vorn_wallet::WalletSecrets> UnlockedWallets::secrets(const vorn_codec::Uuid& wallet_id) const {
  auto now = clock_();
  std::lock_guard g(inner_->mu);
  purge_locked(now);
  auto it = inner_->entries.find(wallet_id);
  if (it == inner_->entries.end()) return std::nullopt;
  // Returns a copy; the held entry stays in the map for later calls.
  return it->second.secrets;
}

bool UnlockedWallets::is_unlocked(const vorn_codec::Uuid& wallet_id) const {
  auto now = clock_();
  std::lock_guard g(inner_->mu);
  auto it = inner_->entries.find(wallet_id);
  // Tests validity without erasing, so an expired entry still counts in size() until secrets() or
  // purge_expired() runs.
  return it != inner_->entries.end() && is_unlock_valid(it->second, now);
}

std::size_t UnlockedWallets::purge_expired() const {
  auto now = clock_();
  std::lock_guard g(inner_->mu);
  auto before = inner_->entries.size();
  purge_locked(now);
  // Example: 5 entries before, 3 after, gives 2.
  return before - inner_->entries.size();
}

std::size_t UnlockedWallets::size() const {
  std::lock_guard g(inner_->mu);
  return inner_->entries.size();
}

std::optional<std::chrono::steady_clock::time_point> UnlockedWallets::unlocked_at(
    const vorn_codec::Uuid& wallet_id) const {
  std::lock_guard g(inner_->mu);
  auto it = inner_->entries.find(wallet_id);
  if (it == inner_->entries.end()) return std::nullopt;
  return it->second.unlocked_at;
}

std::optional<std::chrono::steady_clock::time_point> UnlockedWallets::next_expiry() const {
  std::lock_guard g(inner_->mu);
  std::optional<std::chrono::steady_clock::time_point> out;
  // Scans every held entry, including expired ones not yet purged, so the instant returned may
  // already be past.
  for (const auto& [id, e] : inner_->entries) {
    auto end = e.unlocked_at + std::chrono::seconds(static_cast<std::int64_t>(
                                   std::min<std::uint64_t>(e.timeout_secs, 100ull * 365 * 24 * 3600)));
    if (!out || end < *out) out = end;
  }
  return out;
}

}  // namespace vorn_service
