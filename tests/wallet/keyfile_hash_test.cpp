// The key file's hash shown with a key-file wallet: the file's content is the
// wallet's password, so only the user's own regular file that nobody else may
// read or write is hashed, never through a link, and a FIFO never makes the
// hash (drawn on every frame) wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "../support/memory_scan.hpp"
#include "../support/other_user.hpp"
#include "../support/private_key_file.hpp"
#include "../support/temp_dir.hpp"
#include "wallet/wallet_types.hpp"

namespace keyfile_hash_test {
namespace {

namespace fs = std::filesystem;
using vorn_wallet::keyfile_hash;
using vorn_wallet::ProtectionLevel;
using vorn_wallet::Wallet;

constexpr const char* kAbcHash = "ba7816bf8f01cfea";  // SHA-256("abc") begins so

Wallet key_file_wallet(const fs::path& file) {
  Wallet w;
  w.protection_level = ProtectionLevel::KeyFile;
  w.key_file_path = file.string();
  return w;
}

void write_abc(const fs::path& file, mode_t mode) {
  vorn_test::write_key_file(file, "abc");
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

struct Hashed {
  std::optional<std::string> hash;
  bool waited = false;  // still hashing after a few seconds
};

// The hash of `file`'s wallet, waited for a few seconds at most. A hash still
// waiting then (on a FIFO nobody writes) gets a writer that comes and goes, so
// that it sees the end of the file and the test can end.
Hashed bounded_hash(const fs::path& file) {
  auto hashing = std::async(std::launch::async, [w = key_file_wallet(file)] { return keyfile_hash(w); });
  Hashed out;
  out.waited = hashing.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
  if (out.waited) {
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  out.hash = hashing.get();
  return out;
}

TEST(KeyfileHash, OnlyTheUsersOwnPrivateRegularFileIsHashed) {
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  struct Case {
    std::string name;
    std::function<void()> make;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"private", [&] { write_abc(f, 0600); }, kAbcHash},
      {"read-only", [&] { write_abc(f, 0400); }, kAbcHash},
      {"readable by all", [&] { write_abc(f, 0644); }, std::nullopt},
      {"writable by the group", [&] { write_abc(f, 0620); }, std::nullopt},
      {"link to a private file",
       [&] {
         write_abc(temp.path() / "real.key", 0600);
         fs::create_symlink(temp.path() / "real.key", f);
       },
       std::nullopt},
      {"fifo nobody writes", [&] { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, std::nullopt},
      {"directory", [&] { fs::create_directory(f); }, std::nullopt},
      {"missing", [] {}, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove_all(f);
    fs::remove(temp.path() / "real.key");
    c.make();
    const Hashed got = bounded_hash(f);
    EXPECT_FALSE(got.waited) << c.name << ": the hash waited on the file";
    EXPECT_EQ(got.hash, c.want) << c.name;
  }
}

TEST(KeyfileHash, AnotherUsersFileIsNotHashed) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  write_abc(f, 0600);
  ASSERT_EQ(::chown(f.c_str(), other->uid(), other->gid()), 0);
  EXPECT_EQ(keyfile_hash(key_file_wallet(f)), std::nullopt);
}

TEST(KeyfileHash, OnlyAKeyFileWalletWithAPathHasOne) {
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  write_abc(f, 0600);
  Wallet w = key_file_wallet(f);
  w.protection_level = ProtectionLevel::Password;
  EXPECT_EQ(keyfile_hash(w), std::nullopt);
  w.protection_level = ProtectionLevel::KeyFile;
  w.key_file_path.reset();
  EXPECT_EQ(keyfile_hash(w), std::nullopt);
}

// The hash reads the password it stands for: once it is computed, no readable
// memory of the process holds the file's content.
TEST(KeyfileHash, LeavesNoCopyOfTheKey) {
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  const std::string needle = vorn_test::run_time_needle();
  // Deep in a large file, where the scan's own allocations do not reach.
  vorn_test::write_needle_file(f, 20000, 'k', needle, 24, 'k');
  EXPECT_TRUE(keyfile_hash(key_file_wallet(f)));
  EXPECT_TRUE(vorn_test::find_in_memory(needle, {vorn_test::range_of(needle)}).empty());
}

}  // namespace
}  // namespace keyfile_hash_test
