// Contacts: adding, changing and deleting address book entries.
#include "db/connection.hpp"
#include "db/time_text.hpp"
#include "service/service_state.hpp"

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

OpResult<std::int64_t> ServiceState::add_address_book_entry(std::string name, std::string address,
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
  auto r = co_await shared_pool().run(std::move(job));
  if (!r) co_return std::unexpected("Failed to add contact: " + r.error().to_string());
  co_return r->rowid;
}

OpResult<void> ServiceState::update_address_book_entry(std::int64_t id, std::string name, std::string address,
                                                       std::string network, std::optional<std::string> memo) const {
  auto job = [&](vorn_db::Connection& conn) -> std::expected<std::int64_t, vorn_db::DbError> {
    auto stmt = conn.prepare("UPDATE address_book\nSET name = ?, address = ?, network = ?, memo = ?\nWHERE id = ?");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, name).bind(2, address).bind(3, network).bind(4, memo).bind(5, id);
    return stmt->execute();
  };
  auto r = co_await shared_pool().run(std::move(job));
  if (!r) co_return std::unexpected("Failed to update contact: " + r.error().to_string());
  if (*r == 0) co_return std::unexpected("Failed to update contact: no contact with id " + std::to_string(id));
  co_return std::expected<void, std::string>{};
}

OpResult<void> ServiceState::delete_address_book_entry(std::int64_t id) const {
  auto job = [&](vorn_db::Connection& conn) -> std::expected<std::int64_t, vorn_db::DbError> {
    auto stmt = conn.prepare("DELETE FROM address_book WHERE id = ?");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    return stmt->execute();
  };
  auto r = co_await shared_pool().run(std::move(job));
  if (!r) co_return std::unexpected("Failed to delete contact: " + r.error().to_string());
  if (*r == 0) co_return std::unexpected("Failed to delete contact: no contact with id " + std::to_string(id));
  co_return std::expected<void, std::string>{};
}

}  // namespace vorn_service
