// The short-lived key creation wizard: every step's keys, the token picker,
// the unlock of the wallets in scope and the creation request.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "tui/keys/keys_tab.hpp"
#include "tui/keys/slk_create_request.hpp"
#include "tui/text.hpp"
#include "tui/wallet_unlock.hpp"
#include "wallet/token_list.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyCombo;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;
using vorn_term::TextInput;


// The code point's length is taken from its lead byte (0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx
// is 3, 11110xxx is 4), and any other byte counts as a single unit. For "é" (C3 A9): len is 2, the
// mask 0xFF >> 3 keeps 0x03, then (0x03 << 6) | 0x29 gives U+00E9.
void insert_text(TextInput& input, std::string_view text) {
  // Decoded one code point at a time; the clipboard text is taken unfiltered.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    char32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len && i + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    input.insert(c);
    i += len;
  }
}

// The amount in base units is scaled through a double and printed with exactly `decimals` places:
// 1500000 with 6 decimals gives "1.500000".
std::string balance_text(std::uint64_t sum, std::uint8_t decimals) {
  if (decimals == 0) return std::to_string(sum);
  const double v = static_cast<double>(sum) / std::pow(10.0, decimals);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), v);
  return buf;
}

}  // namespace

// Resetting first ensures that no input from an earlier run of the wizard is shown again.
void KeysTab::open_wizard() {
  reset_wizard();
  view = SlkView::Create;
}

// Each wizard field goes back to its starting value: only balance and receive are switched on, and
// the duration text starts at 14400 seconds. The 3600 default applies only when the duration text
// does not read.
void KeysTab::reset_wizard() {
  auto& s = wizard;
  s.submitting = false;
  s.create_step = SlkCreateStep::Name;
  s.create_name.reset();
  s.create_preset = SlkPermissionPreset::None;
  s.create_all_wallets = false;
  s.create_wallet_ids.clear();
  s.create_all_contacts = false;
  s.create_contact_ids.clear();
  s.scope_cursor = 0;
  s.perm_balance = true;
  s.perm_receive = true;
  s.perm_transfer = false;
  s.perm_swap = false;
  s.perm_sign = false;
  s.permission_cursor = 0;
  s.token_scope_mode = TokenScopeMode::OnlyThese;
  s.token_scope_focus = TokenScopeFocus::List;
  s.token_scope_cursor = 0;
  s.create_token_budgets.clear();
  s.token_picker_items.clear();
  s.picker_cursor = 0;
  s.picker_pending_loads = 0;
  s.custom_token_active = false;
  s.custom_token_input.reset();
  s.budget_mint.clear();
  s.budget_symbol.clear();
  s.budget_is_native = false;
  s.budget_field = 0;
  s.budget_max_per_tx_input.reset();
  s.budget_total_input.reset();
  s.limits_field = 0;
  s.create_whitelist.reset();
  s.create_max_slippage.reset();
  s.create_duration = TextInput("14400");
  s.password_wallet_ids.clear();
  s.password_index = 0;
  s.create_password.reset();
  s.create_message.reset();
}

