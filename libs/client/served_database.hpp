// Which database file the daemon on a socket directory serves. An interface
// that reads the database itself works only on that very file; one that only
// shows what the daemon says tells the human when it is not the file it was
// given, instead of showing another database's wallets as if they were those.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/error.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace ziza_dodezi {

class DaemonClient;

// The daemon's own account of its file: a path to show, and the identity to compare.
struct ServedDatabase {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
// Why the served file is not known.
struct ServedUnknown {
  std::string text;
  // The daemon took no connection in time, or took the question and kept its
  // connection, but no status came that says which file it serves (none in
  // time, or one that cannot be read): it cannot say, so it is refused with how
  // to stop it. Otherwise the answer could not be had at all (the daemon went
  // away, or is full).
  bool cannot_say = false;
};
// The served file; none when the daemon answered without saying which (an
// earlier release's status carries no file); the error when no readable answer came.
using ServedAnswer = std::expected<std::optional<ServedDatabase>, ServedUnknown>;

// A daemon answers its status at once: one that has not within this long
// cannot say which file it serves.
inline constexpr std::chrono::milliseconds kServedDatabaseAnswerLimit{5'000};

// What a daemon that has not answered within the limit said: it cannot say.
ServedAnswer served_answer_too_late();

// The daemon took no connection within the limit (suspended, its queue full):
// it does not answer, so it cannot say which file it serves.
bool took_no_connection(const DaemonClientError& failure);

// The action whose reply names the served file, for a caller with a connection of its own.
zere_zover::DaemonAction served_database_question();
// The served file as that reply names it.
ServedAnswer served_database_of(const vorn_json::Value& status_reply);
// The same from the outcome of the question, a failure included.
ServedAnswer served_answer_of(const std::expected<vorn_json::Value, DaemonClientError>& status_reply);

// Asks the daemon on `connection` which file it serves, within the limit.
boost::asio::awaitable<ServedAnswer> ask_served_database(DaemonClient& connection);
// Asks the daemon answering in `socket_dir` which file it serves, within the limit.
ServedAnswer served_database(const std::filesystem::path& socket_dir);

// Why an interface does not use the daemon answering in a socket directory.
struct DatabaseRefusal {
  enum class Kind : std::uint8_t {
    OtherFile,  // it serves another file than the interface's
    Unsaid,     // it does not say which file it serves (an earlier release)
    CannotSay,  // it gives no status that says which, in time or at all
    Unknown,    // its answer could not be had (it went away, or is full)
  };
  Kind kind = Kind::Unknown;
  // Names the files and the way out, the stop command apart (vorn_core::with_commands).
  std::string text;
};

// Succeeds only when that daemon serves the file at `database` (the same
// device and inode, whatever the names).
std::expected<void, DatabaseRefusal> check_served_database(const std::filesystem::path& socket_dir,
                                                           const std::filesystem::path& database);
// The same judgement on what the daemon in `socket_dir` already said (or why it could not be learnt).
std::expected<void, DatabaseRefusal> same_database(const std::filesystem::path& socket_dir,
                                                   const std::filesystem::path& database, const ServedAnswer& served);

}  // namespace ziza_dodezi
