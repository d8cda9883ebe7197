/*
 * Turns a daemon's status reply, or the failure to get one, into a ServedAnswer, then judges that
 * answer against the database file an interface was given. Both askers, ask_served_database on an
 * open connection and served_database on a fresh one, bound the wait by kServedDatabaseAnswerLimit
 * and hand the outcome to served_answer_of, which reads a reply through served_database_of or
 * sorts a failure by whether the daemon cannot say. same_database checks the cases in a fixed
 * order (cannot say, unknown, unsaid, other file) and succeeds only when device and inode match.
 */
#include "client/served_database.hpp"

#include <sys/stat.h>

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "client/connection.hpp"
#include "client/suspended_process.hpp"
#include "core/shell_word.hpp"
#include "proto/daemon_status.hpp"

namespace ziza_dodezi {

namespace {

// The members by which a daemon names its file; an earlier release's status has none of them.
constexpr std::array<std::string_view, 3> kFileMembers = {"database", "database_device", "database_inode"};

// True only for an object carrying none of the three members; a non-object reply goes on to
// read_daemon_status, whose failure becomes the error.
bool names_no_file(const vorn_json::Value& status_reply) {
  if (!status_reply.is_object()) return false;
  for (const auto member : kFileMembers)
    if (status_reply.find(member) != nullptr) return false;
  return true;
}

// The way out of every refusal: that daemon stopped, by its socket directory.
std::string stop_command(const std::filesystem::path& socket_dir) {
  return "vorn daemon --stop --socket-dir " + vorn_core::shell_word(socket_dir.string());
}

}  // namespace

bool took_no_connection(const DaemonClientError& failure) {
  // A connect that failed for any other reason, or any failure of another kind, is not this case.
  return failure.kind == DaemonClientError::Kind::Connect && failure.io.timed_out;
}

zere_zover::DaemonAction served_database_question() {
  return zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}};
}

ServedAnswer served_database_of(const vorn_json::Value& status_reply) {
  if (names_no_file(status_reply)) return std::nullopt;
  auto status = zere_zover::read_daemon_status(status_reply);
  // The reply named a file but could not be read, so the daemon answered without saying which
  // file: cannot_say is true.
  if (!status) return std::unexpected(ServedUnknown{status.error().to_string(), true});
  return ServedDatabase{status->database, status->database_device, status->database_inode};
}

ServedAnswer served_answer_of(const std::expected<vorn_json::Value, DaemonClientError>& status_reply) {
  if (status_reply) return served_database_of(*status_reply);
  const DaemonClientError& failure = status_reply.error();
  // The connection stayed, and what came was no answer in time, or no line a
  // daemon writes (too long, not text); a line that is no message at all is
  // passed over, and so ends in the time-out too.
  const bool cannot_say =
      (failure.kind == DaemonClientError::Kind::Receive && failure.io.code == 0) || took_no_connection(failure);
  return std::unexpected(ServedUnknown{failure.to_string(), cannot_say});
}

ServedAnswer served_answer_too_late() {
  // Built as a receive time-out and passed through served_answer_of, so its text and cannot_say
  // come out as a real time-out of the limit would give them.
  return served_answer_of(std::unexpected(DaemonClientError::receive(
      io_error_timed_out("waiting for the daemon", kServedDatabaseAnswerLimit.count()))));
}

boost::asio::awaitable<ServedAnswer> ask_served_database(DaemonClient& connection) {
  auto question = served_database_question();
  const auto reply = co_await connection.request(std::move(question), kServedDatabaseAnswerLimit);
  co_return served_answer_of(reply);
}

ServedAnswer served_database(const std::filesystem::path& socket_dir) {
  ClientOptions options;
  // Connecting and waiting for the reply are each bounded by the limit.
  options.connect_timeout = kServedDatabaseAnswerLimit;
  options.reply_timeout = kServedDatabaseAnswerLimit;
  // The daemon's socket is vorn.sock inside the directory.
  return served_answer_of(request_once(socket_dir / "vorn.sock", served_database_question(), options));
}

std::expected<void, DatabaseRefusal> check_served_database(const std::filesystem::path& socket_dir,
                                                           const std::filesystem::path& database) {
  return same_database(socket_dir, database, served_database(socket_dir));
}

std::expected<void, DatabaseRefusal> same_database(const std::filesystem::path& socket_dir,
                                                   const std::filesystem::path& database, const ServedAnswer& served) {
  using Kind = DatabaseRefusal::Kind;
  // Checked before the plain failure case, because only a daemon that cannot say is worth looking
  // for as suspended.
  if (!served && served.error().cannot_say) {
    const std::string said = fmt::format(
        "this interface was given the database {}, but the daemon in {} does not say which database it serves: {}",
        database.string(), socket_dir.string(), served.error().text);
    // Suspended, it answers nothing until resumed: the human may only have pressed Ctrl-Z.
    if (const auto suspended = suspended_listener(socket_dir / "vorn.sock"))
      return std::unexpected(DatabaseRefusal{
          Kind::CannotSay,
          vorn_core::with_commands(
              fmt::format("{}; the daemon (PID {}) {}; or stop that daemon, then start again", said, *suspended,
                          suspended_and_how_to_resume(*suspended)),
              {stop_command(socket_dir)})});
    return std::unexpected(DatabaseRefusal{
        Kind::CannotSay,
        vorn_core::with_commands(said + "; stop that daemon, then start again", {stop_command(socket_dir)})});
  }
  // Any other failure: no stop command is offered.
  if (!served)
    return std::unexpected(DatabaseRefusal{
        Kind::Unknown, fmt::format("cannot learn which database the daemon in {} serves: {}", socket_dir.string(),
                                   served.error().text)});
  // An answer with no file in it is a status from an earlier release.
  if (!*served)
    return std::unexpected(DatabaseRefusal{
        Kind::Unsaid,
        vorn_core::with_commands(
            fmt::format("this interface was given the database {}, but the daemon in {} does not say which database "
                        "it serves: it is a daemon of an earlier release; stop that daemon, then start again",
                        database.string(), socket_dir.string()),
            {stop_command(socket_dir)})});
  const ServedDatabase& file = **served;
  // Never through a link at the file's own name: the daemon opens it so.
  struct stat st {};
  const bool there = ::lstat(database.c_str(), &st) == 0;
  // A path that is not there also falls through to OtherFile, and its text adds that the file is
  // not there yet.
  if (there && static_cast<std::uint64_t>(st.st_dev) == file.device &&
      static_cast<std::uint64_t>(st.st_ino) == file.inode)
    return {};
  return std::unexpected(DatabaseRefusal{
      Kind::OtherFile,
      vorn_core::with_commands(
          fmt::format("this interface was given the database {}{}, but the daemon in {} serves {}; stop that daemon, "
                      "or give this interface a socket directory of its own",
                      database.string(), there ? "" : " (not there yet)", socket_dir.string(), file.path),
          {stop_command(socket_dir)})});
}

}  // namespace ziza_dodezi