void KeysTab::on_wizard_key(const KeyEvent& key, const Uses& uses) {
  // Events that give no key combination are dropped before the step's message is cleared.
  if (!KeyCombo::from_event(key)) return;
  auto& s = *this;
  // A message is shown only until the next key.
  s.wizard.create_message.reset();
  // Escape goes back one step. At Name it closes the wizard and clears it. Inside the token step
  // it first backs out of the budget form, then the picker, and only then leaves for Permissions.
  if (key.code == KeyCode::Escape) {
    switch (s.wizard.create_step) {
      case SlkCreateStep::Name:
        s.view = SlkView::List;
        reset_wizard();
        return;
      case SlkCreateStep::Scope: s.wizard.create_step = SlkCreateStep::Name; return;
      case SlkCreateStep::Permissions: s.wizard.create_step = SlkCreateStep::Scope; return;
      case SlkCreateStep::TokenScope:
        switch (s.wizard.token_scope_focus) {
          case TokenScopeFocus::List: s.wizard.create_step = SlkCreateStep::Permissions; return;
          case TokenScopeFocus::Picker:
            s.wizard.token_scope_focus = TokenScopeFocus::List;
            s.wizard.custom_token_input.reset();
            s.wizard.custom_token_active = false;
            return;
          case TokenScopeFocus::Budget:
            s.wizard.token_scope_focus = TokenScopeFocus::Picker;
            s.wizard.budget_max_per_tx_input.reset();
            s.wizard.budget_total_input.reset();
            return;
        }
        return;
      case SlkCreateStep::Limits: s.wizard.create_step = SlkCreateStep::TokenScope; return;
      case SlkCreateStep::Duration: s.wizard.create_step = SlkCreateStep::Limits; return;
      case SlkCreateStep::Review: s.wizard.create_step = SlkCreateStep::Duration; return;
      // Leaving Password drops the list of wallets to ask about and any typed password; the next
      // Enter on Review builds the list again through start_creation.
      case SlkCreateStep::Password:
        s.wizard.create_step = SlkCreateStep::Review;
        s.wizard.password_wallet_ids.clear();
        s.wizard.create_password.reset();
        return;
    }
    return;
  }
  switch (s.wizard.create_step) {
    case SlkCreateStep::Name: on_name_step(key, uses); return;
    case SlkCreateStep::Scope: on_scope_step(key, uses); return;
    case SlkCreateStep::Permissions: on_permissions_step(key); return;
    case SlkCreateStep::TokenScope: on_token_scope_step(key, uses); return;
    case SlkCreateStep::Limits: on_limits_step(key, uses); return;
    case SlkCreateStep::Duration: on_duration_step(key, uses); return;
    case SlkCreateStep::Review:
      if (key.code == KeyCode::Enter) start_creation(uses);
      return;
    case SlkCreateStep::Password:
      // The pasted copy is wiped once its characters are in the input.
      if (uses.shell.keys().clipboard_paste.matches(key)) {
        if (auto text = uses.shell.paste()) {
          insert_text(s.wizard.create_password, *text);
          vorn_codec::wipe_bytes(text->data(), text->size());
        }
      } else if (key.code == KeyCode::Char) {
        // Typing and deleting act at the end of the password, wherever the cursor was left.
        s.wizard.create_password.move_end();
        s.wizard.create_password.insert(key.ch);
      } else if (key.code == KeyCode::Backspace) {
        s.wizard.create_password.move_end();
        s.wizard.create_password.delete_before();
      } else if (key.code == KeyCode::Enter) {
        submit_password(uses);
      }
      return;
  }
}

void KeysTab::on_name_step(const KeyEvent& key, const Uses& uses) {
  auto& s = wizard;
  if (uses.shell.keys().clipboard_paste.matches(key)) {
    if (auto text = uses.shell.paste()) insert_text(s.create_name, *text);
  } else if (key.code == KeyCode::Char) {
    s.create_name.insert(key.ch);
  } else if (key.code == KeyCode::Backspace) {
    s.create_name.delete_before();
  } else if (key.code == KeyCode::Tab) {
    // Tab cycles through the four presets in declaration order and wraps back to the first.
    s.create_preset = static_cast<SlkPermissionPreset>((static_cast<int>(s.create_preset) + 1) % 4);
  } else if (key.code == KeyCode::Enter) {
    // A name that is empty or only blanks keeps the wizard on this step.
    if (trim_blanks(s.create_name.value()).empty()) return;
    const auto set = [&s](bool transfer, bool sign, bool swap) {
      s.perm_balance = true;
      s.perm_receive = true;
      s.perm_transfer = transfer;
      s.perm_sign = sign;
      s.perm_swap = swap;
    };
    // A preset overwrites all five switches, balance and receive included; None leaves them as
    // they were, whether from the reset or from an earlier pass.
    switch (s.create_preset) {
      case SlkPermissionPreset::None: break;
      case SlkPermissionPreset::ReadOnly: set(false, false, false); break;
      case SlkPermissionPreset::Trader: set(false, false, true); break;
      case SlkPermissionPreset::Full: set(true, true, true); break;
    }
    s.create_step = SlkCreateStep::Scope;
  }
}

