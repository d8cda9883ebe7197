// What a busy installation holds: many agent requests, mostly decided, and
// pinned wallets. The same data for the drawing benchmarks and the live run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "db/request_record.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_bench {

// A 44-character address, different for each n.
inline std::string address(std::size_t n) {
  static constexpr std::string_view kDigits = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  // A linear congruential walk seeded by n: every digit depends on all of n
  // (a digit taken from n * k alone repeats every 58 values of n).
  std::uint64_t h = 0x9E3779B97F4A7C15ull * (n + 1);
  std::string out;
  for (std::size_t i = 0; i < 44; ++i) {
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    out += kDigits[(h >> 33) % kDigits.size()];
  }
  return out;
}

// Agent requests, newest first as the daemon lists them: a few still pending,
// the rest decided, approved sends with their signatures.
inline std::vector<vorn_db::StoredRequest> stored_requests(std::size_t count, std::size_t pending = 5) {
  static constexpr std::string_view kActions[] = {"wallet_send", "wallet_list", "address_book_add", "wallet_balance",
                                                  "token_transfer"};
  const vorn_codec::UtcTime newest{std::chrono::seconds(1'780'000'000)};
  std::vector<vorn_db::StoredRequest> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    vorn_db::StoredRequest r;
    r.id = vorn_codec::to_string(vorn_codec::uuid_v4());
    r.action = kActions[i % std::size(kActions)];
    r.description = "Send " + std::to_string(i % 97) + ".25 SOL from 'Wallet " + std::to_string(i % 20) + "' to " +
                    address(i);
    r.received_at = newest - std::chrono::seconds(i * 37);
    if (i < pending) {
      r.status = vorn_db::RequestStatus::Pending;
    } else {
      r.status = i % 3 == 0 ? vorn_db::RequestStatus::Denied : vorn_db::RequestStatus::Approved;
      r.decided_at = r.received_at + std::chrono::seconds(4);
      if (r.status == vorn_db::RequestStatus::Approved && r.action == "wallet_send") r.tx_signature = address(i) + address(i + 1);
    }
    out.push_back(std::move(r));
  }
  return out;
}

inline std::vector<vorn_wallet::Wallet> pinned_wallets(std::size_t count) {
  std::vector<vorn_wallet::Wallet> out;
  for (std::size_t i = 0; i < count; ++i) {
    vorn_wallet::Wallet w;
    w.id = vorn_codec::uuid_v4();
    w.name = "Wallet " + std::to_string(i);
    w.public_address = address(100'000 + i);
    w.balance = (i + 1) * 1'234'567'890ull;
    w.pinned = true;
    out.push_back(std::move(w));
  }
  return out;
}

// `count` keys, all active for a day, each allowed to read balances.
inline std::vector<vorn_core::Slk> active_keys(std::size_t count) {
  const auto now = vorn_codec::utc_now();
  std::vector<vorn_core::Slk> keys;
  for (std::size_t i = 0; i < count; ++i) {
    vorn_core::Slk k;
    k.id = vorn_codec::uuid_v4();
    k.name = "agent-key-" + std::to_string(i);
    k.token = "slk_bench_" + std::to_string(i);
    k.valid_from = now - std::chrono::hours(1);
    k.valid_until = now + std::chrono::hours(24);
    k.permissions.can_balance = true;
    keys.push_back(std::move(k));
  }
  return keys;
}

}  // namespace vorn_bench
