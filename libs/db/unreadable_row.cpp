/*
 * Counts and logs a listed row that cannot be read, under the list's target, noun and id field.
 * The statement form names the row by its first column: as text, else as an integer, else as
 * "(unreadable)".
 */
#include "db/unreadable_row.hpp"

#include <string>

#include "db/storage_notice.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_db {

void warn_unreadable_row(std::string_view id, const ListedRows& rows, const DbError& error) {
  note_unreadable_row(rows.target, id);
  vorn_telemetry::warn(rows.target,
                       "Skipping a " + std::string(rows.noun) + " that cannot be read: " + error.to_string(),
                       {{std::string(rows.id_field), std::string(id)}});
}

void warn_unreadable_row(const Statement& stmt, const ListedRows& rows, const DbError& error) {
  // Each read is tried in turn, and the first that succeeds names the row.
  if (auto text = stmt.text_at(0)) return warn_unreadable_row(*text, rows, error);
  if (auto number = stmt.integer_at(0)) return warn_unreadable_row(std::to_string(*number), rows, error);
  warn_unreadable_row("(unreadable)", rows, error);
}

}  // namespace vorn_db