// The list rows are: 0 is all wallets, 1..n are the wallets, n+1 is no contact access, n+2 is all
// contacts, and the rows after that are single contacts. With 2 wallets and 3 contacts the cursor
// runs from 0 to 7.
void KeysTab::on_scope_step(const KeyEvent& key, const Uses& uses) {
  auto& s = wizard;
  const auto& wallets = uses.shell.wallets();
  const auto& contacts = uses.shell.contacts();
  const std::size_t n = wallets.size(), m = contacts.size();
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (s.scope_cursor > 0) --s.scope_cursor;
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (s.scope_cursor < n + m + 2) ++s.scope_cursor;
  } else if (is_char(key, U' ')) {
    const std::size_t row = s.scope_cursor;
    if (row == 0) {
      s.create_all_wallets = !s.create_all_wallets;
      // Choosing all wallets drops any single picks, and picking one wallet turns all wallets off,
      // so the two choices never hold together.
      if (s.create_all_wallets) s.create_wallet_ids.clear();
    } else if (row <= n) {
      s.create_all_wallets = false;
      const auto id = wallets[row - 1].id;
      // Space on a wallet toggles it, so its id is never listed twice.
      auto it = std::find(s.create_wallet_ids.begin(), s.create_wallet_ids.end(), id);
      if (it != s.create_wallet_ids.end()) {
        s.create_wallet_ids.erase(it);
      } else {
        s.create_wallet_ids.push_back(id);
      }
    } else if (row == n + 1) {
      s.create_all_contacts = false;
      s.create_contact_ids.clear();
    } else if (row == n + 2) {
      s.create_all_contacts = true;
      s.create_contact_ids.clear();
    } else {
      // A key carries all contacts or none; a choice of single contacts would
      // read as granted and be sent as nothing.
      s.create_message = "Single contacts cannot be granted: choose All contacts or No access";
    }
  } else if (key.code == KeyCode::Enter) {
    // All wallets is expanded into every wallet id known now, because start_creation and the token
    // picker work from these ids. With nothing chosen, Enter stays on this step.
    if (s.create_all_wallets) {
      s.create_wallet_ids.clear();
      for (const auto& w : wallets) s.create_wallet_ids.push_back(w.id);
      s.create_step = SlkCreateStep::Permissions;
    } else if (!s.create_wallet_ids.empty()) {
      s.create_step = SlkCreateStep::Permissions;
    }
  }
}

void KeysTab::on_permissions_step(const KeyEvent& key) {
  auto& s = wizard;
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (s.permission_cursor > 0) --s.permission_cursor;
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (s.permission_cursor < 4) ++s.permission_cursor;
  } else if (is_char(key, U' ')) {
    // The cursor rows 0 to 4 map to this order: balance, receive, transfer, swap, sign.
    bool* switches[] = {&s.perm_balance, &s.perm_receive, &s.perm_transfer, &s.perm_swap, &s.perm_sign};
    *switches[s.permission_cursor] = !*switches[s.permission_cursor];
  } else if (key.code == KeyCode::Enter) {
    // Without transfer or swap there are no tokens to scope, so the token and limits steps are
    // skipped.
    s.create_step = s.perm_transfer || s.perm_swap ? SlkCreateStep::TokenScope : SlkCreateStep::Duration;
  }
}

namespace {

// "Only these" with nothing chosen would grant every token.
bool needs_a_token(const KeyWizardState& s) {
  return (s.perm_transfer || s.perm_swap) && s.token_scope_mode == TokenScopeMode::OnlyThese &&
         s.create_token_budgets.empty();
}
constexpr std::string_view kNeedsAToken = "Only these needs at least one token: press [a] to add one";

}  // namespace

