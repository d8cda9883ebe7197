/*
 * Builds the display and debug texts of client failures and classifies them. answer_may_be_lost
 * sorts the kinds by whether a command may already have reached the daemon. how_lost tells a
 * timed-out send or receive apart from a closed connection. An IoError comes from an errno, a free
 * text, or a bounded wait that ran out.
 */
#include "client/error.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/debug_text.hpp"

namespace ziza_dodezi {

std::string IoError::to_string() const {
  // A code of 0 marks a failure with no OS code, so only the text shows; code 2 gives "No such
  // file or directory (os error 2)".
  if (code == 0) return text;
  return fmt::format("{} (os error {})", text, code);
}

IoError io_error_from_errno(int code) { return IoError{code, std::strerror(code), false}; }

IoError io_error_other(std::string text) { return IoError{0, std::move(text), false}; }

IoError io_error_timed_out(std::string_view what, std::int64_t millis) {
  // The flag set here is what how_lost and DaemonClientError::timed_out read; the text alone marks
  // nothing.
  return IoError{0, fmt::format("timed out after {} ms {}", millis, what), true};
}

std::string DaemonClientError::to_string() const {
  switch (kind) {
    case Kind::Connect: return "Connection failed: " + io.to_string();
    case Kind::Send: return "Send failed: " + io.to_string();
    case Kind::Receive: return "Receive failed: " + io.to_string();
    case Kind::Serialization: return "Serialization error: " + detail;
    case Kind::DaemonError: return "Daemon error: " + detail;
    case Kind::PasswordRequired: return "Password required for wallet " + detail;
    case Kind::Closed: return "Connection closed";
    case Kind::UnsafeSocketDir: return "Unsafe socket directory: " + detail;
  }
  // Reached only for a kind outside the enumerators, which falls back to the Closed text.
  return "Connection closed";
}

std::string DaemonClientError::debug_text() const {
  auto with = [](std::string_view name, std::string_view payload) {
    return fmt::format("{}({})", name, vorn_core::debug_quote(payload));
  };
  switch (kind) {
    case Kind::Connect: return with("Connect", io.to_string());
    case Kind::Send: return with("Send", io.to_string());
    case Kind::Receive: return with("Receive", io.to_string());
    case Kind::Serialization: return with("Serialization", detail);
    case Kind::DaemonError: return with("DaemonError", detail);
    case Kind::PasswordRequired: return with("PasswordRequired", detail);
    case Kind::Closed: return "Closed";
    case Kind::UnsafeSocketDir: return with("UnsafeSocketDir", detail);
  }
  return "Closed";
}

// Send, Receive and Closed answer true. Connect answers false, since a connection never made did
// nothing, and the remaining kinds also answer false.
bool DaemonClientError::answer_may_be_lost() const {
  switch (kind) {
    case Kind::Closed:
    case Kind::Receive:
    case Kind::Send:
      return true;
    case Kind::Connect:
    case Kind::Serialization:
    case Kind::DaemonError:
    case Kind::PasswordRequired:
    case Kind::UnsafeSocketDir:
      return false;
  }
  return false;
}

vorn_core::AnswerLost DaemonClientError::how_lost() const {
  switch (kind) {
    case Kind::Send:
    case Kind::Receive:
      // Only a timed-out send or receive gives NoAnswerInTime; every other case reports Closed,
      // including kinds whose answer cannot be lost.
      if (io.timed_out) return vorn_core::AnswerLost::NoAnswerInTime;
      break;
    case Kind::Connect:
    case Kind::Serialization:
    case Kind::DaemonError:
    case Kind::PasswordRequired:
    case Kind::Closed:
    case Kind::UnsafeSocketDir:
      break;
  }
  return vorn_core::AnswerLost::Closed;
}

}  // namespace ziza_dodezi
