// The accounts the system lists and the groups each one gets at login, as the
// check of who may change a directory reads them. Memberships may come from
// other sources than the group file (the system's user database records, a
// directory service): only the list the system computes at login tells them
// all. A test puts a fixture in the system's place.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace vorn_config {

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t primary_gid = 0;
};

class AccountDatabase {
 public:
  virtual ~AccountDatabase() = default;
  // Every account the system lists; none when the list cannot be read whole.
  virtual std::optional<std::vector<Account>> accounts() const = 0;
  // The groups the account is in at login, its primary group among them
  // (getgrouplist); none when they cannot be read.
  virtual std::optional<std::vector<gid_t>> login_groups(const Account& account) const = 0;
};

// The system's, or the fixture a test set.
const AccountDatabase& account_database();

// While it lives, `fixture` stands for the system's account database.
class AccountDatabaseFixture {
 public:
  explicit AccountDatabaseFixture(const AccountDatabase& fixture);
  ~AccountDatabaseFixture();
  AccountDatabaseFixture(const AccountDatabaseFixture&) = delete;
  AccountDatabaseFixture& operator=(const AccountDatabaseFixture&) = delete;
};

// Runs `lookup(buffer, size)`, a getpwnam_r-like call, with the buffer grown
// until the entry fits; its return code.
template <class Lookup>
int with_room(std::vector<char>& buffer, Lookup&& lookup) {
  int rc = 0;
  while ((rc = lookup(buffer.data(), buffer.size())) == ERANGE) buffer.resize(buffer.size() * 2);
  return rc;
}

}  // namespace vorn_config