void KeysTab::on_token_scope_step(const KeyEvent& key, const Uses& uses) {
  auto& s = *this;
  switch (s.wizard.token_scope_focus) {
    case TokenScopeFocus::List: {
      // In the list, cursor 0 is the mode row and rows 1..t are the chosen tokens.
      const std::size_t t = s.wizard.create_token_budgets.size();
      if (key.code == KeyCode::Up) {
        if (s.wizard.token_scope_cursor > 0) --s.wizard.token_scope_cursor;
      } else if (key.code == KeyCode::Down || key.code == KeyCode::Tab) {
        if (s.wizard.token_scope_cursor < t) ++s.wizard.token_scope_cursor;
      } else if (is_char(key, U'a')) {
        // Under "All tokens" there is no list to add to.
        if (s.wizard.token_scope_mode != TokenScopeMode::AllTokens) open_token_picker(uses);
      } else if (key.code == KeyCode::Enter) {
        if (needs_a_token(s.wizard)) {
          s.wizard.create_message = std::string(kNeedsAToken);
        } else {
          s.wizard.create_step = SlkCreateStep::Limits;
        }
      } else if (s.wizard.token_scope_cursor == 0) {
        const int mode = static_cast<int>(s.wizard.token_scope_mode);
        if (is_char(key, U' ') || key.code == KeyCode::Right) {
          s.wizard.token_scope_mode = static_cast<TokenScopeMode>((mode + 1) % 3);
        } else if (key.code == KeyCode::Left) {
          // Adding 2 modulo 3 steps the mode back by one: from mode 0 it gives 2.
          s.wizard.token_scope_mode = static_cast<TokenScopeMode>((mode + 2) % 3);
        }
      } else if (is_char(key, U'd')) {
        // The cursor is at least 1 here, because row 0 went to the mode branch, so entry k-1 is
        // the one shown. After the last entry is deleted the cursor moves back one: with 3 entries
        // and the cursor at 3, it ends at 2.
        const std::size_t k = s.wizard.token_scope_cursor;
        auto& budgets = s.wizard.create_token_budgets;
        if (k <= t) budgets.erase(budgets.begin() + static_cast<std::ptrdiff_t>(k - 1));
        if (s.wizard.token_scope_cursor > s.wizard.create_token_budgets.size()) --s.wizard.token_scope_cursor;
      }
      return;
    }
    case TokenScopeFocus::Picker: {
      // The picker cursor can go one row past the items; that row opens the custom token entry.
      const std::size_t items = s.wizard.token_picker_items.size();
      const auto select = [&s](std::string mint, std::string symbol, bool native) {
        s.wizard.budget_mint = std::move(mint);
        s.wizard.budget_symbol = std::move(symbol);
        s.wizard.budget_is_native = native;
        s.wizard.token_scope_focus = TokenScopeFocus::Budget;
        s.wizard.budget_field = 0;
        s.wizard.budget_max_per_tx_input.reset();
        s.wizard.budget_total_input.reset();
      };
      if (!s.wizard.custom_token_active) {
        if (key.code == KeyCode::Up) {
          if (s.wizard.picker_cursor > 0) --s.wizard.picker_cursor;
        } else if (key.code == KeyCode::Down || key.code == KeyCode::Tab) {
          if (s.wizard.picker_cursor < items) ++s.wizard.picker_cursor;
        } else if (key.code == KeyCode::Enter) {
          if (s.wizard.picker_cursor < items) {
            // The item is copied before select moves its strings into the budget fields.
            const auto item = s.wizard.token_picker_items[s.wizard.picker_cursor];
            select(item.mint, item.symbol, item.is_native);
          } else {
            s.wizard.custom_token_active = true;
            s.wizard.custom_token_input.reset();
          }
        }
        return;
      }
      if (key.code == KeyCode::Char) {
        s.wizard.custom_token_input.insert(key.ch);
      } else if (key.code == KeyCode::Backspace) {
        s.wizard.custom_token_input.delete_before();
      } else if (key.code == KeyCode::Up) {
        s.wizard.custom_token_active = false;
        s.wizard.custom_token_input.reset();
      } else if (key.code == KeyCode::Enter) {
        // A custom entry is resolved in this order: "sol" in any letter case, then the first
        // search hit, then a text that is itself a mint address.
        const std::string text(trim_blanks(s.wizard.custom_token_input.value()));
        if (text.empty()) return;
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (lower == "sol") {
          select("native", "SOL", true);
        } else if (auto hits = vorn_wallet::swap::search_tokens(text, 1); !hits.empty()) {
          select(hits[0].mint, hits[0].symbol, false);
        } else if (vorn_wallet::swap::is_mint_address(text)) {
          select(text, text, false);
        } else {
          // A typo would otherwise be configured as a mint that matches nothing.
          s.wizard.create_message = "Not a known token or a mint address: " + text;
        }
      }
      return;
    }
    case TokenScopeFocus::Budget: {
      // Field 0 holds the per-transaction limit and field 1 the total budget.
      TextInput& input = s.wizard.budget_field == 0 ? s.wizard.budget_max_per_tx_input : s.wizard.budget_total_input;
      if (uses.shell.keys().clipboard_paste.matches(key)) {
        if (auto text = uses.shell.paste()) insert_text(input, *text);
      } else if (key.code == KeyCode::Char) {
        // Typing accepts only digits and a single dot.
        if (is_digit(key.ch) || (key.ch == U'.' && input.value().find('.') == std::string_view::npos))
          input.insert(key.ch);
      } else if (key.code == KeyCode::Backspace) {
        input.delete_before();
      } else if (key.code == KeyCode::Tab || key.code == KeyCode::Down) {
        s.wizard.budget_field = 1;
      } else if (key.code == KeyCode::Up) {
        s.wizard.budget_field = 0;
      } else if (key.code == KeyCode::Enter) {
        // Empty texts are kept as they are and later become no limit.
        TokenBudgetEntry e{s.wizard.budget_mint, std::string(trim_blanks(s.wizard.budget_max_per_tx_input.value())),
                           std::string(trim_blanks(s.wizard.budget_total_input.value())), s.wizard.budget_symbol,
                           s.wizard.budget_is_native};
        // An entry with the same mint is replaced, so each token appears once; adding SOL again
        // updates its limits.
        auto it = std::find_if(s.wizard.create_token_budgets.begin(), s.wizard.create_token_budgets.end(),
                               [&e](const TokenBudgetEntry& x) { return x.mint == e.mint; });
        if (it != s.wizard.create_token_budgets.end()) {
          *it = std::move(e);
        } else {
          s.wizard.create_token_budgets.push_back(std::move(e));
        }
        s.wizard.budget_max_per_tx_input.reset();
        s.wizard.budget_total_input.reset();
        s.wizard.token_scope_focus = TokenScopeFocus::List;
      }
      return;
    }
  }
}

