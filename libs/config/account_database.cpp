/*
 * Answers account questions from the system: the passwd enumeration under one lock, and
 * getgrouplist with a growing array. account_database returns the fixture whose pointer
 * AccountDatabaseFixture stores atomically for its lifetime, otherwise a single static
 * SystemAccounts.
 */
#include "config/account_database.hpp"

#include <grp.h>
#include <pwd.h>

#include <atomic>
#include <mutex>

namespace vorn_config {
namespace {

class SystemAccounts final : public AccountDatabase {
 public:
  std::optional<std::vector<Account>> accounts() const override {
    static std::mutex walking;  // guards the account database's one cursor: setpwent/getpwent_r/endpwent
    const std::lock_guard lock(walking);
    std::vector<Account> listed;
    bool whole = true;
    ::setpwent();
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    for (;;) {
      const int rc =
          with_room(buffer, [&](char* room, std::size_t size) { return ::getpwent_r(&entry, room, size, &found); });
      // ENOENT is the normal end of the enumeration. Any other code stops the walk and yields no
      // list at all.
      if (rc == ENOENT) break;
      if (rc != 0 || found == nullptr) {
        whole = false;
        break;
      }
      listed.push_back({found->pw_name, found->pw_uid, found->pw_gid});
    }
    ::endpwent();
    if (!whole) return std::nullopt;
    return listed;
  }

  std::optional<std::vector<gid_t>> login_groups(const Account& account) const override {
    std::vector<gid_t> groups(64);
    // Each failed attempt resizes to the count getgrouplist reported, with at most eight tries.
    for (int attempt = 0; attempt < 8; ++attempt) {
      int count = static_cast<int>(groups.size());
      const int got = ::getgrouplist(account.name.c_str(), account.primary_gid, groups.data(), &count);
      if (got >= 0) {
        groups.resize(static_cast<std::size_t>(got));
        return groups;
      }
      // Too small: `count` says how many there are.
      if (count <= static_cast<int>(groups.size())) return std::nullopt;
      groups.resize(static_cast<std::size_t>(count));
    }
    return std::nullopt;
  }
};

std::atomic<const AccountDatabase*>& in_use() {
  static std::atomic<const AccountDatabase*> database{nullptr};
  return database;
}

}  // namespace

const AccountDatabase& account_database() {
  static const SystemAccounts system;
  const AccountDatabase* fixture = in_use().load();
  return fixture != nullptr ? *fixture : system;
}

// Fixtures do not stack: destroying any one restores the system database.
AccountDatabaseFixture::AccountDatabaseFixture(const AccountDatabase& fixture) { in_use().store(&fixture); }
AccountDatabaseFixture::~AccountDatabaseFixture() { in_use().store(nullptr); }

}  // namespace vorn_config
