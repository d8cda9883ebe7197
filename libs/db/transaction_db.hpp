// Table `transaction_history`: the local cache of a wallet's parsed
// transactions, one row per signature.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.hpp"
#include "db/request_db.hpp"
#include "db/transaction_row.hpp"

namespace vorn_db {

// The members of an agent's or client's history filter that the query reads.
struct HistoryFilter {
  std::optional<std::string> direction;
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  std::optional<std::string> min_amount;  // signed 64-bit decimal text
  std::optional<std::string> max_amount;
  std::optional<std::int64_t> after;       // compared with timestamp
  std::optional<std::int64_t> before;
  std::optional<std::uint32_t> limit;      // at most 100; 20 when absent
  std::optional<std::uint32_t> offset;
};

struct HistoryPage {
  std::vector<TransactionRow> rows;  // highest slot first
  std::uint32_t total = 0;           // matches regardless of paging
};

inline constexpr std::uint32_t kDefaultPageSize = 20;
inline constexpr std::uint32_t kMaxPageSize = 100;

// An optional sign and one or more digits, in the signed 64-bit range. Errors:
// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in target type".
std::expected<std::int64_t, std::string> parse_i64_text(std::string_view text);

// The condition texts and their values, in binding order, for a filter.
struct HistoryWhere {
  std::string sql;  // "wallet_address = ? AND ..."
  std::vector<std::string> text_values;
  // Each condition's value: index into text_values, or the integer itself.
  struct Value {
    bool is_text;
    std::size_t text_index;
    std::int64_t integer;
  };
  std::vector<Value> values;
};
std::expected<HistoryWhere, DbError> build_history_where(std::string_view address, const HistoryFilter& filter);

// The filtered query's walk for a WHERE text: the row id of every match, in
// page order (highest slot first), bound to the WHERE values.
std::string history_walk_sql(const HistoryWhere& where);

class TransactionDb {
 public:
  explicit TransactionDb(DbPool pool) : pool_(std::move(pool)) {}

  // Replaces any row with the same signature.
  DbResult<void> insert(TransactionRow row) const;
  DbResult<std::vector<TransactionRow>> get_by_address(std::string address, std::uint32_t limit,
                                                       std::uint32_t offset) const;
  DbResult<HistoryPage> get_filtered(std::string address, HistoryFilter filter) const;
  // The signature of the address's row with the highest slot.
  DbResult<std::optional<std::string>> get_latest_signature(std::string address) const;

 private:
  DbPool pool_;
};

}  // namespace vorn_db
