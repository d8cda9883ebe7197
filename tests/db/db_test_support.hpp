// Shared helpers of the storage tests: a fresh directory per test, opening a
// migrated database in it, and running store operations to completion.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/time.hpp"
#include "db/block_on.hpp"
#include "db/connection.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "db/statements.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_db_test {

using vorn_db::block_on;

class TempDir {
 public:
  TempDir() {
    // Memory-backed when the system has it: the tests commit often and need not wait for disks.
    std::error_code ec;
    auto base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                    ? std::filesystem::path("/dev/shm")
                    : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vorn-db-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The diagnostic lines written while a capture lives, through the process's one
// subscriber, set up as the daemon's default (installed on first use).
class LogLines {
 public:
  LogLines() {
    static const bool installed = vorn_telemetry::install(vorn_telemetry::Subscriber(
        vorn_telemetry::service_config(vorn_telemetry::ServiceKind::Daemon, std::nullopt, false),
        [](std::string_view line) {
          std::lock_guard lock(mutex());
          lines().emplace_back(line);
        }));
    if (!installed) std::abort();
    std::lock_guard lock(mutex());
    lines().clear();
  }
  std::vector<std::string> taken() const {
    std::lock_guard lock(mutex());
    return lines();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;  // protected by mutex()
    return l;
  }
};

// A database file opened and fully migrated, as the daemon does at start.
class DbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = block_on(vorn_db::RequestDb::open(dir.path() / "vorn.db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    db.emplace(std::move(*opened));
    auto migrated = block_on(vorn_db::run_all_migrations(db->pool()));
    ASSERT_TRUE(migrated.has_value()) << migrated.error().to_string();
  }

  const vorn_db::DbPool& pool() const { return db->pool(); }

  // A side connection to the same file, for arranging rows the stores never write.
  vorn_db::Connection side() const {
    auto c = vorn_db::Connection::open(db->pool().path());
    if (!c) std::abort();
    return std::move(*c);
  }
  void sql(const std::string& text) const {
    auto c = side();
    auto r = c.exec(text);
    ASSERT_TRUE(r.has_value()) << r.error().to_string() << "\n" << text;
  }

  TempDir dir;
  std::optional<vorn_db::RequestDb> db;
};

// 1 May 2024 08:00:00 UTC plus the given nanoseconds.
inline vorn_codec::UtcTime sample_time(std::int64_t nanos = 0) {
  using namespace std::chrono;
  return vorn_codec::UtcTime{sys_days{year{2024} / May / 1}.time_since_epoch() + hours{8} + nanoseconds{nanos}};
}

}  // namespace vorn_db_test
