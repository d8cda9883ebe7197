#include "db/address_book_record.hpp"

#include <array>

namespace vorn_db {

std::expected<AddressBookRow, vorn_json::Error> read_address_book_row(vorn_json::In in) {
  static constexpr std::array<vorn_json::Field, 6> fields = {{
      {"id"},
      {"name"},
      {"address"},
      {"network"},
      {"memo", false},
      {"created_at", false, true},
  }};
  static const vorn_json::StructSpec layout{"struct AddressBookRow", fields};
  AddressBookRow row;
  auto done = vorn_json::read_struct(in, layout, [&](std::size_t i, vorn_json::In f) -> std::expected<void, vorn_json::Error> {
    auto assign = [](auto& target, auto&& result) -> std::expected<void, vorn_json::Error> {
      if (!result) return std::unexpected(std::move(result.error()));
      target = std::move(*result);
      return {};
    };
    switch (i) {
      case 0: return assign(row.id, vorn_json::read_i64(f));
      case 1: return assign(row.name, vorn_json::read_string(f));
      case 2: return assign(row.address, vorn_json::read_string(f));
      case 3: return assign(row.network, vorn_json::read_string(f));
      case 4: return assign(row.memo, vorn_json::read_optional(f, vorn_json::read_string));
      default: return assign(row.created_at, vorn_json::read_i64(f));
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return row;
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
  v.set("memo", row.memo ? vorn_json::Value(*row.memo) : vorn_json::Value());
  v.set("created_at", row.created_at);
  return v;
}

}  // namespace vorn_db