// Token lists are requested only for wallets in scope that have none loaded yet, and their number
// is kept as the pending count. The picker is built at once from what is already loaded and is
// rebuilt by on_tokens_loaded as each list arrives.
void KeysTab::open_token_picker(const Uses& uses) {
  auto& s = wizard;
  std::vector<vorn_codec::Uuid> scope;
  if (s.create_all_wallets) {
    for (const auto& w : uses.shell.wallets()) scope.push_back(w.id);
  } else {
    scope = s.create_wallet_ids;
  }
  std::size_t loads = 0;
  for (const auto& id : scope) {
    if (!uses.shell.token_lists().contains(id)) {
      uses.shell.load_tokens(id);
      ++loads;
    }
  }
  s.picker_pending_loads = loads;
  build_token_picker_items(uses.shell);
  s.token_scope_focus = TokenScopeFocus::Picker;
  s.custom_token_input.reset();
}

// Balances are summed per mint across the wallets in scope, and each mint keeps the symbol, name
// and decimals from the wallet where it was first seen.
void KeysTab::build_token_picker_items(const TabShell& shell) {
  auto& s = wizard;
  const auto& token_lists = shell.token_lists();
  std::vector<vorn_codec::Uuid> scope;
  if (s.create_all_wallets) {
    for (const auto& w : shell.wallets()) scope.push_back(w.id);
  } else {
    scope = s.create_wallet_ids;
  }
  struct Sum {
    std::string symbol, name;
    std::uint8_t decimals = 0;
    std::uint64_t amount = 0;
  };
  std::vector<std::pair<std::string, Sum>> sums;  // in order of first sighting
  std::map<std::string, std::size_t> index;
  for (const auto& id : scope) {
    auto list = token_lists.find(id);
    if (list == token_lists.end()) continue;
    for (const auto& t : list->second) {
      auto [at, fresh] = index.try_emplace(t.mint, sums.size());
      if (fresh) {
        Sum sum;
        // A token without a symbol is shown by the first six characters of its mint.
        sum.symbol = t.symbol ? *t.symbol : t.mint.substr(0, 6);
        sum.name = t.name.value_or("");
        sum.decimals = t.decimals;
        sums.emplace_back(t.mint, std::move(sum));
      }
      auto& total = sums[at->second].second.amount;
      // The sum stops at the largest 64-bit value instead of wrapping around.
      total = t.amount > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + t.amount;
    }
  }
  std::vector<TokenPickerItem> items;
  for (auto& [mint, sum] : sums)
    items.push_back(TokenPickerItem{mint, sum.symbol, sum.name, balance_text(sum.amount, sum.decimals), false});
  // The sort is stable, so tokens with the same symbol keep the order in which they were first
  // seen.
  std::stable_sort(items.begin(), items.end(),
                   [](const TokenPickerItem& a, const TokenPickerItem& b) { return a.symbol < b.symbol; });
  // Native SOL heads the list with no balance shown, whichever wallets are in scope.
  items.insert(items.begin(), TokenPickerItem{"native", "SOL", "Solana (native)", "", true});
  s.token_picker_items = std::move(items);
  // Each rebuild puts the cursor back on the first row and closes the custom entry.
  s.picker_cursor = 0;
  s.custom_token_active = false;
}

