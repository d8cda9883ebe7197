/*
 * Picks the daemon's socket directory from the environment, with fixed fallbacks.
 */
#include "socket_dirs.hpp"

#include <cstdlib>

#include "json/utf8.hpp"

namespace vorn {
namespace {

const char* utf8_env(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but not valid UTF-8 counts as unset, so the next choice is tried.
  return v != nullptr && vorn_json::is_valid_utf8(v) ? v : nullptr;
}

}  // namespace

std::filesystem::path default_socket_dir() {
  if (const char* dir = utf8_env("VORN_SOCKET_DIR")) return dir;
  if (const char* runtime = utf8_env("XDG_RUNTIME_DIR")) return std::filesystem::path(runtime) / "vorn";
  // Reached when neither variable gives a usable value.
  return "/tmp/vorn";
}

std::filesystem::path default_client_socket() { return default_socket_dir() / "vorn.sock"; }

}  // namespace vorn
