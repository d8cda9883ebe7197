#include "db/log_write_gathering.hpp"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vorn_db {
namespace {

constexpr const char* kName = "vorn-log-gathering";
// The most SQLite's own file layer writes in one call (it cuts longer writes
// short); a bigger commit is written in pieces of at most this size. A commit
// of a few pages is far below it.
constexpr std::size_t kMaxGathered = 0x1ffff;

sqlite3_vfs* g_base = nullptr;  // set once, before the layer is registered

// SQLite hands out the memory for a file; the log's file is this header with
// SQLite's own file object right behind it.
struct GatheringFile {
  sqlite3_file base;  // first: SQLite sees this
  sqlite3_file* real;
  std::vector<char>* gathered;  // bytes not yet written, starting at gathered_at
  sqlite3_int64 gathered_at;
};

GatheringFile& self(sqlite3_file* f) { return *reinterpret_cast<GatheringFile*>(f); }

int flush(GatheringFile& g) {
  if (g.gathered->empty()) return SQLITE_OK;
  int rc = g.real->pMethods->xWrite(g.real, g.gathered->data(), static_cast<int>(g.gathered->size()), g.gathered_at);
  g.gathered->clear();
  return rc;
}

int gathering_close(sqlite3_file* f) {
  auto& g = self(f);
  int flushed = flush(g);
  delete g.gathered;
  g.gathered = nullptr;
  int rc = g.real->pMethods->xClose(g.real);
  return flushed != SQLITE_OK ? flushed : rc;
}

int gathering_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  auto& g = self(f);
  if (int rc = flush(g); rc != SQLITE_OK) return rc;
  return g.real->pMethods->xRead(g.real, out, amount, offset);
}

// Set on the thread whose commit began a new log with another page than page 1.
thread_local bool t_log_begun_without_page_one = false;
constexpr sqlite3_int64 kLogHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;

int gathering_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  auto& g = self(f);
  if (offset == kLogHeaderBytes && amount == kFrameHeaderBytes) {
    // The header of the log's first frame, which starts with its page number.
    const auto* page = static_cast<const unsigned char*>(data);
    if (page[0] != 0 || page[1] != 0 || page[2] != 0 || page[3] != 1) t_log_begun_without_page_one = true;
  }
  const auto size = static_cast<std::size_t>(amount);
  const bool follows = offset == g.gathered_at + static_cast<sqlite3_int64>(g.gathered->size());
  if (!g.gathered->empty() && (!follows || g.gathered->size() + size > kMaxGathered)) {
    if (int rc = flush(g); rc != SQLITE_OK) return rc;
  }
  if (size > kMaxGathered) return g.real->pMethods->xWrite(g.real, data, amount, offset);
  if (g.gathered->empty()) g.gathered_at = offset;
  try {
    const auto* bytes = static_cast<const char*>(data);
    g.gathered->insert(g.gathered->end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
  return SQLITE_OK;
}

int gathering_truncate(sqlite3_file* f, sqlite3_int64 size) {
  auto& g = self(f);
  if (int rc = flush(g); rc != SQLITE_OK) return rc;
  return g.real->pMethods->xTruncate(g.real, size);
}

int gathering_sync(sqlite3_file* f, int flags) {
  auto& g = self(f);
  if (int rc = flush(g); rc != SQLITE_OK) return rc;
  return g.real->pMethods->xSync(g.real, flags);
}

int gathering_file_size(sqlite3_file* f, sqlite3_int64* size) {
  auto& g = self(f);
  if (int rc = flush(g); rc != SQLITE_OK) return rc;
  return g.real->pMethods->xFileSize(g.real, size);
}

int gathering_lock(sqlite3_file* f, int level) { return self(f).real->pMethods->xLock(self(f).real, level); }
int gathering_unlock(sqlite3_file* f, int level) { return self(f).real->pMethods->xUnlock(self(f).real, level); }
int gathering_check_reserved(sqlite3_file* f, int* out) {
  return self(f).real->pMethods->xCheckReservedLock(self(f).real, out);
}
int gathering_file_control(sqlite3_file* f, int op, void* arg) {
  return self(f).real->pMethods->xFileControl(self(f).real, op, arg);
}
int gathering_sector_size(sqlite3_file* f) { return self(f).real->pMethods->xSectorSize(self(f).real); }
int gathering_device(sqlite3_file* f) { return self(f).real->pMethods->xDeviceCharacteristics(self(f).real); }

// Version 1: the log is neither shared memory nor memory-mapped.
const sqlite3_io_methods kGatheringMethods = {
    1,
    gathering_close,
    gathering_read,
    gathering_write,
    gathering_truncate,
    gathering_sync,
    gathering_file_size,
    gathering_lock,
    gathering_unlock,
    gathering_check_reserved,
    gathering_file_control,
    gathering_sector_size,
    gathering_device,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int gathering_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  // Every other file is SQLite's own object in the same memory.
  if ((flags & SQLITE_OPEN_WAL) == 0) return g_base->xOpen(g_base, name, file, flags, out_flags);
  auto& g = self(file);
  g.base.pMethods = nullptr;
  g.real = reinterpret_cast<sqlite3_file*>(&g + 1);
  g.real->pMethods = nullptr;
  g.gathered = nullptr;
  g.gathered_at = 0;
  int rc = g_base->xOpen(g_base, name, g.real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (g.real->pMethods != nullptr) g.real->pMethods->xClose(g.real);
    return rc;
  }
  g.gathered = new (std::nothrow) std::vector<char>();
  if (g.gathered == nullptr) {
    g.real->pMethods->xClose(g.real);
    return SQLITE_NOMEM;
  }
  g.base.pMethods = &kGatheringMethods;
  return SQLITE_OK;
}

}  // namespace

bool take_log_begun_without_page_one() { return std::exchange(t_log_begun_without_page_one, false); }

const char* log_write_gathering_vfs() {
  static std::once_flag once;
  static sqlite3_vfs layer;
  static bool registered = false;
  std::call_once(once, [] {
    g_base = sqlite3_vfs_find(nullptr);
    if (g_base == nullptr) return;
    std::memcpy(&layer, g_base, sizeof layer);
    layer.pNext = nullptr;
    layer.zName = kName;
    layer.szOsFile = static_cast<int>(sizeof(GatheringFile)) + g_base->szOsFile;
    layer.xOpen = gathering_open;
    registered = sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
  });
  // Without the layer (it could not be registered) SQLite's own is used.
  return registered ? kName : nullptr;
}

}  // namespace vorn_db
