/*
 * Finds the daemon's socket directory and its pid file, and tells whether a pid file names a
 * process that is alive. The directory is VORN_SOCKET_DIR, then XDG_RUNTIME_DIR/vorn, then
 * /tmp/vorn, and a variable that is not valid UTF-8 counts as unset. Pid text must be valid UTF-8
 * and plain decimal, and a process counts as alive when /proc has an entry for its number.
 */
#include "client/socket_paths.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "json/utf8.hpp"
#include "proto/daemon_messages.hpp"

namespace ziza_dodezi {
namespace {

std::optional<std::string> unicode_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !vorn_json::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trims ASCII white space, allows one leading plus sign, then takes digits only. For example, "
// +42\n" gives 42, while "-1", "" and "4294967296" give none.
std::optional<std::uint32_t> parse_pid(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check comes after each digit, so value never passes 0xFFFFFFFF before the next multiply,
    // and times 10 plus 9 still fits in 64 bits.
    if (value > 0xFFFF'FFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> pid_in_text(std::string_view text) {
  if (!vorn_json::is_valid_utf8(text)) return std::nullopt;
  return parse_pid(text);
}

bool process_lives(std::uint32_t pid) {
  std::error_code ec;
  // Uses the error_code overload: a /proc entry that cannot be checked counts as absent instead of
  // throwing.
  return std::filesystem::exists(std::filesystem::path("/proc") / std::to_string(pid), ec);
}

}  // namespace

std::filesystem::path default_socket_dir() {
  if (auto dir = unicode_env("VORN_SOCKET_DIR")) return std::filesystem::path(*dir);
  if (auto xdg = unicode_env("XDG_RUNTIME_DIR")) return std::filesystem::path(*xdg) / "vorn";
  return std::filesystem::path("/tmp/vorn");
}

std::filesystem::path default_client_socket() {
  return default_socket_dir() / std::string(zere_zover::kClientSocketName);
}

std::filesystem::path pid_file_path(const std::filesystem::path& socket_dir) {
  return socket_dir / std::string(kPidFileName);
}

bool pid_text_names_live_process(std::string_view text) {
  const auto pid = pid_in_text(text);
  return pid && process_lives(*pid);
}

std::optional<std::uint32_t> pid_file_pid(const std::filesystem::path& socket_dir) {
  const auto path = pid_file_path(socket_dir);
  std::error_code ec;
  // A pid file that is missing, or whose existence cannot be checked, means no pid.
  if (!std::filesystem::exists(path, ec) || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() is tested, because reading to the end sets eof and fail on every successful read.
  if (in.bad()) return std::nullopt;
  return pid_in_text(text);
}

bool is_daemon_running(const std::filesystem::path& socket_dir) {
  // True when the pid file holds a number for which /proc has an entry.
  const auto pid = pid_file_pid(socket_dir);
  return pid && process_lives(*pid);
}

}  // namespace ziza_dodezi
