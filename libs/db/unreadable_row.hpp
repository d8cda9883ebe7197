// A listed row that cannot be read (damaged, or written by another program) is
// left out with a warning that names it, and counted for the human's
// interfaces (storage_notice.hpp); the list goes on with the others.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "db/connection.hpp"
#include "db/error.hpp"

namespace vorn_db {

// How a list names what it leaves out. Its rows' first column is their id.
struct ListedRows {
  std::string_view target;    // the warning's target, "vorn_db::requests"
  std::string_view noun;      // "stored request"
  std::string_view id_field;  // the warning's field holding the id, "request_id"
};

// Warns that the row with this id cannot be read and is left out.
void warn_unreadable_row(std::string_view id, const ListedRows& rows, const DbError& error);
// The same for the current row of `stmt`, named by its first column.
void warn_unreadable_row(const Statement& stmt, const ListedRows& rows, const DbError& error);

// `read(const Statement&)` gives std::expected<Row, DbError>: the row, or none
// when it cannot be read (after the warning).
template <class Read>
auto read_or_skip(const Statement& stmt, const ListedRows& rows, Read& read)
    -> std::optional<typename std::invoke_result_t<Read&, const Statement&>::value_type> {
  auto row = read(stmt);
  if (row) return std::move(*row);
  warn_unreadable_row(stmt, rows, row.error());
  return std::nullopt;
}

}  // namespace vorn_db
