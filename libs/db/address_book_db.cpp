/*
 * Implements AddressBookDb over its DbPool: listing goes through the pool's read path, while
 * insert, update and remove go through run. list_all tries one query ordered by name. Only when
 * SQLite reports SQLITE_CORRUPT does it fall back to collecting ids from the address/network index
 * and fetching each contact alone, warning about and skipping each row that cannot be read. Every
 * row is decoded by read_contact, which stops at the first column it cannot read.
 */
#include "db/address_book_db.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "db/unreadable_row.hpp"

#include "db/statements.hpp"
#include "db/time_text.hpp"

namespace vorn_db {

namespace {

constexpr ListedRows kListedContacts{"vorn_db::address_book", "stored contact", "contact_id"};
// Shared by both listing paths: list_all appends an ORDER BY and the fallback a WHERE, so both
// yield the columns read_contact looks up by name.
constexpr const char* kColumns = "SELECT id, name, address, network, memo, created_at\nFROM address_book";

std::expected<AddressBookRow, DbError> read_contact(const Statement& s) {
  VORN_DB_TRY(id, s.integer("id"));
  VORN_DB_TRY(name, s.text("name"));
  VORN_DB_TRY(address, s.text("address"));
  VORN_DB_TRY(network, s.text("network"));
  VORN_DB_TRY(memo, s.optional_text("memo"));
  VORN_DB_TRY(created_at, s.integer("created_at"));
  return AddressBookRow{id, std::move(name), std::move(address), std::move(network), std::move(memo), created_at};
}

// The contacts read one by one, their ids taken from the address index: a
// damaged page of the table costs only the contacts on it, each left out and
// counted. Fails as the whole list did when the index cannot be read either.
std::expected<std::vector<AddressBookRow>, DbError> list_around_damage(Connection& conn, const DbError& whole) {
  std::vector<std::int64_t> ids;
  // INDEXED BY forces the walk through idx_ab_address_network; should that index be missing or
  // unreadable, the walk fails and the original error is returned.
  auto walked = for_each_row(conn, "SELECT id FROM address_book INDEXED BY idx_ab_address_network", [](Statement&) {},
                             [&](const Statement& s) -> std::expected<void, DbError> {
                               VORN_DB_TRY(id, s.integer_at(0));
                               ids.push_back(id);
                               return {};
                             });
  // The whole list's error, not the index's, goes back, so the caller still sees the corruption.
  if (!walked) return std::unexpected(whole);
  std::vector<AddressBookRow> rows;
  const std::string by_id = std::string(kColumns) + " WHERE id = ?";
  for (const auto id : ids) {
    // An error here costs only this contact; an empty result, when no row has this id, is skipped
    // without a warning.
    auto row = query_optional(conn, by_id, [&](Statement& s) { s.bind(1, id); }, read_contact);
    if (!row)
      warn_unreadable_row(std::to_string(id), kListedContacts, row.error());
    else if (*row)
      rows.push_back(std::move(**row));
  }
  // By name, in byte order, as the query orders them.
  std::ranges::stable_sort(rows, [](const AddressBookRow& a, const AddressBookRow& b) { return a.name < b.name; });
  return rows;
}

}  // namespace

DbResult<std::vector<AddressBookRow>> AddressBookDb::list_all() const {
  co_return co_await pool_.read([](Connection& conn) -> std::expected<std::vector<AddressBookRow>, DbError> {
    auto listed = query_listed(conn, std::string(kColumns) + "\nORDER BY name ASC", kListedContacts,
                               [](Statement&) {}, read_contact);
    // Only corruption gets the fallback; success and every other error return unchanged.
    if (listed || listed.error().code != SQLITE_CORRUPT) return listed;
    return list_around_damage(conn, listed.error());
  });
}

DbResult<std::int64_t> AddressBookDb::insert(std::string name, std::string address, std::string network,
                                             std::optional<std::string> memo) const {
  // last_insert_rowid belongs to the connection, so it is read in the same closure, on the same
  // connection, right after the INSERT.
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<std::int64_t, DbError> {
    auto r = execute(conn,
                     "INSERT INTO address_book (name, address, network, memo, created_at)\nVALUES (?, ?, ?, ?, ?)",
                     [&](Statement& s) {
                       s.bind(1, name).bind(2, address).bind(3, network).bind(4, memo).bind(5, unix_seconds_now());
                     });
    if (!r) return std::unexpected(r.error());
    auto id = conn.prepare("SELECT last_insert_rowid()");
    if (!id) return std::unexpected(id.error());
    auto row = id->step();
    if (!row) return std::unexpected(row.error());
    // One step yields the single row holding the rowid of the contact just inserted.
    return id->integer_at(0);
  });
}

DbResult<bool> AddressBookDb::update(std::int64_t id, std::string name, std::string address, std::string network,
                                     std::optional<std::string> memo) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto r = execute(conn,
                     "UPDATE address_book\nSET name = ?, address = ?, network = ?, memo = ?\nWHERE id = ?",
                     [&](Statement& s) { s.bind(1, name).bind(2, address).bind(3, network).bind(4, memo).bind(5, id); });
    // Changing a contact to another contact's address and network fails on the unique index and
    // returns that error.
    if (!r) return std::unexpected(r.error());
    // execute gives the number of changed rows; zero means no contact had the id, which is false
    // rather than an error.
    return *r > 0;
  });
}

DbResult<bool> AddressBookDb::remove(std::int64_t id) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto r = execute(conn, "DELETE FROM address_book WHERE id = ?", [&](Statement& s) { s.bind(1, id); });
    if (!r) return std::unexpected(r.error());
    // As in update: false when no contact had the id.
    return *r > 0;
  });
}

}  // namespace vorn_db
