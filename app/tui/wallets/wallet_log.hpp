// The Wallets tab's activity log entries: a wallet's event or failure, and a
// transaction's outcome.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/uuid.hpp"
#include "log_entry.hpp"
#include "tui/tab_shell.hpp"

namespace vorn::tui {

// An Info entry in the Wallet category, tagged with the wallet's id, name and address.
void log_wallet(TabShell& shell, LogAction action, const vorn_codec::Uuid& id, std::string_view name,
                std::string_view address, std::string_view message);
// An Error entry whose error text serves both as message and as error field.
void log_wallet_error(TabShell& shell, LogAction action, const vorn_codec::Uuid& id, std::string_view name,
                      std::string_view address, std::string_view error);
// A Transaction entry: success picks Info and SendSuccess, failure Error and SendFailed; absent
// optionals leave their fields unset.
void log_transaction(TabShell& shell, bool success, std::optional<vorn_codec::Uuid> wallet_id,
                     std::optional<std::string> wallet_name, std::string_view amount, std::string_view recipient,
                     std::optional<std::string> signature, std::optional<std::string> explorer_url,
                     std::optional<std::string> error);

}  // namespace vorn::tui
