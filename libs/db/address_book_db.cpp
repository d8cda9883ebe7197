#include "db/address_book_db.hpp"

#include "db/statements.hpp"
#include "db/time_text.hpp"

namespace vorn_db {

DbResult<std::vector<AddressBookRow>> AddressBookDb::list_all() const {
  co_return co_await pool_.read([](Connection& conn) {
    return query_listed(conn, "SELECT id, name, address, network, memo, created_at\nFROM address_book\nORDER BY name ASC",
                        {"vorn_db::address_book", "stored contact", "contact_id"}, [](Statement&) {},
                     [](const Statement& s) -> std::expected<AddressBookRow, DbError> {
                       VORN_DB_TRY(id, s.integer("id"));
                       VORN_DB_TRY(name, s.text("name"));
                       VORN_DB_TRY(address, s.text("address"));
                       VORN_DB_TRY(network, s.text("network"));
                       VORN_DB_TRY(memo, s.optional_text("memo"));
                       VORN_DB_TRY(created_at, s.integer("created_at"));
                       return AddressBookRow{id, std::move(name), std::move(address), std::move(network),
                                             std::move(memo), created_at};
                     });
  });
}

DbResult<std::int64_t> AddressBookDb::insert(std::string name, std::string address, std::string network,
                                             std::optional<std::string> memo) const {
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
    return id->integer_at(0);
  });
}

DbResult<bool> AddressBookDb::update(std::int64_t id, std::string name, std::string address, std::string network,
                                     std::optional<std::string> memo) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto r = execute(conn,
                     "UPDATE address_book\nSET name = ?, address = ?, network = ?, memo = ?\nWHERE id = ?",
                     [&](Statement& s) { s.bind(1, name).bind(2, address).bind(3, network).bind(4, memo).bind(5, id); });
    if (!r) return std::unexpected(r.error());
    return *r > 0;
  });
}

DbResult<bool> AddressBookDb::remove(std::int64_t id) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto r = execute(conn, "DELETE FROM address_book WHERE id = ?", [&](Statement& s) { s.bind(1, id); });
    if (!r) return std::unexpected(r.error());
    return *r > 0;
  });
}

}  // namespace vorn_db
