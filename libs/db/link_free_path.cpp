/*
 * Resolves links in the directory above a database file by name with realpath, keeping the file's
 * own name as given.
 */
#include "db/link_free_path.hpp"

#include <climits>
#include <cstdlib>
#include <memory>

namespace vorn_db {

std::filesystem::path without_links_above(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(dir.c_str(), nullptr), &std::free);
  // A path ending in a separator has no filename, so it is returned unchanged.
  if (resolved == nullptr || !file.has_filename()) return file;
  return std::filesystem::path(resolved.get()) / file.filename();
}

}  // namespace vorn_db
