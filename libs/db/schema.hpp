// The ten tables, their indexes, and the migration that creates and extends
// them. There is no schema version: every step is safe on a database in any
// earlier state, so the whole migration runs at every start.
#pragma once

#include <expected>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "db/connection.hpp"
#include "db/error.hpp"
#include "db/pool.hpp"

namespace vorn_db {

// Non-empty and only ASCII letters, digits and '_'.
bool is_safe_identifier(std::string_view text);

// Whether `table` has a column named exactly `column` (byte for byte).
std::expected<bool, DbError> has_column(Connection& conn, std::string_view table, std::string_view column);

// Adds `column` to `table` unless a column of exactly that name exists. When
// the ALTER meets a column that another process has just added, that counts as
// success; a column that differs only in letter case does not.
std::expected<void, DbError> add_column_if_not_exists(Connection& conn, std::string_view table,
                                                      std::string_view column, std::string_view type);
boost::asio::awaitable<std::expected<void, DbError>> add_column_if_not_exists(const DbPool& pool,
                                                                              std::string_view table,
                                                                              std::string_view column,
                                                                              std::string_view type);

// The step groups, in the order run_all_migrations runs them.
std::expected<void, DbError> migrate_requests(Connection& conn);
std::expected<void, DbError> migrate_wallets(Connection& conn);
std::expected<void, DbError> migrate_slks(Connection& conn);
std::expected<void, DbError> migrate_device(Connection& conn);
std::expected<void, DbError> migrate_config(Connection& conn);
std::expected<void, DbError> migrate_transactions(Connection& conn);
std::expected<void, DbError> migrate_address_book(Connection& conn);
std::expected<void, DbError> migrate_wc_sessions(Connection& conn);

// Every step, in order; stops at the first failure (earlier steps stay).
std::expected<void, DbError> run_all_migrations(Connection& conn);
boost::asio::awaitable<std::expected<void, DbError>> run_all_migrations(const DbPool& pool);

}  // namespace vorn_db
