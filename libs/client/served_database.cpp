#include "client/served_database.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "client/connection.hpp"
#include "core/shell_word.hpp"
#include "proto/daemon_status.hpp"

namespace ziza_dodezi {

zere_zover::DaemonAction served_database_question() {
  return zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}};
}

std::expected<ServedDatabase, std::string> served_database_of(const vorn_json::Value& status_reply) {
  auto status = zere_zover::read_daemon_status(status_reply);
  if (!status) return std::unexpected(status.error().to_string());
  return ServedDatabase{status->database, status->database_device, status->database_inode};
}

std::expected<ServedDatabase, std::string> served_database(const std::filesystem::path& socket_dir) {
  auto reply = request_once(socket_dir / "vorn.sock", served_database_question());
  if (!reply) return std::unexpected(reply.error().to_string());
  return served_database_of(*reply);
}

std::expected<void, std::string> check_served_database(const std::filesystem::path& socket_dir,
                                                       const std::filesystem::path& database) {
  return same_database(socket_dir, database, served_database(socket_dir));
}

std::expected<void, std::string> same_database(const std::filesystem::path& socket_dir,
                                               const std::filesystem::path& database,
                                               const std::expected<ServedDatabase, std::string>& served) {
  if (!served)
    return std::unexpected(fmt::format("cannot learn which database the daemon in {} serves: {}", socket_dir.string(),
                                       served.error()));
  // Never through a link at the file's own name: the daemon opens it so.
  struct stat st {};
  const bool there = ::lstat(database.c_str(), &st) == 0;
  if (there && static_cast<std::uint64_t>(st.st_dev) == served->device &&
      static_cast<std::uint64_t>(st.st_ino) == served->inode)
    return {};
  const std::string stop = "vorn daemon --stop --socket-dir " + vorn_core::shell_word(socket_dir.string());
  return std::unexpected(vorn_core::with_commands(
      fmt::format("this interface was given the database {}{}, but the daemon in {} serves {}; stop that daemon, "
                  "or give this interface a socket directory of its own",
                  database.string(), there ? "" : " (not there yet)", socket_dir.string(), served->path),
      {stop}));
}

}  // namespace ziza_dodezi
