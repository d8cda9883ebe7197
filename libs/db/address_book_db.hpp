// Table `address_book`: the user's contacts, one per address and network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/address_book_record.hpp"
#include "db/pool.hpp"
#include "db/request_db.hpp"

namespace vorn_db {

class AddressBookDb {
 public:
  explicit AddressBookDb(DbPool pool) : pool_(std::move(pool)) {}

  // By name, byte order (upper case before lower case).
  DbResult<std::vector<AddressBookRow>> list_all() const;
  // The new contact's id. A second contact with the same address and network
  // fails (unique index).
  DbResult<std::int64_t> insert(std::string name, std::string address, std::string network,
                                std::optional<std::string> memo) const;
  // Whether a contact had the id.
  DbResult<bool> update(std::int64_t id, std::string name, std::string address, std::string network,
                        std::optional<std::string> memo) const;
  DbResult<bool> remove(std::int64_t id) const;

 private:
  DbPool pool_;
};

}  // namespace vorn_db
