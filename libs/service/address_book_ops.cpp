// Contacts: adding, changing and deleting address book entries.
#include "db/connection.hpp"
#include "db/time_text.hpp"
#include "service/operations.hpp"

namespace vorn_service {

namespace {

// Rows changed by one statement, and the id of the row it inserted.
struct Written {
  std::int64_t changed = 0;
  std::int64_t rowid = 0;
};

std::expected<Written, vorn_db::DbError> last_insert(vorn_db::Connection& conn, std::int64_t changed) {
  auto id = conn.prepare("SELECT last_insert_rowid()");
  if (!id) return std::unexpected(id.error());
  auto row = id->step();
  if (!row) return std::unexpected(row.error());
  auto value = id->integer_at(0);
  if (!value) return std::unexpected(value.error());
  return Written{changed, *value};
}

}  // namespace

Op<std::int64_t> Operations::add_address_book_entry(std::string name, std::string address,
                                                            std::string network,
                                                            std::optional<std::string> memo) const {
  auto job = [&](vorn_db::Connection& conn) -> std::expected<Written, vorn_db::DbError> {
    auto stmt = conn.prepare(
        "INSERT INTO address_book (name, address, network, memo, created_at)\nVALUES (?, ?, ?, ?, ?)");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, name).bind(2, address).bind(3, network).bind(4, memo).bind(5, vorn_db::unix_seconds_now());
    auto changed = stmt->execute();
    if (!changed) return std::unexpected(changed.error());
    return last_insert(conn, *changed);
  };
  auto r = co_await request_db_.pool().run(std::move(job));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::AddContact, r.error().to_string()));
  co_return r->rowid;
}

Op<void> Operations::update_address_book_entry(std::int64_t id, std::string name, std::string address,
                                                       std::string network, std::optional<std::string> memo) const {
  auto job = [&](vorn_db::Connection& conn) -> std::expected<std::int64_t, vorn_db::DbError> {
    auto stmt = conn.prepare("UPDATE address_book\nSET name = ?, address = ?, network = ?, memo = ?\nWHERE id = ?");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, name).bind(2, address).bind(3, network).bind(4, memo).bind(5, id);
    return stmt->execute();
  };
  auto r = co_await request_db_.pool().run(std::move(job));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateContact, r.error().to_string()));
  if (*r == 0) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateContact, "no contact with id " + std::to_string(id)));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::delete_address_book_entry(std::int64_t id) const {
  auto job = [&](vorn_db::Connection& conn) -> std::expected<std::int64_t, vorn_db::DbError> {
    auto stmt = conn.prepare("DELETE FROM address_book WHERE id = ?");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    return stmt->execute();
  };
  auto r = co_await request_db_.pool().run(std::move(job));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteContact, r.error().to_string()));
  if (*r == 0) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteContact, "no contact with id " + std::to_string(id)));
  co_return std::expected<void, ServiceError>{};
}

Op<std::vector<vorn_db::AddressBookRow>> Operations::list_contacts() const {
  auto rows = co_await address_book_db_.list_all();
  if (!rows) co_return std::unexpected(ServiceError(ServiceErrorKind::ListContacts, rows.error().to_string()));
  co_return std::move(*rows);
}

}  // namespace vorn_service
