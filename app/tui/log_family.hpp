// The family of small activity-log writes (an info line, a warning, a wallet's
// event, a transaction's outcome...), each building one entry and handing it
// to `log_entry` of whoever records it: the interface itself, or the shell a
// tab is handed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codec/uuid.hpp"
#include "core/landing.hpp"
#include "tui/log_entry.hpp"

namespace vorn::tui {

// CRTP base: `Self` must derive from LogFamily<Self> and provide `log_entry(LogEntry)`. Every
// method here builds one entry and hands it to that single sink.
template <class Self>
class LogFamily {
 public:
  // `log` and `log_info` are the same: a System entry at Info level with the Info action.
  void log(std::string_view message) { info_line(LogAction::Info, message); }
  void log_info(std::string_view message) { info_line(LogAction::Info, message); }
  // Warnings, debug lines and errors are all System entries, each with its own matching action.
  void log_warn(std::string_view message) {
    self().log_entry(LogEntry::create(LogLevel::Warn, LogCategory::System, LogAction::Warning, message));
  }
  void log_debug(std::string_view message) {
    self().log_entry(LogEntry::create(LogLevel::Debug, LogCategory::System, LogAction::Debug, message));
  }
  void log_error(std::string_view message) {
    self().log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, LogAction::Error, message));
  }
  // The caller picks the action. The error text becomes both the message and the `error` field.
  void log_system_error(LogAction action, std::string_view error) {
    self().log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, action, error).with_error(error));
  }
  void log_wallet(LogAction action, const vorn_codec::Uuid& id, std::string_view name, std::string_view address,
                  std::string_view message) {
    self().log_entry(
        LogEntry::create(LogLevel::Info, LogCategory::Wallet, action, message).with_wallet_full(id, name, address));
  }
  // A wallet failure at Error level, with the wallet's id, name and address. As in
  // `log_system_error`, the error text serves as the message too.
  void log_wallet_error(LogAction action, const vorn_codec::Uuid& id, std::string_view name, std::string_view address,
                        std::string_view error) {
    self().log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, action, error)
                         .with_wallet_full(id, name, address)
                         .with_error(error));
  }
  void log_request(LogAction action, std::string_view request_id, std::string_view message) {
    self().log_entry(LogEntry::create(LogLevel::Info, LogCategory::Request, action, message).with_request(request_id));
  }
  void log_slk(LogAction action, const vorn_codec::Uuid& id, std::string_view name, std::string_view message) {
    self().log_entry(LogEntry::create(LogLevel::Info, LogCategory::Slk, action, message).with_slk(id, name));
  }
  // Level and action follow `success`: Info/SendSuccess or Error/SendFailed. The amount and
  // recipient are always recorded; the other fields only when present.
  void log_transaction(bool success, std::optional<vorn_codec::Uuid> wallet_id, std::optional<std::string> wallet_name,
                       std::string_view amount, std::string_view recipient, std::optional<std::string> signature,
                       std::optional<std::string> explorer_url, std::optional<std::string> error) {
    // For example, a success with signature "abc" reads "Transaction successful: abc", and a
    // failure with no error reads "Transaction failed: unknown".
    const std::string message = success ? "Transaction successful: " + signature.value_or("")
                                        : "Transaction failed: " + error.value_or("unknown");
    auto entry = LogEntry::create(success ? LogLevel::Info : LogLevel::Error, LogCategory::Transaction,
                                  success ? LogAction::SendSuccess : LogAction::SendFailed, message)
                     .with_amount(amount)
                     .with_recipient(recipient);
    // No builder sets the id alone, so it is assigned directly; a nullopt here leaves the field
    // unset.
    entry.wallet_id = wallet_id;
    // Each optional is applied only when it holds a value, so absent ones stay unset in the JSON
    // instead of being written as empty strings.
    if (wallet_name) entry = std::move(entry).with_wallet_name(*wallet_name);
    if (signature) entry = std::move(entry).with_transaction(*signature);
    if (explorer_url) entry = std::move(entry).with_explorer_url(*explorer_url);
    if (error) entry = std::move(entry).with_error(*error);
    self().log_entry(std::move(entry));
  }
  // A send answered "may have landed": logged as the interface said it, with
  // its signature, neither a success nor a failure (the chain decides later).
  void log_transaction_unsure(std::optional<vorn_codec::Uuid> wallet_id, std::optional<std::string> wallet_name,
                              std::string_view amount, std::string_view recipient, std::string_view signature,
                              std::optional<std::string> explorer_url) {
    // Warn level with the SendPending action. The message text comes from vorn_core, and the
    // signature is always recorded because it is how the later outcome is matched.
    auto entry = LogEntry::create(LogLevel::Warn, LogCategory::Transaction, LogAction::SendPending,
                                  vorn_core::may_have_landed_text(signature))
                     .with_amount(amount)
                     .with_recipient(recipient)
                     .with_transaction(signature);
    entry.wallet_id = wallet_id;
    if (wallet_name) entry = std::move(entry).with_wallet_name(*wallet_name);
    if (explorer_url) entry = std::move(entry).with_explorer_url(*explorer_url);
    self().log_entry(std::move(entry));
  }
  // How a kept send ended once the chain told, in the daemon's words: it
  // landed, or it did not land.
  void log_transaction_end(bool landed, std::optional<vorn_codec::Uuid> wallet_id, std::string_view text,
                           std::string_view signature) {
    // `landed` chooses the pair: Info/SendSuccess or Error/SendFailed. The message is the daemon's
    // text unchanged.
    auto entry = LogEntry::create(landed ? LogLevel::Info : LogLevel::Error, LogCategory::Transaction,
                                  landed ? LogAction::SendSuccess : LogAction::SendFailed, text)
                     .with_transaction(signature);
    entry.wallet_id = wallet_id;
    self().log_entry(std::move(entry));
  }

 protected:
  // Protected so that LogFamily exists only as a base of a class that derives from it.
  LogFamily() = default;
  ~LogFamily() = default;

 private:
  // The downcast is valid only because `Self` derives from this class, as the CRTP contract
  // requires.
  Self& self() { return static_cast<Self&>(*this); }
  void info_line(LogAction action, std::string_view message) {
    self().log_entry(LogEntry::create(LogLevel::Info, LogCategory::System, action, message));
  }
};

}  // namespace vorn::tui
