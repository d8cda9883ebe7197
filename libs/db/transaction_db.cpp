/*
 * Stores and lists a wallet's cached transactions in transaction_history through the pool. insert
 * writes a row keyed by signature, and the list reads map each selected row through read_row over
 * the shared column list kColumns. The filtered read first turns a HistoryFilter into a WHERE text
 * plus values in binding order, with the amount bounds checked by parse_i64_text. It then walks
 * the matching row ids in slot order to count them and pick the page, and reads each page row by
 * id. Rows that cannot be read are left out under kListedHistory.
 */
#include "db/transaction_db.hpp"

#include <limits>

#include "db/statements.hpp"

namespace vorn_db {
namespace {

// The columns each list query selects for read_row, which reads them by name; get_by_address and
// get_filtered's by-id read both use this list.
constexpr const char* kColumns =
    "signature, wallet_address, slot, timestamp, success, direction, amount, counterparty, token_mint, "
    "token_symbol, memo, fetched_at, input_mint, output_mint, input_amount, output_amount, swap_platform, "
    "price_impact";

// success is stored as an integer column, and any nonzero value reads as true.
std::expected<TransactionRow, DbError> read_row(const Statement& s) {
  TransactionRow r;
  VORN_DB_TRY(signature, s.text("signature"));
  VORN_DB_TRY(wallet_address, s.text("wallet_address"));
  VORN_DB_TRY(slot, s.integer("slot"));
  VORN_DB_TRY(timestamp, s.optional_integer("timestamp"));
  VORN_DB_TRY(success, s.integer("success"));
  VORN_DB_TRY(direction, s.text("direction"));
  VORN_DB_TRY(amount, s.optional_integer("amount"));
  VORN_DB_TRY(counterparty, s.optional_text("counterparty"));
  VORN_DB_TRY(token_mint, s.optional_text("token_mint"));
  VORN_DB_TRY(token_symbol, s.optional_text("token_symbol"));
  VORN_DB_TRY(memo, s.optional_text("memo"));
  VORN_DB_TRY(fetched_at, s.integer("fetched_at"));
  VORN_DB_TRY(input_mint, s.optional_text("input_mint"));
  VORN_DB_TRY(output_mint, s.optional_text("output_mint"));
  VORN_DB_TRY(input_amount, s.optional_integer("input_amount"));
  VORN_DB_TRY(output_amount, s.optional_integer("output_amount"));
  VORN_DB_TRY(swap_platform, s.optional_text("swap_platform"));
  VORN_DB_TRY(price_impact, s.optional_text("price_impact"));
  // Aggregate initialisation fills members in declaration order, so this list must keep
  // TransactionRow's member order.
  return TransactionRow{std::move(signature),    std::move(wallet_address), slot,
                        timestamp,               success != 0,              std::move(direction),
                        amount,                  std::move(counterparty),   std::move(token_mint),
                        std::move(token_symbol), std::move(memo),           fetched_at,
                        std::move(input_mint),   std::move(output_mint),    input_amount,
                        output_amount,           std::move(swap_platform),  std::move(price_impact)};
}

// How history names a row it leaves out: by its signature, the first column.
constexpr ListedRows kListedHistory{"vorn_db::transaction_history", "stored transaction", "signature"};

// One row by id: none when it cannot be read (after the warning).
std::expected<std::optional<TransactionRow>, DbError> read_readable_row(const Statement& s) {
  return read_or_skip(s, kListedHistory, read_row);
}

// Binds placeholder 1, 2, ... in the order build_history_where appended conditions, which is the
// order of the ? marks in where.sql; a text value is found in text_values by its index.
void bind_where(Statement& s, const HistoryWhere& where) {
  int i = 1;
  for (const auto& v : where.values) {
    if (v.is_text) s.bind(i++, where.text_values[v.text_index]);
    else s.bind(i++, v.integer);
  }
}

}  // namespace

// Parses digit by digit, checking for overflow before each step. A lone sign, or any character
// other than an ASCII digit after it, is an invalid digit.
std::expected<std::int64_t, std::string> parse_i64_text(std::string_view text) {
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected("invalid digit found in string");
  }
  // Accumulate towards the sign so that the minimum fits.
  std::int64_t value = 0;
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    int d = c - '0';
    if (negative) {
      // Keeps value * 10 - d at or above the minimum, since (min + d) / 10 truncates towards zero.
      // For "-9223372036854775808" the last digit meets value -922337203685477580, which equals
      // the bound, and lands exactly on the minimum.
      if (value < (min + d) / 10) return std::unexpected("number too small to fit in target type");
      value = value * 10 - d;
    } else {
      // For "9223372036854775808" the last digit 8 meets value 922337203685477580, which is above
      // (max - 8) / 10 = 922337203685477579, so the number is too large.
      if (value > (max - d) / 10) return std::unexpected("number too large to fit in target type");
      value = value * 10 + d;
    }
  }
  return value;
}

