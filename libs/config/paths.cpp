#include "config/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/text.hpp"

namespace vorn_config {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// An XDG base variable counts only when it is set to an absolute path.
std::optional<std::filesystem::path> xdg_base(const char* name) {
  auto v = env(name);
  if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
  return std::filesystem::path(*v);
}

std::optional<std::filesystem::path> account_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

#ifdef __APPLE__
std::optional<std::filesystem::path> default_base(const char*, const char*) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / "Library" / "Application Support";
}
#else
std::optional<std::filesystem::path> default_base(const char* xdg_variable, const char* home_relative) {
  if (auto base = xdg_base(xdg_variable)) return base;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / home_relative;
}
#endif

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto h = env("HOME"); h && !h->empty()) return std::filesystem::path(*h);
  return account_home();
}

std::optional<std::filesystem::path> find_config_dir(const std::optional<std::filesystem::path>& override_dir) {
  if (override_dir) return *override_dir;
  // A value that is not valid text counts as unset; an empty one means the
  // working directory.
  if (auto v = env("VORN_CONFIG_DIR"); v && is_valid_utf8(*v)) return std::filesystem::path(*v);
  auto base = default_base("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / "vorn";
}

std::optional<std::filesystem::path> find_data_dir(const std::optional<std::filesystem::path>& override_dir) {
  if (override_dir) return *override_dir;
  // An empty value is unset: the database never lands in whatever the working
  // directory happens to be.
  if (auto v = env("VORN_DATA_DIR"); v && !v->empty()) return std::filesystem::path(*v);
  auto base = default_base("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / "vorn";
}

std::filesystem::path config_dir() { return find_config_dir().value_or(std::filesystem::path{}); }
std::filesystem::path data_dir() { return find_data_dir().value_or(std::filesystem::path{}); }

}  // namespace vorn_config