void KeysTab::on_tokens_loaded(const Uses& uses) {
  auto& s = *this;
  // A list that arrives after the picker was closed, or while another step is shown, changes
  // nothing.
  if (s.view != SlkView::Create || s.wizard.create_step != SlkCreateStep::TokenScope ||
      s.wizard.token_scope_focus != TokenScopeFocus::Picker)
    return;
  // The count never drops below zero, even if more lists arrive than were requested.
  if (s.wizard.picker_pending_loads > 0) --s.wizard.picker_pending_loads;
  build_token_picker_items(uses.shell);
}

void KeysTab::on_limits_step(const KeyEvent& key, const Uses& uses) {
  auto& s = wizard;
  TextInput& input = s.limits_field == 0 ? s.create_whitelist : s.create_max_slippage;
  if (uses.shell.keys().clipboard_paste.matches(key)) {
    if (auto text = uses.shell.paste()) insert_text(input, *text);
  } else if (key.code == KeyCode::Char) {
    // The whitelist takes any character, since it holds addresses and commas; the slippage field
    // takes digits only.
    if (s.limits_field == 0 || is_digit(key.ch)) input.insert(key.ch);
  } else if (key.code == KeyCode::Backspace) {
    input.delete_before();
  } else if (key.code == KeyCode::Tab || key.code == KeyCode::Down) {
    s.limits_field = 1;
  } else if (key.code == KeyCode::Up) {
    s.limits_field = 0;
  } else if (key.code == KeyCode::Enter) {
    // A value the key would not carry as typed is refused here, at its field.
    if (auto problem = whitelist_problem(s.create_whitelist.value())) {
      s.limits_field = 0;
      s.create_message = std::move(*problem);
      return;
    }
    // Slippage is checked only when swap is allowed; otherwise any text typed there passes this
    // step.
    if (auto problem = s.perm_swap ? slippage_problem(s.create_max_slippage.value()) : std::nullopt) {
      s.limits_field = 1;
      s.create_message = std::move(*problem);
      return;
    }
    s.create_step = SlkCreateStep::Duration;
  }
}

void KeysTab::on_duration_step(const KeyEvent& key, const Uses& uses) {
  auto& s = wizard;
  if (uses.shell.keys().clipboard_paste.matches(key)) {
    if (auto text = uses.shell.paste()) insert_text(s.create_duration, *text);
  } else if (key.code == KeyCode::Char) {
    if (is_digit(key.ch)) s.create_duration.insert(key.ch);
  } else if (key.code == KeyCode::Backspace) {
    s.create_duration.delete_before();
  } else if (key.code == KeyCode::Enter) {
    // An empty field becomes one hour before the check, so Enter on it moves on.
    if (s.create_duration.value().empty()) s.create_duration = TextInput("3600");
    // A key born expired, or one the daemon refuses, is caught here.
    if (auto problem = duration_problem(s.create_duration.value())) {
      s.create_message = std::move(*problem);
      return;
    }
    s.create_step = SlkCreateStep::Review;
  }
}

// A chosen wallet that start_creation found protected in cleartext or by a key file, together with
// what unlock_from needs to unlock it.
struct KeysTab::AutoUnlock {
  vorn_codec::Uuid id;
  std::string name;
  vorn_wallet::ProtectionLevel level = vorn_wallet::ProtectionLevel::Cleartext;
  std::optional<std::string> key_file_path;
};

