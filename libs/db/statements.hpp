// Small helpers for the stores' statements: run one with bound values, or read
// all its rows with a row reader.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/error.hpp"
#include "db/unreadable_row.hpp"

namespace vorn_db {

// `bind(Statement&)` binds the parameters. Gives the number of rows changed.
template <class Bind>
std::expected<std::int64_t, DbError> execute(Connection& conn, const std::string& sql, Bind&& bind) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  bind(*stmt);
  return stmt->execute();
}

inline std::expected<std::int64_t, DbError> execute(Connection& conn, const std::string& sql) {
  return execute(conn, sql, [](Statement&) {});
}

// Runs the statement and hands each row to `on_row(const Statement&)`, which
// gives std::expected<void, DbError>; the first failure ends the run.
template <class Bind, class OnRow>
std::expected<void, DbError> for_each_row(Connection& conn, const std::string& sql, Bind&& bind, OnRow&& on_row) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  bind(*stmt);
  for (;;) {
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return {};
    if (auto r = on_row(static_cast<const Statement&>(*stmt)); !r) return r;
  }
}

// `read(const Statement&)` gives std::expected<Row, DbError> for the current row.
// The first failure fails the whole list.
template <class Bind, class Read>
auto query_all(Connection& conn, const std::string& sql, Bind&& bind, Read&& read)
    -> std::expected<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>, DbError> {
  std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type> rows;
  auto done = for_each_row(conn, sql, bind, [&](const Statement& stmt) -> std::expected<void, DbError> {
    auto row = read(stmt);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return rows;
}

// As query_all, but a row that cannot be read is left out with a warning that
// names it (see unreadable_row.hpp); a failing statement still fails the list.
template <class Bind, class Read>
auto query_listed(Connection& conn, const std::string& sql, const ListedRows& listed, Bind&& bind, Read&& read)
    -> std::expected<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>, DbError> {
  std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type> rows;
  auto done = for_each_row(conn, sql, bind, [&](const Statement& stmt) -> std::expected<void, DbError> {
    if (auto row = read_or_skip(stmt, listed, read)) rows.push_back(std::move(*row));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return rows;
}

// At most one row.
template <class Bind, class Read>
auto query_optional(Connection& conn, const std::string& sql, Bind&& bind, Read&& read)
    -> std::expected<std::optional<typename std::invoke_result_t<Read&, const Statement&>::value_type>, DbError> {
  using Row = typename std::invoke_result_t<Read&, const Statement&>::value_type;
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  bind(*stmt);
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<Row>{};
  auto row = read(static_cast<const Statement&>(*stmt));
  if (!row) return std::unexpected(row.error());
  return std::optional<Row>{std::move(*row)};
}

// Unwraps a column read inside a row reader: `VORN_DB_TRY(x, stmt.text("id"));`
#define VORN_DB_TRY(var, expr)                                 \
  auto var##_result = (expr);                                  \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

}  // namespace vorn_db