// Both amount bounds are parsed before any condition is built, so a bad one fails early. The
// wallet condition always comes first, then one condition and one value for each filter member
// that is present.
std::expected<HistoryWhere, DbError> build_history_where(std::string_view address, const HistoryFilter& f) {
  std::optional<std::int64_t> min, max;
  if (f.min_amount) {
    auto v = parse_i64_text(*f.min_amount);
    if (!v) return std::unexpected(DbError::parse("invalid min_amount: " + v.error()));
    min = *v;
  }
  if (f.max_amount) {
    auto v = parse_i64_text(*f.max_amount);
    if (!v) return std::unexpected(DbError::parse("invalid max_amount: " + v.error()));
    max = *v;
  }
  HistoryWhere w;
  auto add_text = [&](const char* condition, std::string value) {
    if (!w.sql.empty()) w.sql += " AND ";
    w.sql += condition;
    // text_values.size() is read before the push below, so it is the index the new value gets.
    w.values.push_back({true, w.text_values.size(), 0});
    w.text_values.push_back(std::move(value));
  };
  auto add_integer = [&](const char* condition, std::int64_t value) {
    // Always prefixed with AND, because the wallet text condition is added before any integer one,
    // so sql is never empty here.
    w.sql += " AND ";
    w.sql += condition;
    w.values.push_back({false, 0, value});
  };
  // Only these fixed condition texts enter the statement; every value is bound.
  add_text("wallet_address = ?", std::string(address));
  if (f.direction) add_text("direction = ?", *f.direction);
  if (min) add_integer("amount >= ?", *min);
  if (max) add_integer("amount <= ?", *max);
  if (f.counterparty) add_text("counterparty = ?", *f.counterparty);
  if (f.token_mint) add_text("token_mint = ?", *f.token_mint);
  if (f.after) add_integer("timestamp >= ?", *f.after);
  if (f.before) add_integer("timestamp <= ?", *f.before);
  return w;
}

// Answered from the history index alone, in its order: no row of the table is
// read and nothing is sorted.
std::string history_walk_sql(const HistoryWhere& where) {
  return "SELECT rowid FROM transaction_history WHERE " + where.sql + " ORDER BY slot DESC";
}