// After the automatic unlocks: the typed passwords, or the key itself when none is needed.
void KeysTab::ask_for_passwords(const Uses& uses) {
  auto& s = wizard;
  s.submitting = false;
  if (s.password_wallet_ids.empty()) {
    send_key(uses);
    return;
  }
  s.password_index = 0;
  s.create_password.reset();
  s.create_step = SlkCreateStep::Password;
}

// Unlocks the wallets from `index` on, one after the other; a wallet that
// does not unlock is left for the daemon to refuse when the key is used.
void KeysTab::unlock_from(AutoUnlocks unlocks, std::size_t index, FlowMark at, const Uses& uses) {
  // The FlowMark is checked again at each link of the chain. If the user pressed Escape or left
  // the wizard while a reply was pending, the chain stops and Enter works again.
  if (!at.still_in(*this)) {
    wizard.submitting = false;
    return;
  }
  // Once every automatic unlock has been tried, the typed passwords come next.
  if (index >= unlocks->size()) return ask_for_passwords(uses);
  const AutoUnlock& next = (*unlocks)[index];
  // The shared list is captured by each callback, so it stays alive across the asynchronous
  // replies.
  auto go_on = [unlocks, index, at](KeysTab& tab, const Uses& now) { tab.unlock_from(unlocks, index + 1, at, now); };
  switch (next.level) {
    case vorn_wallet::ProtectionLevel::Cleartext:
      // A cleartext wallet is unlocked with an empty secret, and the reply is not examined.
      uses.request(unlock_action(next.id, vorn_wallet::SecretString{}),
                   [go_on](KeysTab& tab, const Uses& now, DaemonReply) { go_on(tab, now); });
      return;
    case vorn_wallet::ProtectionLevel::KeyFile:
      // Without a path, or when the file cannot be read (936), the wallet is skipped and the chain
      // goes on.
      if (!next.key_file_path) return go_on(*this, uses);
      // A local path or an HTTPS address, read as the Wallets tab reads it.
      read_wallet_key_file<KeysTab>(
          uses, *next.key_file_path,
          [go_on, id = next.id, name = next.name](KeysTab& tab, const Uses& now,
                                                  std::expected<vorn_wallet::SecretString, std::string> contents) {
            if (!contents) return go_on(tab, now);
            now.request(unlock_action(id, *contents), [go_on, name](KeysTab& t, const Uses& then, DaemonReply r) {
              if (r) then.shell.log("Wallet '" + name + "' auto-unlocked via keyfile");
              go_on(t, then);
            });
          });
      return;
    // Password wallets are not unlocked here; start_creation has already listed them for the
    // Password step.
    case vorn_wallet::ProtectionLevel::Password: return go_on(*this, uses);
  }
}

void KeysTab::start_creation(const Uses& uses) {
  auto& s = wizard;
  // Both checks are repeated here, because going back with Escape can change the permissions or
  // token choices after the step that checked them.
  if (needs_a_token(s)) {
    s.create_message = std::string(kNeedsAToken);
    return;
  }
  if (auto problem = duration_problem(s.create_duration.value())) {
    s.create_message = std::move(*problem);
    return;
  }
  // A second Enter while the unlocks or the request are under way does nothing.
  if (s.submitting) return;
  s.submitting = true;
  std::vector<vorn_codec::Uuid> password_ids;
  auto unlocks = std::make_shared<std::vector<AutoUnlock>>();
  // The wallets are visited in the shell's order, and only the chosen ones are taken; a chosen id
  // that is no longer among the wallets is neither unlocked nor asked about.
  for (const auto& w : uses.shell.wallets()) {
    if (std::find(s.create_wallet_ids.begin(), s.create_wallet_ids.end(), w.id) == s.create_wallet_ids.end()) continue;
    switch (w.protection_level) {
      case vorn_wallet::ProtectionLevel::Cleartext:
      case vorn_wallet::ProtectionLevel::KeyFile:
        unlocks->push_back({w.id, w.name, w.protection_level, w.key_file_path});
        break;
      case vorn_wallet::ProtectionLevel::Password:
        password_ids.push_back(w.id);
        break;
    }
  }
  s.password_wallet_ids = std::move(password_ids);
  unlock_from(std::move(unlocks), 0, mark(), uses);
}

