// The Wallets tab's cache of transaction history in the store: the rows it
// keeps of fetched records, and their blocking writes and reads, which run on
// the background workers, never on the UI task.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "db/transaction_row.hpp"
#include "wallet/history.hpp"

namespace vorn_db {
class TransactionDb;
}  // namespace vorn_db

namespace vorn::tui {

// The cache row of a fetched record.
vorn_db::TransactionRow history_row(const vorn_wallet::TransactionRecord& record, const std::string& address,
                                    std::int64_t fetched_at);

// Writes rows in order and stops at the first failed insert; then reads back
// up to 200 stored rows. None when the read-back fails.
struct HistoryStore {
  std::function<std::expected<void, std::string>(const vorn_db::TransactionRow&)> insert;
  std::function<std::expected<std::vector<vorn_db::TransactionRow>, std::string>(const std::string& address,
                                                                                std::uint32_t limit)>
      read;
};
std::optional<std::vector<vorn_db::TransactionRow>> write_history_cache(const HistoryStore& store,
                                                                        const std::vector<vorn_db::TransactionRow>& rows,
                                                                        const std::string& address,
                                                                        const vorn_codec::Uuid& wallet_id);
HistoryStore history_store(const vorn_db::TransactionDb& db);
// The newest signature cached for the address: where a history fetch starts.
std::optional<std::string> latest_cached_signature(const vorn_db::TransactionDb& db, const std::string& address);

}  // namespace vorn::tui
