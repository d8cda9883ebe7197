// Contacts: adding, changing and deleting address book entries.
#include "service/operations.hpp"

namespace vorn_service {

Op<std::int64_t> Operations::add_address_book_entry(std::string name, std::string address,
                                                            std::string network,
                                                            std::optional<std::string> memo) const {
  auto r = co_await address_book_db_.insert(std::move(name), std::move(address), std::move(network), std::move(memo));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::AddContact, r.error().to_string()));
  co_return *r;
}

Op<void> Operations::update_address_book_entry(std::int64_t id, std::string name, std::string address,
                                                       std::string network, std::optional<std::string> memo) const {
  auto r = co_await address_book_db_.update(id, std::move(name), std::move(address), std::move(network),
                                            std::move(memo));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateContact, r.error().to_string()));
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateContact, "no contact with id " + std::to_string(id)));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::delete_address_book_entry(std::int64_t id) const {
  auto r = co_await address_book_db_.remove(id);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteContact, r.error().to_string()));
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteContact, "no contact with id " + std::to_string(id)));
  co_return std::expected<void, ServiceError>{};
}

Op<std::vector<vorn_db::AddressBookRow>> Operations::list_contacts() const {
  auto rows = co_await address_book_db_.list_all();
  if (!rows) co_return std::unexpected(ServiceError(ServiceErrorKind::ListContacts, rows.error().to_string()));
  co_return std::move(*rows);
}

}  // namespace vorn_service
