// A contact as stored in `address_book`, and its JSON form in daemon replies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"

namespace vorn_db {

struct AddressBookRow {
  std::int64_t id = 0;
  std::string name;
  std::string address;
  std::string network;
  std::optional<std::string> memo;
  std::int64_t created_at = 0;  // Unix seconds at insertion

  friend bool operator==(const AddressBookRow&, const AddressBookRow&) = default;
};

// An object (id, name, address, network required; memo and created_at may be
// left out) or an array of 5 or 6 values in field order.
std::expected<AddressBookRow, vorn_json::Error> read_address_book_row(vorn_json::In in);
std::expected<std::vector<AddressBookRow>, vorn_json::Error> read_address_book_rows(vorn_json::In in);
vorn_json::Value write_address_book_row(const AddressBookRow& row);

}  // namespace vorn_db
