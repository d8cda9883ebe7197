/*
 * Builds activity-log entries for the Wallets tab and hands each to the shell's log_entry: wallet
 * events at Info, wallet failures at Error with the text also stored as the entry's error, and
 * transaction outcomes whose level, action and message follow the success flag.
 */
#include "tui/wallets/wallet_log.hpp"

namespace vorn::tui {

void log_wallet(TabShell& shell, LogAction action, const vorn_codec::Uuid& id, std::string_view name,
                std::string_view address, std::string_view message) {
  shell.log_entry(
      LogEntry::create(LogLevel::Info, LogCategory::Wallet, action, message).with_wallet_full(id, name, address));
}

void log_wallet_error(TabShell& shell, LogAction action, const vorn_codec::Uuid& id, std::string_view name,
                      std::string_view address, std::string_view error) {
  shell.log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, action, error)
                      .with_wallet_full(id, name, address)
                      .with_error(error));
}

void log_transaction(TabShell& shell, bool success, std::optional<vorn_codec::Uuid> wallet_id,
                     std::optional<std::string> wallet_name, std::string_view amount, std::string_view recipient,
                     std::optional<std::string> signature, std::optional<std::string> explorer_url,
                     std::optional<std::string> error) {
  // E.g. success with signature "abc" gives "Transaction successful: abc"; failure with no error
  // gives "Transaction failed: unknown".
  const std::string message = success ? "Transaction successful: " + signature.value_or("")
                                      : "Transaction failed: " + error.value_or("unknown");
  auto entry = LogEntry::create(success ? LogLevel::Info : LogLevel::Error, LogCategory::Transaction,
                                success ? LogAction::SendSuccess : LogAction::SendFailed, message)
                   .with_amount(amount)
                   .with_recipient(recipient);
  // The id is assigned as an optional, so an absent id stays absent; each other optional part is
  // added only when present.
  entry.wallet_id = wallet_id;
  if (wallet_name) entry = std::move(entry).with_wallet_name(*wallet_name);
  if (signature) entry = std::move(entry).with_transaction(*signature);
  if (explorer_url) entry = std::move(entry).with_explorer_url(*explorer_url);
  if (error) entry = std::move(entry).with_error(*error);
  shell.log_entry(std::move(entry));
}

}  // namespace vorn::tui
