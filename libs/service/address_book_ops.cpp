// Contacts: adding, changing and deleting address book entries.
#include "service/operations.hpp"

namespace vorn_service {
namespace {

// The contact the book holds for an address on a network, if any.
boost::asio::awaitable<std::optional<vorn_db::AddressBookRow>> contact_holding(const vorn_db::AddressBookDb& db,
                                                                               const std::string& address,
                                                                               const std::string& network) {
  // A failed listing reads as no contact, so the caller falls back to the database's own error
  // text.
  auto rows = co_await db.list_all();
  if (!rows) co_return std::nullopt;
  for (auto& row : *rows) {
    // Only a row matching both address and network counts, so the same address on another network
    // is held by no contact here.
    if (row.address == address && row.network == network) co_return std::move(row);
  }
  co_return std::nullopt;
}

}  // namespace

Op<std::int64_t> Operations::add_address_book_entry(std::string name, std::string address,
                                                            std::string network,
                                                            std::optional<std::string> memo) const {
  // Address and network are copied, not moved, because the lookup below still needs them after the
  // insert.
  auto r = co_await address_book_db_.insert(std::move(name), address, network, std::move(memo));
  if (!r) {
    // The book keeps one contact per address and network: the one there is named.
    if (auto held = co_await contact_holding(address_book_db_, address, network))
      co_return std::unexpected(ServiceError(ServiceErrorKind::AddContact,
                                             "this address is already in the book, under " + held->name));
    // Reached when no contact holds the pair or the listing failed: the insert's own error text is
    // passed on.
    co_return std::unexpected(ServiceError(ServiceErrorKind::AddContact, r.error().to_string()));
  }
  co_return *r;
}

Op<void> Operations::update_address_book_entry(std::int64_t id, std::string name, std::string address,
                                                       std::string network, std::optional<std::string> memo) const {
  auto r = co_await address_book_db_.update(id, std::move(name), std::move(address), std::move(network),
                                            std::move(memo));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateContact, r.error().to_string()));
  // An inner false means no row had that id, which is reported as an error rather than as success.
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::UpdateContact, "no contact with id " + std::to_string(id)));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::delete_address_book_entry(std::int64_t id) const {
  auto r = co_await address_book_db_.remove(id);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteContact, r.error().to_string()));
  // Likewise a missing id fails, so deleting the same id a second time returns this error.
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteContact, "no contact with id " + std::to_string(id)));
  co_return std::expected<void, ServiceError>{};
}

Op<std::vector<vorn_db::AddressBookRow>> Operations::list_contacts() const {
  auto rows = co_await address_book_db_.list_all();
  // Unlike contact_holding, a failed listing here is reported rather than read as an empty book.
  if (!rows) co_return std::unexpected(ServiceError(ServiceErrorKind::ListContacts, rows.error().to_string()));
  co_return std::move(*rows);
}

}  // namespace vorn_service
