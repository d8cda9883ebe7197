#include "tui/wallet_unlock.hpp"

#include "config/text.hpp"

namespace vorn::tui {

zere_zover::DaemonAction unlock_action(const vorn_codec::Uuid& id, const vorn_wallet::SecretString& password) {
  std::string secret(password.view());
  zere_zover::DaemonAction action{zere_zover::DaemonAction::UnlockWallet{vorn_codec::to_string(id), secret}};
  vorn_codec::wipe_bytes(secret.data(), secret.size());
  return action;
}

std::expected<void, std::string> unlock_result(const DaemonReply& reply) {
  if (reply) return {};
  const auto& e = reply.error();
  return std::unexpected(e.kind == ziza_dodezi::DaemonClientError::Kind::DaemonError ? e.detail : e.to_string());
}

std::string unlock_failure_text(std::string_view error) {
  const std::string lower = vorn_config::to_lower(error);
  if (lower.find("password") != std::string::npos || lower.find("decrypt") != std::string::npos) {
    return "Wrong password";
  }
  return "Unlock failed: " + std::string(error);
}

}  // namespace vorn::tui
