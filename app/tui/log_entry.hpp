// One record of the activity log (vorn.log, JSON Lines) and its renderings.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "config/settings.hpp"
#include "json/error.hpp"
#include "json/value.hpp"

namespace vorn {

using vorn_config::LogLevel;

// Five categories; kLogCategoryNames below lists their JSON names in the same order, so a new
// category needs its name at the same position and a larger array size.
enum class LogCategory : std::uint8_t { Wallet, Slk, Request, Transaction, System };

// Thirty-nine actions; kLogActionNames lists their JSON names in this same order, so adding,
// removing or reordering an action means changing that array at the same position and its size.
enum class LogAction : std::uint8_t {
  Create, Import, Delete, ShowSeed, Transfer, BalanceRefresh, SettingsUpdate, Unlock, WalletList, WalletSelect,
  Lock, SlkRequest, SlkCreate, SlkApprove, SlkDeny, SlkRevoke, SlkDelete, SlkUsage, SlkValidation, SlkInfo,
  Receive, Approve, Deny, DeleteRequest, Store, Pending, Cancel, SendSuccess, SendFailed, SendPending,
  Startup, ConfigChange, PriceFetch, Clipboard, Error, Load, Warning, Debug, Info,
};

// Array sizes are fixed (5 and 39) to match the enumerator counts above; keep each name at its
// enumerator's position.
inline constexpr std::array<std::string_view, 5> kLogCategoryNames = {"wallet", "slk", "request", "transaction",
                                                                      "system"};
inline constexpr std::array<std::string_view, 39> kLogActionNames = {
    "create",        "import",      "delete",       "show_seed",       "transfer",     "balance_refresh",
    "settings_update", "unlock",    "wallet_list",  "wallet_select",   "lock",         "slk_request",
    "slk_create",    "slk_approve", "slk_deny",     "slk_revoke",      "slk_delete",   "slk_usage",
    "slk_validation", "slk_info",   "receive",      "approve",         "deny",         "delete_request",
    "store",         "pending",     "cancel",       "send_success",    "send_failed",  "send_pending",
    "startup",       "config_change", "price_fetch", "clipboard",      "error",        "load",
    "warning",       "debug",       "info"};

// JSON text and display text (the same).
std::string_view to_text(LogCategory c);
// Returns the same text that appears in the JSON as appears on screen.
std::string_view to_text(LogAction a);
// "D", "I", "W", "E", " ".
std::string_view level_tag(LogLevel level);

// One record of the activity log. A default entry is a System Info entry with an Info action and
// every optional field unset. The builders below fill the optional fields; `create` fills the
// rest.
struct LogEntry {
  vorn_codec::UtcTime timestamp{};
  LogLevel level = LogLevel::Info;
  LogCategory category = LogCategory::System;
  LogAction action = LogAction::Info;
  std::string message;
  // The wallet and SLK ids are typed Uuids, while the request id and signature are kept as plain
  // strings.
  std::optional<vorn_codec::Uuid> wallet_id;
  std::optional<std::string> wallet_name;
  std::optional<std::string> wallet_address;
  std::optional<vorn_codec::Uuid> slk_id;
  std::optional<std::string> slk_name;
  std::optional<std::string> request_id;
  std::optional<std::string> tx_signature;
  std::optional<std::string> explorer_url;
  std::optional<std::string> amount;
  std::optional<std::string> recipient;
  std::optional<std::string> error;
  // Free-form JSON; no builder in this header sets it.
  std::optional<vorn_json::Value> metadata;

  // Stamped with the current UTC time, no optional field set.
  static LogEntry create(LogLevel level, LogCategory category, LogAction action, std::string_view message);

  // Builders: each returns the entry with its fields replaced.
  LogEntry with_wallet(const vorn_codec::Uuid& id, std::string_view name) &&;
  // Sets the id, name and address together; `with_wallet` sets only the id and name.
  LogEntry with_wallet_full(const vorn_codec::Uuid& id, std::string_view name, std::string_view address) &&;
  // Sets the name alone, for callers that hold the name but no id; LogFamily sets `wallet_id`
  // directly in those cases.
  LogEntry with_wallet_name(std::string_view name) &&;
  LogEntry with_slk(const vorn_codec::Uuid& id, std::string_view name) &&;
  LogEntry with_request(std::string_view request_id) &&;
  LogEntry with_transaction(std::string_view signature) &&;
  LogEntry with_explorer_url(std::string_view url) &&;
  LogEntry with_amount(std::string_view amount) &&;
  LogEntry with_recipient(std::string_view recipient) &&;
  // LogFamily's error writers pass the same text here and as the message, so a failure shows its
  // text in both fields.
  LogEntry with_error(std::string_view error) &&;

  // The log is JSON Lines, so each entry's compact form is exactly one line of the file and the
  // writer adds the line feed.
  std::string to_json_compact() const;  // the file's line, without its line feed
  std::string to_json_pretty() const;
  std::string to_human_readable() const;
  // The Logs list builds one of these for each visible row.
  std::string abbreviated() const;  // "[I] 14:03:27 message"

  // One JSON text (whitespace around it allowed) into an entry.
  static std::expected<LogEntry, vorn_json::Error> deserialize(std::string_view text);

  // The defaulted comparison covers every field, including `timestamp`, so two entries made at
  // different moments never compare equal.
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

}  // namespace vorn
