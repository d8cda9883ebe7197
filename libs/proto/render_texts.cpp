/*
 * Builds the fixed wordings for key and WalletConnect results from their flags and messages; only
 * render_slk_created depends on the audience.
 */
#include "proto/render_texts.hpp"

namespace zere_zover {

std::string render_slk_validation_error(const vorn_core::SlkValidationError& e) {
  return std::string(kSlkErrorPrefix) + e.message();
}

std::string render_slk_created(bool approved, const std::optional<std::string>& token, std::string_view message,
                               Audience audience) {
  // Only the command line gets a trailing line break; for example, an approval with token t and
  // message m gives "SLK APPROVED: m\nToken: t\n" there, but for agents it gives the usage hint
  // after a blank line.
  const std::string end = audience == Audience::CommandLine ? "\n" : "";
  if (!approved) return "SLK DENIED: " + std::string(message) + end;
  if (!token) return "SLK APPROVED but no token returned: " + std::string(message) + end;
  std::string out = "SLK APPROVED: " + std::string(message) + "\nToken: " + *token;
  if (audience == Audience::Agent) return out + "\n\n" + std::string(kSlkTokenUsageHint);
  return out + "\n";
}

std::string render_slk_revoked(bool revoked, std::string_view message) {
  return (revoked ? "SLK revoked: " : "SLK revocation failed: ") + std::string(message);
}

std::string render_wc_result(bool success, std::string_view message) {
  return (success ? "OK: " : "ERROR: ") + std::string(message);
}

}  // namespace zere_zover