DbResult<void> TransactionDb::insert(TransactionRow row) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto r = execute(conn,
                     "INSERT OR REPLACE INTO transaction_history (\n"
                     "signature, wallet_address, slot, timestamp, success,\n"
                     "direction, amount, counterparty, token_mint, token_symbol,\n"
                     "memo, fetched_at,\n"
                     "input_mint, output_mint, input_amount, output_amount,\n"
                     "swap_platform, price_impact\n"
                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     [&](Statement& s) {
                       // success goes through bind_bool, and read_row reads it back as nonzero.
                       s.bind(1, row.signature)
                           .bind(2, row.wallet_address)
                           .bind(3, row.slot)
                           .bind(4, row.timestamp)
                           .bind_bool(5, row.success)
                           .bind(6, row.direction)
                           .bind(7, row.amount)
                           .bind(8, row.counterparty)
                           .bind(9, row.token_mint)
                           .bind(10, row.token_symbol)
                           .bind(11, row.memo)
                           .bind(12, row.fetched_at)
                           .bind(13, row.input_mint)
                           .bind(14, row.output_mint)
                           .bind(15, row.input_amount)
                           .bind(16, row.output_amount)
                           .bind(17, row.swap_platform)
                           .bind(18, row.price_impact);
                     });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<std::vector<TransactionRow>> TransactionDb::get_by_address(std::string address, std::uint32_t limit,
                                                                    std::uint32_t offset) const {
  // limit and offset are widened to int64 for binding, and rows come highest slot first.
  co_return co_await pool_.read([&](Connection& conn) {
    return query_listed(conn,
                     std::string("SELECT ") + kColumns +
                         "\nFROM transaction_history\nWHERE wallet_address = ?\nORDER BY slot DESC\nLIMIT ? OFFSET ?",
                     kListedHistory, [&](Statement& s) {
                       s.bind(1, address).bind(2, std::int64_t{limit}).bind(3, std::int64_t{offset});
                     },
                     read_row);
  });
}

DbResult<HistoryPage> TransactionDb::get_filtered(std::string address, HistoryFilter filter) const {
  auto where = build_history_where(address, filter);
  if (!where) co_return std::unexpected(where.error());
  // An absent limit gives 20, and a limit above 100 is cut to 100, so 500 gives 100. A limit of 0
  // gives an empty page that still carries the full total.
  std::uint32_t page_size = filter.limit ? std::min(*filter.limit, kMaxPageSize) : kDefaultPageSize;
  std::uint32_t offset = filter.offset.value_or(0);
  co_return co_await pool_.read([&](Connection& conn) -> std::expected<HistoryPage, DbError> {
    // One walk over the matches counts them all and notes the page's row ids,
    // so the page costs the same at any offset; then the page's rows are read
    // by id, in the walk's order.
    auto walk = conn.prepare(history_walk_sql(*where));
    if (!walk) return std::unexpected(walk.error());
    bind_where(*walk, *where);
    std::uint64_t total = 0;
    std::vector<std::int64_t> page_ids;
    for (;;) {
      auto has = walk->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      // Notes the ids of matches numbered offset to offset + page_size - 1 from 0, and keeps
      // counting past them. With offset 40 and page size 20, matches 40 to 59 are noted. An offset
      // past the last match notes none but still yields the total.
      if (total >= offset && total - offset < page_size) {
        auto id = walk->integer_at(0);
        if (!id) return std::unexpected(id.error());
        page_ids.push_back(*id);
      }
      ++total;
    }
    HistoryPage page;
    page.total = static_cast<std::uint32_t>(total);  // the low 32 bits, as the count's
    page.rows.reserve(page_ids.size());
    const std::string by_id = std::string("SELECT ") + kColumns + " FROM transaction_history WHERE rowid = ?";
    for (const auto id : page_ids) {
      // The result nests two optionals: none when no row has this id any more, and inside that,
      // none when read_readable_row warned and skipped the row.
      auto row = query_optional(conn, by_id, [&](Statement& s) { s.bind(1, id); }, read_readable_row);
      if (!row) return std::unexpected(row.error());
      // A row replaced since the walk, or one that cannot be read, is left out.
      if (*row && **row) page.rows.push_back(std::move(***row));
    }
    return page;
  });
}

DbResult<std::optional<std::string>> TransactionDb::get_latest_signature(std::string address) const {
  co_return co_await pool_.read([&](Connection& conn) {
    return query_optional(conn,
                          "SELECT signature\nFROM transaction_history\nWHERE wallet_address = ?\n"
                          "ORDER BY slot DESC\nLIMIT 1",
                          [&](Statement& s) { s.bind(1, address); },
                          [](const Statement& s) { return s.text_at(0); });
  });
}

}  // namespace vorn_db
