/*
 * Converts AddressBookRow to and from JSON through vorn_json. Reading uses one static field
 * description, applied to each element of a list as well. Writing builds the object key by key.
 */
#include "db/address_book_record.hpp"

#include "json/binding.hpp"

namespace vorn_db {

std::expected<AddressBookRow, vorn_json::Error> read_address_book_row(vorn_json::In in) {
  using vorn_json::key;
  using vorn_json::Presence;
  using T = AddressBookRow;
  static constexpr auto fields =
      vorn_json::make_desc("AddressBookRow", key("id", &T::id), key("name", &T::name), key("address", &T::address),
                           key("network", &T::network), key("memo", &T::memo, Presence::Optional),
                           key("created_at", &T::created_at, Presence::Defaulted));
  return vorn_json::read_record<AddressBookRow>(in, fields, "struct AddressBookRow");
}

std::expected<std::vector<AddressBookRow>, vorn_json::Error> read_address_book_rows(vorn_json::In in) {
  return vorn_json::read_vec(in, read_address_book_row);
}

vorn_json::Value write_address_book_row(const AddressBookRow& row) {
  auto v = vorn_json::Value::object();
  v.set("id", row.id);
  v.set("name", row.name);
  v.set("address", row.address);
  v.set("network", row.network);
  // A missing memo is written as a default Value rather than left out, so each written object
  // carries all six keys.
  v.set("memo", row.memo ? vorn_json::Value(*row.memo) : vorn_json::Value());
  v.set("created_at", row.created_at);
  return v;
}

}  // namespace vorn_db
