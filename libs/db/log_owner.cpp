#include "db/log_owner.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

#include <fmt/core.h>

#include "core/shell_word.hpp"

#include "db/connection_registry.hpp"
#include "db/statements.hpp"

namespace vorn_db {
namespace {

constexpr std::size_t kDbHeaderBytes = 100;
constexpr std::size_t kStateOffset = 60;      // user_version: this state's stamp
constexpr std::size_t kContinuesOffset = 68;  // application_id: the stamp of the state it continues
constexpr std::size_t kPageSizeOffset = 16;
constexpr std::size_t kLogHeaderBytes = 32;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // low bit: big-endian checksums
// The log index ("-shm"): two copies of its header, then the checkpoint's record.
constexpr std::size_t kIndexCopyBytes = 48;
constexpr std::size_t kIndexHeaderBytes = 136;
constexpr std::size_t kIndexInitOffset = 12;
constexpr std::size_t kIndexLastFrameOffset = 16;
constexpr std::size_t kIndexSaltOffset = 32;
constexpr std::size_t kBackfillOffset = 96;
constexpr std::uint32_t kIndexVersion = 3007000;
constexpr int kIndexRegionBytes = 32 * 1024;  // SQLite maps the index in pieces of this size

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

using Header = std::array<std::uint8_t, kDbHeaderBytes>;

// A committed copy of page 1 in the log: where it is, its header, and whether
// its commit wrote page 1 alone (as a stamp of its own does).
struct PageOneFrame {
  std::uint64_t frame = 0;  // counted from 1
  Header header{};
  bool alone_in_commit = false;
};

// What replaying the log would do: how many frames count, and every committed
// copy of page 1 among them, in log order.
struct LogContents {
  std::uint32_t page_size = 0;
  std::array<std::uint8_t, 8> salts{};
  std::uint64_t committed_frames = 0;
  std::vector<PageOneFrame> page_ones;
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
  std::memcpy(log.salts.data(), header.data() + 16, log.salts.size());
  Checksum sum{(magic & 1u) != 0};
  sum.add(header.data(), 24);
  if (!sum.matches(header.data() + 24)) return std::nullopt;  // SQLite ignores such a log