void KeysTab::submit_password(const Uses& uses) {
  auto& s = wizard;
  // The typed text is taken into a SecretString before the input is cleared at the end.
  const vorn_wallet::SecretString password(s.create_password.value());
  // An index past the list, or a wallet no longer known (982), leaves the step unchanged.
  if (s.password_index >= s.password_wallet_ids.size()) return;
  const auto* wallet = uses.shell.wallet(s.password_wallet_ids[s.password_index]);
  if (wallet == nullptr) return;
  const std::string name = wallet->name;
  uses.request(unlock_action(wallet->id, password),
               [name, at = mark(), index = s.password_index](KeysTab& tab, const Uses& now, DaemonReply reply) {
                 auto& st = tab.wizard;
                 if (!at.still_in(tab) || st.password_index != index) return;
                 if (auto unlocked = unlock_result(reply); !unlocked) {
                   // A refused password is said as such; any other failure with its cause.
                   std::string said;
                   switch (unlocked.error().kind) {
                     case UnlockFailure::Kind::WrongPassword: said = "Incorrect password for wallet '" + name + "'"; break;
                     case UnlockFailure::Kind::Other:
                       said = "Unlock failed for wallet '" + name + "': " + unlocked.error().text;
                       break;
                   }
                   now.shell.log_warn(said);
                   st.create_message = said;
                   return;
                 }
                 // Each accepted password moves on to the next wallet, and the last one sends the
                 // key.
                 ++st.password_index;
                 if (st.password_index >= st.password_wallet_ids.size()) tab.send_key(now);
               });
  // The typed text is cleared as soon as the request is sent, whether or not the wallet then
  // unlocks.
  s.create_password.reset();
}

void KeysTab::send_key(const Uses& uses) {
  auto& s = wizard;
  const auto permissions = wizard_permissions();
  const auto constraints = wizard_constraints();
  Action::SlkCreate c;
  c.name = std::string(s.create_name.value());
  // The chosen wallet ids are sent as strings; with all wallets they were already expanded at the
  // scope step.
  for (const auto& id : s.create_wallet_ids) c.wallet_ids.push_back(vorn_codec::to_string(id));
  c.all_wallets = s.create_all_wallets;
  c.duration_secs = read_duration_secs(s.create_duration.value());
  c.can_balance = permissions.can_balance;
  c.can_receive = permissions.can_receive;
  c.can_send = permissions.can_send;
  c.can_send_tokens = permissions.can_send_tokens;
  c.can_swap = permissions.can_swap;
  c.can_sign = permissions.can_sign;
  c.max_amount_per_tx = constraints.max_amount_per_tx;
  c.total_amount = constraints.total_amount;
  c.whitelist = constraints.whitelist;
  c.allowed_tokens = permissions.allowed_tokens;
  c.denied_tokens = permissions.denied_tokens;
  c.token_constraints = wizard_token_constraints();
  c.max_slippage_bps = constraints.max_slippage_bps;
  c.fallback_to_approval = false;
  // Contacts are granted all or none, so no contact ids are sent.
  c.all_addresses = s.create_all_contacts;
  const std::string name = c.name;
  s.submitting = true;
  uses.request(Action{std::move(c)}, [name](KeysTab& st, const Uses& now, DaemonReply reply) {
    st.wizard.submitting = false;
    // The reply may come after the user has left the wizard; in that case the wizard's view is
    // left as it is.
    const bool in_wizard = st.view == SlkView::Create;
    if (!reply) {
      now.shell.log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, LogAction::Error,
                                           "Failed to create SLK: " + reply.error().to_string()));
      // A failure returns to Review, even from Password, so the next Enter runs the unlocks and
      // the request again.
      if (in_wizard) st.wizard.create_step = SlkCreateStep::Review;
      return;
    }
    now.shell.log("Created SLK '" + name + "'");
    if (in_wizard) {
      st.reset_wizard();
      st.view = SlkView::List;
    }
    // The key list is reloaded after every successful creation, even when the wizard was already
    // closed.
    reload(now);
  });
}

}  // namespace vorn::tui
