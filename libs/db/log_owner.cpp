#include "db/log_owner.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <fmt/core.h>

#include "db/statements.hpp"

namespace vorn_db {
namespace {

constexpr std::size_t kDbHeaderBytes = 100;
constexpr std::size_t kTagOffset = 60;  // user_version
constexpr std::size_t kPageSizeOffset = 16;
constexpr std::size_t kLogHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // low bit: big-endian checksums

std::uint32_t big_endian_u32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t little_endian_u32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The page size as the database header stores it (1 means 65536).
std::uint32_t page_size_field(const std::uint8_t* header) {
  const std::uint32_t size = (std::uint32_t{header[kPageSizeOffset]} << 8) | header[kPageSizeOffset + 1];
  return size == 1 ? 65536 : size;
}

// The log's running checksum over `bytes` (a multiple of 8).
struct Checksum {
  bool big_endian = false;
  std::uint32_t s1 = 0, s2 = 0;
  void add(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      const std::uint32_t x0 = big_endian ? big_endian_u32(bytes + i) : little_endian_u32(bytes + i);
      const std::uint32_t x1 = big_endian ? big_endian_u32(bytes + i + 4) : little_endian_u32(bytes + i + 4);
      s1 += x0 + s2;
      s2 += x1 + s1;
    }
  }
  bool matches(const std::uint8_t* stored) const { return big_endian_u32(stored) == s1 && big_endian_u32(stored + 4) == s2; }
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool read_at(int fd, std::uint8_t* into, std::size_t n, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, into + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// What replaying the log would do: how many frames count, and the header of
// the last committed copy of page 1 among them.
struct LogContents {
  std::uint32_t page_size = 0;
  std::uint64_t committed_frames = 0;
  std::optional<std::array<std::uint8_t, kDbHeaderBytes>> page_one_header;
};

std::expected<std::optional<LogContents>, DbError> read_log(const std::filesystem::path& wal) {
  Fd fd(::open(wal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(DbError::database(fmt::format("cannot read {}: {}", wal.string(), os_error_text(errno))));
  }
  std::array<std::uint8_t, kLogHeaderBytes> header{};
  if (!read_at(fd.get(), header.data(), header.size(), 0)) return std::nullopt;  // empty or torn: nothing to replay
  const std::uint32_t magic = big_endian_u32(header.data());
  if ((magic & ~1u) != kLogMagic) return std::nullopt;
  LogContents log;
  log.page_size = big_endian_u32(header.data() + 8);
  if (log.page_size < 512 || log.page_size > 65536 || (log.page_size & (log.page_size - 1)) != 0) return std::nullopt;
  Checksum sum{(magic & 1u) != 0};
  sum.add(header.data(), 24);
  if (!sum.matches(header.data() + 24)) return std::nullopt;  // SQLite ignores such a log

  std::vector<std::uint8_t> frame(kFrameHeaderBytes + log.page_size);
  std::optional<std::array<std::uint8_t, kDbHeaderBytes>> uncommitted_page_one;
  for (std::uint64_t offset = kLogHeaderBytes, index = 1;; offset += frame.size(), ++index) {
    if (!read_at(fd.get(), frame.data(), frame.size(), offset)) break;
    const std::uint32_t page = big_endian_u32(frame.data());
    const std::uint32_t commit_size = big_endian_u32(frame.data() + 4);
    if (page == 0 || std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0) break;
    sum.add(frame.data(), 8);
    sum.add(frame.data() + kFrameHeaderBytes, log.page_size);
    if (!sum.matches(frame.data() + 16)) break;
    if (page == 1) {
      uncommitted_page_one.emplace();
      std::memcpy(uncommitted_page_one->data(), frame.data() + kFrameHeaderBytes, kDbHeaderBytes);
    }
    if (commit_size != 0) {
      log.committed_frames = index;
      if (uncommitted_page_one) log.page_one_header = uncommitted_page_one;
      uncommitted_page_one.reset();
    }
  }
  if (log.committed_frames == 0) return std::nullopt;
  return log;
}

// The first bytes of the database file, read through SQLite's own file layer:
// it keeps a descriptor open while a connection of this process holds a lock
// on the file, where a plain close() would drop that lock.
std::expected<std::optional<std::array<std::uint8_t, kDbHeaderBytes>>, DbError> read_db_header(
    const std::filesystem::path& db) {
  struct stat st{};
  if (::stat(db.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(kDbHeaderBytes)) return std::nullopt;
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  if (vfs == nullptr) return std::unexpected(DbError::database("no SQLite file layer"));
  sqlite3_filename name = sqlite3_create_filename(db.c_str(), "", "", 0, nullptr);
  if (name == nullptr) return std::unexpected(DbError::database("out of memory"));
  std::vector<std::uint8_t> storage(static_cast<std::size_t>(vfs->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  int out_flags = 0;
  const int opened = vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &out_flags);
  std::optional<std::array<std::uint8_t, kDbHeaderBytes>> header;
  if (opened == SQLITE_OK) {
    header.emplace();
    if (file->pMethods->xRead(file, header->data(), kDbHeaderBytes, 0) != SQLITE_OK) header.reset();
  }
  if (file->pMethods != nullptr) file->pMethods->xClose(file);
  sqlite3_free_filename(name);
  if (opened != SQLITE_OK)
    return std::unexpected(DbError::database(fmt::format("unable to open database file {}: {}", db.string(),
                                                         sqlite3_errstr(opened))));
  if (header && std::memcmp(header->data(), "SQLite format 3", 16) != 0) return std::nullopt;
  return header;
}

}  // namespace

std::expected<std::optional<LeftoverLog>, DbError> check_leftover_log(const std::filesystem::path& db) {
  std::filesystem::path wal = db;
  wal += "-wal";
  auto log = read_log(wal);
  if (!log) return std::unexpected(log.error());
  if (!*log) return std::nullopt;
  auto header = read_db_header(db);
  if (!header) return std::unexpected(header.error());
  if (*header) {
    const std::uint8_t* ours = (*header)->data();
    const bool other_page_size = page_size_field(ours) != (*log)->page_size;
    bool other_tag = false;
    if ((*log)->page_one_header) {
      const std::uint32_t our_tag = big_endian_u32(ours + kTagOffset);
      const std::uint32_t log_tag = big_endian_u32((*log)->page_one_header->data() + kTagOffset);
      other_tag = our_tag != 0 && log_tag != 0 && our_tag != log_tag;
    }
    if (other_page_size || other_tag)
      return std::unexpected(DbError::database(fmt::format(
          "{} is the write-ahead log of another database, not of {}; replaying it would overwrite that file. "
          "Move {} away (and {}-shm with it) if {} is the database to use, then start again",
          wal.string(), db.string(), wal.string(), db.string(), db.string())));
  }
  return LeftoverLog{std::move(wal), (*log)->committed_frames};
}

std::expected<void, DbError> tag_database(Connection& conn) {
  auto tag = query_optional(
      conn, "PRAGMA user_version", [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
  if (!tag) return std::unexpected(tag.error());
  std::int64_t value = *tag ? **tag : 0;
  if (value == 0) {
    std::random_device random;
    std::uniform_int_distribution<std::int32_t> pick(1, std::numeric_limits<std::int32_t>::max());
    value = pick(random);
  }
  // Written even when unchanged: the header page then starts the log.
  return conn.exec("PRAGMA user_version = " + std::to_string(value));
}

}  // namespace vorn_db
