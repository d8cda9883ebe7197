// The Keys tab's records: the key list with one key's details and usage, and
// the creation wizard's inputs, each in a record of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "term/text_input.hpp"

namespace vorn::tui {

// ConfirmDelete and ConfirmRevoke ask about the key whose details are shown.
enum class SlkView : std::uint8_t { List, Create, Details, ConfirmDelete, ConfirmRevoke };

enum class SlkCreateStep : std::uint8_t { Name, Scope, Permissions, TokenScope, Limits, Duration, Review, Password };

enum class SlkPermissionPreset : std::uint8_t { None, ReadOnly, Trader, Full };

enum class TokenScopeMode : std::uint8_t { AllTokens, OnlyThese, AllExcept };

enum class TokenScopeFocus : std::uint8_t { List, Picker, Budget };

// One row of the token picker.
struct TokenPickerItem {
  std::string mint;  // "native" for SOL
  std::string symbol;
  std::string name;
  std::string balance;  // summed over the wallets in scope; empty for SOL
  bool is_native = false;
  friend bool operator==(const TokenPickerItem&, const TokenPickerItem&) = default;
};

// One configured token with its limits as typed (trimmed; empty is unlimited).
struct TokenBudgetEntry {
  std::string mint;  // "native" for SOL
  std::string max_per_tx;
  std::string total_budget;
  std::string symbol;
  bool is_native = false;
  friend bool operator==(const TokenBudgetEntry&, const TokenBudgetEntry&) = default;
};

// Where the key list (the shared one) stands, and the Details and delete views over one key.
struct KeyListState {
  std::size_t selected = 0;
  std::optional<vorn_codec::Uuid> details_slk_id;
  bool show_token = false;
  std::vector<vorn_core::SlkUsage> usage_history;  // newest first
  std::size_t usage_selected = 0;
};

// The creation wizard: one step at a time, from the name to the passwords.
struct KeyWizardState {
  SlkCreateStep create_step = SlkCreateStep::Name;
  vorn_term::TextInput create_name;
  SlkPermissionPreset create_preset = SlkPermissionPreset::None;
  bool create_all_wallets = false;
  std::vector<vorn_codec::Uuid> create_wallet_ids;
  bool create_all_contacts = false;
  std::vector<std::int64_t> create_contact_ids;
  std::size_t scope_cursor = 0;
  bool perm_balance = true;
  bool perm_receive = true;
  bool perm_transfer = false;
  bool perm_swap = false;
  bool perm_sign = false;
  std::size_t permission_cursor = 0;
  TokenScopeMode token_scope_mode = TokenScopeMode::OnlyThese;
  TokenScopeFocus token_scope_focus = TokenScopeFocus::List;
  std::size_t token_scope_cursor = 0;
  std::vector<TokenBudgetEntry> create_token_budgets;
  std::vector<TokenPickerItem> token_picker_items;
  std::size_t picker_cursor = 0;
  std::size_t picker_pending_loads = 0;
  bool custom_token_active = false;
  vorn_term::TextInput custom_token_input;
  std::string budget_mint;
  std::string budget_symbol;
  bool budget_is_native = false;
  std::size_t budget_field = 0;
  vorn_term::TextInput budget_max_per_tx_input;
  vorn_term::TextInput budget_total_input;
  std::size_t limits_field = 0;
  vorn_term::TextInput create_whitelist;
  vorn_term::TextInput create_max_slippage;
  vorn_term::TextInput create_duration{"14400"};
  std::vector<vorn_codec::Uuid> password_wallet_ids;
  std::size_t password_index = 0;
  bool submitting = false;  // the key is on its way to the daemon; another Enter on the review waits
  vorn_term::TextInput create_password;  // wiping storage
  // Why the current step did not move on; shown in the popup, cleared by the next key.
  std::optional<std::string> create_message;
};

}  // namespace vorn::tui
