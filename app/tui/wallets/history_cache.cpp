/*
 * Builds cache rows from fetched transaction records, writes them through a pair of insert and
 * read callbacks, and reads the stored history back. history_store binds those callbacks to a
 * TransactionDb, each one blocking on its database call and turning the error into text. Because
 * write_history_cache only calls the callbacks, any pair of functions can drive it.
 * latest_cached_signature reads the newest stored signature for an address, and treats a failed
 * query like an empty cache.
 */
#include "tui/wallets/history_cache.hpp"

#include "db/block_on.hpp"
#include "db/transaction_db.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn::tui {

namespace {

// Both cache warnings are logged under this target.
constexpr std::string_view kHistoryTarget = "vorn::handlers::mcp";

}  // namespace

vorn_db::TransactionRow history_row(const vorn_wallet::TransactionRecord& record, const std::string& address,
                                    std::int64_t fetched_at) {
  vorn_db::TransactionRow row;
  row.signature = record.signature;
  row.wallet_address = address;
  row.slot = static_cast<std::int64_t>(record.slot);
  row.timestamp = record.timestamp;
  row.success = record.success;
  // The direction is stored as lowercase text: "sent", "received" or "unknown".
  switch (record.direction) {
    case vorn_wallet::TxDirection::Sent: row.direction = "sent"; break;
    case vorn_wallet::TxDirection::Received: row.direction = "received"; break;
    case vorn_wallet::TxDirection::Unknown: row.direction = "unknown"; break;
  }
  // A record without an amount leaves the row's amount as it was constructed; a present amount is
  // cast to a signed 64-bit value.
  if (record.amount) row.amount = static_cast<std::int64_t>(*record.amount);
  row.counterparty = record.counterparty;
  row.token_mint = record.token_mint;
  row.token_symbol = record.token_symbol;
  row.memo = record.memo;
  row.fetched_at = fetched_at;
  return row;
}

std::optional<std::vector<vorn_db::TransactionRow>> write_history_cache(const HistoryStore& store,
                                                                        const std::vector<vorn_db::TransactionRow>& rows,
                                                                        const std::string& address,
                                                                        const vorn_codec::Uuid& wallet_id) {
  for (const auto& row : rows) {
    if (auto done = store.insert(row); !done) {
      vorn_telemetry::warn(kHistoryTarget, "Failed to cache transaction history: " + done.error(),
                           {{"wallet_id", vorn_codec::to_string(wallet_id)}});
      // Stops at the first failed insert. Rows already inserted stay, and the read-back below
      // still runs, so the caller gets whatever the store now holds.
      break;
    }
  }
  // The read-back is capped at 200 rows, however many were written, and reads from offset 0.
  auto stored = store.read(address, 200);
  if (!stored) {
    vorn_telemetry::warn(kHistoryTarget, "Failed to reload transaction history from DB: " + stored.error(),
                         {{"wallet_id", vorn_codec::to_string(wallet_id)}});
    return std::nullopt;
  }
  return std::move(*stored);
}

HistoryStore history_store(const vorn_db::TransactionDb& db) {
  HistoryStore store;
  store.insert = [db](const vorn_db::TransactionRow& row) -> std::expected<void, std::string> {
    // block_on makes this a blocking call, so the callback must run off the UI task.
    auto done = vorn_db::block_on(db.insert(row));
    if (!done) return std::unexpected(done.error().to_string());
    return {};
  };
  store.read = [db](const std::string& address,
                    std::uint32_t limit) -> std::expected<std::vector<vorn_db::TransactionRow>, std::string> {
    auto rows = vorn_db::block_on(db.get_by_address(address, limit, 0));
    if (!rows) return std::unexpected(rows.error().to_string());
    return std::move(*rows);
  };
  return store;
}

std::optional<std::string> latest_cached_signature(const vorn_db::TransactionDb& db, const std::string& address) {
  auto cached = vorn_db::block_on(db.get_latest_signature(address));
  // A value is returned only when the query succeeded and found a signature; a failed query and an
  // address with nothing cached both give none.
  if (cached && *cached) return **cached;
  return std::nullopt;
}

}  // namespace vorn::tui
