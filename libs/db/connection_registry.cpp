#include "db/connection_registry.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>

namespace vorn_db {
namespace {

// Protected by mutex(): open connections per file. Both live until the
// process ends, never destroyed: a connection held by a static object closes
// during exit, after statics made before it are gone.
std::mutex& mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<FileId, int>& open_files() {
  static auto* files = new std::map<FileId, int>;
  return *files;
}

}  // namespace

std::optional<FileId> file_id_of(const std::filesystem::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

void connection_opened(FileId file) {
  std::lock_guard lock(mutex());
  ++open_files()[file];
}

void connection_closed(FileId file) {
  std::lock_guard lock(mutex());
  auto it = open_files().find(file);
  if (it != open_files().end() && --it->second <= 0) open_files().erase(it);
}

bool process_has_connection(const std::filesystem::path& db) {
  auto id = file_id_of(db);
  if (!id) return false;
  std::lock_guard lock(mutex());
  return open_files().contains(*id);
}

}  // namespace vorn_db
