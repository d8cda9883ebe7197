/*
 * Builds the daemon action that unlocks a wallet, and turns the daemon's reply into an outcome and
 * a status line. A reply whose error reports a wrong password becomes WrongPassword whatever its
 * text; any other error becomes Other.
 */
#include "tui/wallet_unlock.hpp"


namespace vorn::tui {

zere_zover::DaemonAction unlock_action(const vorn_codec::Uuid& id, const vorn_wallet::SecretString& password) {
  std::string secret(password.view());
  zere_zover::DaemonAction action{zere_zover::DaemonAction::UnlockWallet{vorn_codec::to_string(id), secret}};
  // The temporary plain copy of the password is zeroed before it goes out of scope.
  vorn_codec::wipe_bytes(secret.data(), secret.size());
  return action;
}

UnlockOutcome unlock_result(const DaemonReply& reply) {
  if (reply) return {};
  const auto& e = reply.error();
  // For a daemon error only the daemon's own detail is kept; any other client error keeps its full
  // text.
  return std::unexpected(
      UnlockFailure{e.wrong_password() ? UnlockFailure::Kind::WrongPassword : UnlockFailure::Kind::Other,
                    e.kind == ziza_dodezi::DaemonClientError::Kind::DaemonError ? e.detail : e.to_string()});
}

std::string unlock_failure_text(const UnlockFailure& failure) {
  switch (failure.kind) {
    case UnlockFailure::Kind::WrongPassword: return "Wrong password";
    case UnlockFailure::Kind::Other: return "Unlock failed: " + failure.text;
  }
  return {};
}

}  // namespace vorn::tui