  std::vector<std::uint8_t> frame(kFrameHeaderBytes + log.page_size);
  std::vector<PageOneFrame> uncommitted;
  std::uint64_t frames_in_commit = 0;  // of the commit being read, this frame included
  for (std::uint64_t offset = kLogHeaderBytes, index = 1;; offset += frame.size(), ++index) {
    if (!read_at(fd.get(), frame.data(), frame.size(), offset)) break;
    const std::uint32_t page = big_endian_u32(frame.data());
    const std::uint32_t commit_size = big_endian_u32(frame.data() + 4);
    if (page == 0 || std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0) break;
    sum.add(frame.data(), 8);
    sum.add(frame.data() + kFrameHeaderBytes, log.page_size);
    if (!sum.matches(frame.data() + 16)) break;
    ++frames_in_commit;
    if (page == 1) {
      uncommitted.push_back(PageOneFrame{index, {}, commit_size != 0 && frames_in_commit == 1});
      std::memcpy(uncommitted.back().header.data(), frame.data() + kFrameHeaderBytes, kDbHeaderBytes);
    }
    if (commit_size != 0) {
      frames_in_commit = 0;
      log.committed_frames = index;
      log.page_ones.insert(log.page_ones.end(), uncommitted.begin(), uncommitted.end());
      uncommitted.clear();
    }
  }
  if (log.committed_frames == 0) return std::nullopt;
  return log;
}

// The index of the log ("-shm"), kept still while the log is read: a shared
// lock on the bytes SQLite locks to write and to checkpoint holds off every
// other process's commit and checkpoint for that moment. An open-file lock, so
// that it meets SQLite's record locks and its closing drops no lock of theirs.
class StillLogIndex {
 public:
  explicit StillLogIndex(const std::filesystem::path& shm) : fd_(::open(shm.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
    if (fd_.get() < 0) return;
    struct flock hold{};
    hold.l_type = F_RDLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = kWriteLockByte;
    hold.l_len = 2;  // the write and the checkpoint lock
    // A commit or a checkpoint under way ends within moments; a lock held
    // longer is not waited for, and the index is then read as it is.
    for (int attempt = 0; attempt < 200 && ::fcntl(fd_.get(), F_OFD_SETLK, &hold) != 0; ++attempt)
      ::usleep(10'000);
  }

  // Whether the index says it describes another log than the one with these
  // salts (false when there is no index, or one not whole).
  bool describes_another_log(const std::array<std::uint8_t, 8>& salts) const {
    std::array<std::uint8_t, kIndexHeaderBytes> index{};
    if (fd_.get() < 0 || !read_at(fd_.get(), index.data(), index.size(), 0)) return false;
    // Two copies of the header that SQLite writes one after the other.
    if (std::memcmp(index.data(), index.data() + kIndexCopyBytes, kIndexCopyBytes) != 0) return false;
    std::uint32_t version = 0;
    std::memcpy(&version, index.data(), 4);  // in the machine's byte order
    if (version != kIndexVersion || index[kIndexInitOffset] != 1) return false;
    return std::memcmp(index.data() + kIndexSaltOffset, salts.data(), salts.size()) != 0;
  }

 private:
  static constexpr off_t kWriteLockByte = 120;
  Fd fd_;
};

std::int32_t header_field(const Header& header, std::size_t offset) {
  return static_cast<std::int32_t>(big_endian_u32(header.data() + offset));
}

// Whether `db` (its header) is a state the log passes through, so that
// replaying the log onto it gives the log's own last state. A checkpoint,
// whole or held back by a reader (it then copies only the pages whose last
// copy lies inside the reader's view), leaves page 1 of the file either as it
// was when the log began or as one of the log's copies of it, byte for byte.
// The state the log began on is the one its first copy of page 1 continues
// when that copy is a stamp, or the one it carries when it is an ordinary
// write (another program's, a schema change, a file that grew). A stamp of
// its own is a commit of page 1 alone; a copy in a commit with other pages
// may be either, and both states count.
bool written_on(const std::optional<Header>& db, const LogContents& log) {
  const Header none{};
  const Header& ours = db ? *db : none;
  const PageOneFrame& first = log.page_ones.front();
  const std::int32_t our_state = header_field(ours, kStateOffset);
  if (header_field(first.header, kContinuesOffset) == 0) {
    // No lineage yet (a new database, or one stamped only with a tag): the
    // file's tag is one of the log's, or it has none.
    if (our_state == 0) return true;
    return std::ranges::any_of(log.page_ones, [&](const PageOneFrame& p) {
      return header_field(p.header, kStateOffset) == our_state;
    });
  }
  if (std::ranges::any_of(log.page_ones, [&](const PageOneFrame& p) { return p.header == ours; })) return true;
  if (our_state == header_field(first.header, kContinuesOffset)) return true;
  return !first.alone_in_commit && our_state == header_field(first.header, kStateOffset);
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

// The refusal of a log not written on the file: both stay as they are, and
// the human is told how to keep either state without deleting the other, with
// the commands that set the log aside on lines of their own.
std::string log_not_written_on_text(const std::filesystem::path& db, const std::filesystem::path& wal,
                                    const std::filesystem::path& shm) {
  const auto aside = db.parent_path() / fmt::format("{}-log-set-aside-{}", db.filename().string(), std::time(nullptr));
  std::string moved = vorn_core::shell_word(wal.string());
  if (std::error_code ec; std::filesystem::exists(shm, ec)) moved += " " + vorn_core::shell_word(shm.string());
  return vorn_core::with_commands(
      fmt::format(
          "the write-ahead log {} was not written on the database now in {} (a backup copied over it, or the log of "
          "another database); replaying it would put other changes into that file, so nothing was changed, and both "
          "are kept as they are. Stop every vorn process first. To keep the log's changes, put the database file it "
          "was written on back in place of {} (keep this one under another name). To use {} as it is, set the log "
          "and its index aside together, deleting nothing, with the commands below, then start again (\"Backing up "
          "and restoring the database\" in the README)",
          wal.string(), db.string(), db.string(), db.string()),
      {"mkdir " + vorn_core::shell_word(aside.string()),
       "mv " + moved + " " + vorn_core::shell_word(aside.string() + "/")});
}

}  // namespace

std::expected<std::optional<LeftoverLog>, DbError> check_leftover_log(const std::filesystem::path& db) {
  // This process has the file open already, and looked at its log then.
  if (process_has_connection(db)) return std::nullopt;
  std::filesystem::path wal = db, shm = db;
  wal += "-wal";
  shm += "-shm";
  StillLogIndex index(shm);
  auto log = read_log(wal);
  if (!log) return std::unexpected(log.error());
  if (!*log) return std::nullopt;
  auto header = read_db_header(db);
  if (!header) return std::unexpected(header.error());
  const bool other_page_size = *header && page_size_field((*header)->data()) != (*log)->page_size;
  // A log with no copy of page 1 holds only other programs' writes: what
  // shows it is not this file's is an index beside it that describes
  // another log. Without that it cannot be told, and it is replayed.
  const bool foreign = other_page_size ||
                       ((*log)->page_ones.empty() ? index.describes_another_log((*log)->salts) : !written_on(*header, **log));
  if (foreign) return std::unexpected(DbError::database(log_not_written_on_text(db, wal, shm)));
  return LeftoverLog{std::move(wal), (*log)->committed_frames};
}

std::optional<LogGeneration> log_generation(Connection& conn) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(conn.raw(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
    return std::nullopt;
  // The region SQLite has mapped already (nothing is made or grown here).
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kIndexRegionBytes, 0, &region) != SQLITE_OK || region == nullptr)
    return std::nullopt;
  std::array<std::uint8_t, kIndexHeaderBytes> index{};
  const auto* shared = static_cast<const volatile std::uint8_t*>(region);
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = shared[i];
  // A header being written (its two copies differ) tells nothing.
  if (std::memcmp(index.data(), index.data() + kIndexCopyBytes, kIndexCopyBytes) != 0 || index[kIndexInitOffset] != 1)
    return std::nullopt;
  std::uint32_t last_frame = 0, backfill = 0;
  std::memcpy(&last_frame, index.data() + kIndexLastFrameOffset, 4);
  std::memcpy(&backfill, index.data() + kBackfillOffset, 4);
  LogGeneration generation;
  std::memcpy(generation.salts.data(), index.data() + kIndexSaltOffset, generation.salts.size());
  generation.copied_whole = backfill >= last_frame;
  return generation;
}

namespace {

// Protected by step_mutex: step_observer. `observed` is set while one is there,
// so that a writer without an observer takes no lock.
std::mutex step_mutex;
std::function<void(LogStep)> step_observer;
std::atomic<bool> observed{false};

}  // namespace

void observe_log_steps(std::function<void(LogStep)> observer) {
  std::lock_guard lock(step_mutex);
  observed = static_cast<bool>(observer);
  step_observer = std::move(observer);
}

void reach_log_step(LogStep step) {
  if (!observed) return;
  std::lock_guard lock(step_mutex);
  if (step_observer) step_observer(step);
}

std::expected<void, DbError> stamp_state(Connection& conn) {
  auto tx = Transaction::begin(conn, TxMode::Immediate);
  if (!tx) return std::unexpected(tx.error());
  auto state = query_optional(
      conn, "PRAGMA user_version", [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
  if (!state) return std::unexpected(state.error());
  const std::int64_t continues = *state ? **state : 0;
  std::random_device random;
  std::uniform_int_distribution<std::int32_t> pick(1, std::numeric_limits<std::int32_t>::max());
  std::int64_t next = pick(random);
  while (next == continues) next = pick(random);
  if (auto r = conn.exec("PRAGMA application_id = " + std::to_string(continues) +
                         "; PRAGMA user_version = " + std::to_string(next));
      !r)
    return r;
  if (auto r = tx->commit(); !r) return r;
  // Inside a transaction of the caller's, it is committed with that one.
  if (sqlite3_get_autocommit(conn.raw()) != 0) reach_log_step(LogStep::StampCommitted);
  return {};
}

std::expected<void, DbError> move_file_on(Connection& conn) {
  if (auto r = stamp_state(conn); !r) return r;
  // Into the file, so that it differs from every copy taken before; readers
  // may hold some of it back.
  int in_log = 0, copied = 0;
  (void)sqlite3_wal_checkpoint_v2(conn.raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied);
  reach_log_step(LogStep::Checkpointed);
  return stamp_state(conn);
}

}  // namespace vorn_db
