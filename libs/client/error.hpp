// Failures of a DaemonClient call, with fixed display texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "proto/daemon_error_code.hpp"

namespace ziza_dodezi {

// An operating-system or stream failure, as "No such file or directory (os error 2)".
struct IoError {
  int code = 0;  // errno value, 0 when the failure has no OS code
  std::string text;
  // A bounded wait ran out (io_error_timed_out): the other end may still be
  // there, working on what it was sent.
  bool timed_out = false;

  std::string to_string() const;
  friend bool operator==(const IoError&, const IoError&) = default;
};

IoError io_error_from_errno(int code);
// A failure without an OS code ("write zero", "stream did not contain valid UTF-8").
IoError io_error_other(std::string text);
// The timed-out failure of a bounded wait: "timed out after 5000 ms".
IoError io_error_timed_out(std::string_view what, std::int64_t millis);

struct DaemonClientError {
  enum class Kind : std::uint8_t {
    Connect,          // "Connection failed: {io}"
    Send,             // "Send failed: {io}"
    Receive,          // "Receive failed: {io}"
    Serialization,    // "Serialization error: {text}"
    DaemonError,      // "Daemon error: {text}"
    PasswordRequired, // "Password required for wallet {wallet id}"
    Closed,           // "Connection closed"
    UnsafeSocketDir,  // "Unsafe socket directory: {text}"
  };

  Kind kind = Kind::Closed;
  IoError io;          // Connect, Send, Receive
  std::string detail;  // Serialization, DaemonError, PasswordRequired, UnsafeSocketDir
  // DaemonError: the kind the daemon gave its failure, when it gave one.
  std::optional<zere_zover::DaemonErrorCode> code = std::nullopt;
  // The id of the command whose answer may be lost (answer_may_be_lost): what
  // the daemon made of it is found later by this id. None when no command
  // went out, or its answer came.
  std::optional<std::string> command_id = std::nullopt;

  static DaemonClientError connect(IoError e) { return {Kind::Connect, std::move(e), {}}; }
  static DaemonClientError send(IoError e) { return {Kind::Send, std::move(e), {}}; }
  static DaemonClientError receive(IoError e) { return {Kind::Receive, std::move(e), {}}; }
  static DaemonClientError serialization(std::string text) { return {Kind::Serialization, {}, std::move(text)}; }
  static DaemonClientError daemon_error(std::string text, std::optional<zere_zover::DaemonErrorCode> code = {}) {
    return {Kind::DaemonError, {}, std::move(text), code};
  }
  // A refusal of the password given, as the daemon codes it.
  bool wrong_password() const {
    return kind == Kind::DaemonError && code == zere_zover::DaemonErrorCode::WrongPassword;
  }
  static DaemonClientError password_required(std::string wallet_id) {
    return {Kind::PasswordRequired, {}, std::move(wallet_id)};
  }
  static DaemonClientError closed() { return {Kind::Closed, {}, {}}; }
  static DaemonClientError unsafe_socket_dir(std::string text) { return {Kind::UnsafeSocketDir, {}, std::move(text)}; }

  // Whether the action may have reached the daemon and only its answer was
  // lost with the connection: what it did is not known (a send may have paid,
  // a decision may stand). A connection never made did nothing.
  bool answer_may_be_lost() const;
  // Whether the answer did not come in time (the daemon may still be at
  // work on the command), rather than with a connection that closed.
  bool timed_out() const { return io.timed_out; }
  // The display text.
  std::string to_string() const;
  // The variant's name and its payload: Connect("No such file ... (os error 2)"), Closed.
  std::string debug_text() const;
  friend bool operator==(const DaemonClientError&, const DaemonClientError&) = default;
};

}  // namespace ziza_dodezi
