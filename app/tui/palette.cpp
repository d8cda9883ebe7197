// The command palette: its command table, the subsequence filter, its keys and
// what each command does.
#include <array>

#include "config/text.hpp"
#include "tui/app.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

// Which of the shared lists must be non-empty for a command to be offered.
enum class Needs : std::uint8_t { Nothing, Wallets, Keys };

struct CommandRow {
  PaletteCommand command;
  Needs needs;
};

// Commands are offered in this order. The fourth field is a shortcut label shown beside the
// command; PaletteAction decides what the command does.
constexpr std::array<CommandRow, 23> kCommands = {{
    {{"Go to Dashboard", "View portfolio summary", "Navigation", std::nullopt, PaletteAction::OpenDashboard}, Needs::Nothing},
    {{"Go to Wallets", "Manage wallets", "Navigation", std::nullopt, PaletteAction::OpenWallets}, Needs::Nothing},
    {{"Go to Contacts", "Manage address book", "Navigation", std::nullopt, PaletteAction::OpenContacts}, Needs::Nothing},
    {{"Go to Keys (SLK)", "Manage SLKs", "Navigation", std::nullopt, PaletteAction::OpenKeys}, Needs::Nothing},
    {{"Go to DApps", "WalletConnect DApp connections", "Navigation", std::nullopt, PaletteAction::OpenDApps}, Needs::Nothing},
    {{"Go to Requests", "View pending requests", "Navigation", std::nullopt, PaletteAction::OpenRequests}, Needs::Nothing},
    {{"Go to Logs", "View activity logs", "Navigation", std::nullopt, PaletteAction::OpenLogs}, Needs::Nothing},
    {{"Go to Settings", "Configure application", "Navigation", std::nullopt, PaletteAction::OpenSettings}, Needs::Nothing},
    {{"Hide/Show Sidebar", "Toggle sidebar visibility", "View", "Ctrl+b", PaletteAction::ToggleSidebar}, Needs::Nothing},
    {{"Toggle Balance Visibility", "Show/hide wallet balances", "View", std::nullopt, PaletteAction::ToggleBalance}, Needs::Nothing},
    {{"Create Wallet", "Generate a new wallet", "Wallet", "n", PaletteAction::CreateWallet}, Needs::Nothing},
    {{"Import Wallet", "Import from seed or private key", "Wallet", "i", PaletteAction::ImportWallet}, Needs::Nothing},
    {{"Send Funds", "Transfer SOL or tokens", "Wallet", "t", PaletteAction::SendFunds}, Needs::Wallets},
    {{"Receive Funds", "Show receive address", "Wallet", "r", PaletteAction::ReceiveFunds}, Needs::Wallets},
    {{"Refresh Balance", "Fetch balance from RPC", "Wallet", "b", PaletteAction::RefreshBalance}, Needs::Wallets},
    {{"Export Seed/Key", "Display seed phrase and private key", "Wallet", "x", PaletteAction::ExportSeed}, Needs::Wallets},
    {{"Swap Tokens", "Swap tokens via Jupiter or Raydium", "Wallet", "s", PaletteAction::SwapTokens}, Needs::Wallets},
    {{"Rename Wallet", "Rename selected wallet", "Wallet", std::nullopt, PaletteAction::RenameWallet}, Needs::Wallets},
    {{"Delete Wallet", "Remove selected wallet", "Wallet", "d", PaletteAction::DeleteWallet}, Needs::Wallets},
    {{"Create SLK", "Create a new Short Lived Key", "SLK", "n", PaletteAction::CreateSlk}, Needs::Nothing},
    {{"Revoke SLK", "Revoke an active SLK", "SLK", "r", PaletteAction::RevokeSlk}, Needs::Keys},
    {{"Pair with DApp", "Connect to a DApp via WalletConnect", "DApps", "p", PaletteAction::PairDapp}, Needs::Nothing},
    {{"Quit VORN", "Exit the application", "System", "q", PaletteAction::Quit}, Needs::Nothing},
}};

// Lowercases the text, then splits it into code points. Text that fails to decode gives an empty
// string, which matches only an empty query.
std::u32string lower_chars(std::string_view text) {
  auto chars = vorn_config::code_points(vorn_config::to_lower(text));
  return chars ? std::u32string(chars->begin(), chars->end()) : std::u32string{};
}

// The query's characters appear in order in the text.
bool is_subsequence(const std::u32string& query, const std::u32string& text) {
  // A greedy scan is enough: matching each query character at its earliest spot never stops a
  // later character from matching. For example, "gw" matches "navigation go to wallets".
  std::size_t at = 0;
  for (char32_t c : text) {
    if (at < query.size() && query[at] == c) ++at;
  }
  return at == query.size();
}

}  // namespace

// Commands that need wallets or SLKs are left out while those lists are empty. The palette is then
// filtered again, which also resets the selection.
void App::refresh_palette_commands() {
  palette.commands.clear();
  for (const auto& row : kCommands) {
    if (row.needs == Needs::Wallets && shared.wallets.empty()) continue;
    if (row.needs == Needs::Keys && shared.slks.empty()) continue;
    palette.commands.push_back(row.command);
  }
  filter_palette_commands();
}

void App::filter_palette_commands() {
  // Reset on every refilter so that `selected` always indexes into the new `filtered` list.
  palette.selected = 0;
  if (palette.query.empty()) {
    palette.filtered = palette.commands;
    return;
  }
  const auto query = lower_chars(palette.query);
  palette.filtered.clear();
  for (const auto& c : palette.commands) {
    // The category is searched along with the name, so typing "slk" matches every command in the
    // SLK category.
    const std::string haystack = std::string(c.category) + " " + std::string(c.name);
    if (is_subsequence(query, lower_chars(haystack))) palette.filtered.push_back(c);
  }
}

void App::handle_palette_key(const KeyEvent& key) {
  const bool no_modifier = !key.ctrl && !key.alt && !key.shift && !key.super_key && !key.meta;
  // An unmodified digit from 1 to 9 runs that row at once. A digit with no such row falls through
  // and is typed into the query instead; for example, "3" with two rows shown.
  if (key.code == KeyCode::Char && no_modifier && key.ch >= U'1' && key.ch <= U'9') {
    const std::size_t row = key.ch - U'1';
    if (row < palette.filtered.size()) {
      palette.selected = row;
      execute_palette_command();
      return;
    }
  }
  if (!vorn_config::KeyCombo::from_event(key)) return;
  // Shift is allowed, so capital letters are typed into the query; Ctrl and Alt combinations are
  // not.
  if (key.code == KeyCode::Char && !key.ctrl && !key.alt) {
    vorn_config::append_utf8(palette.query, key.ch);
    filter_palette_commands();
  } else if (key.code == KeyCode::Enter) {
    execute_palette_command();
  } else if (key.code == KeyCode::Escape) {
    palette.open = false;
    palette.query.clear();
  } else if (key.code == KeyCode::Backspace) {
    if (!palette.query.empty()) {
      // Removes the last code point rather than the last byte, then encodes the rest again. If the
      // query fails to decode, it is cleared entirely.
      auto chars = vorn_config::code_points(palette.query).value_or(std::vector<char32_t>{});
      if (!chars.empty()) chars.pop_back();
      palette.query.clear();
      for (char32_t c : chars) vorn_config::append_utf8(palette.query, c);
    }
    filter_palette_commands();
  } else if (key.code == KeyCode::Up) {
    if (palette.selected > 0) --palette.selected;
  } else if (key.code == KeyCode::Down) {
    if (palette.selected + 1 < palette.filtered.size()) ++palette.selected;
  }
}

void App::execute_palette_command() {
  // `selected` can be past the end when the filter left nothing to choose.
  if (palette.selected >= palette.filtered.size()) return;
  const PaletteAction action = palette.filtered[palette.selected].action;
  // The palette is closed and the query cleared before any action runs, so a command that opens a
  // tab or a wizard does not leave the palette over it.
  palette.open = false;
  palette.query.clear();
  // Switches to the tab and runs that tab's `on_opened`; for Logs, this marks the alerts as seen.
  const auto open_tab = [this](Tab tab) {
    current_tab = tab;
    visit_tab(tab, [this]<class Row>(Row) {
      with_tab(Row::member, [](auto& opened, const auto& uses) { opened.on_opened(uses); });
    });
    content_focused = true;
    sync_sidebar_to_tab();
  };
  // The wallet commands do what their key on the wallet list does.
  const auto wallet_command = [this](WalletCommand command) {
    current_tab = Tab::Wallets;
    content_focused = true;
    with_tab(&App::wallets_tab,
             [command](WalletsTab& t, const WalletsTab::Uses& uses) { t.run_command(command, uses); });
  };
  switch (action) {
    case PaletteAction::OpenDashboard:
    case PaletteAction::OpenWallets:
    case PaletteAction::OpenContacts:
    case PaletteAction::OpenKeys:
    case PaletteAction::OpenDApps:
    case PaletteAction::OpenRequests:
    case PaletteAction::OpenLogs:
    case PaletteAction::OpenSettings:
      // `tab_opened_by` can return nothing, in which case nothing happens.
      if (const auto tab = tab_opened_by(action)) open_tab(*tab);
      return;
    case PaletteAction::ToggleSidebar:
      sidebar.collapsed = !sidebar.collapsed;
      // When the sidebar is hidden, focus moves to the content, since the sidebar can no longer
      // hold it.
      if (sidebar.collapsed && !content_focused) content_focused = true;
      return;
    case PaletteAction::ToggleBalance:
      config.settings.hide_balance = !config.settings.hide_balance;
      return;
    case PaletteAction::CreateWallet: wallet_command(WalletCommand::Create); return;
    case PaletteAction::ImportWallet: wallet_command(WalletCommand::Import); return;
    case PaletteAction::SendFunds: wallet_command(WalletCommand::Send); return;
    case PaletteAction::ReceiveFunds: wallet_command(WalletCommand::Receive); return;
    case PaletteAction::RefreshBalance: wallet_command(WalletCommand::RefreshBalance); return;
    case PaletteAction::ExportSeed: wallet_command(WalletCommand::ExportSeed); return;
    case PaletteAction::SwapTokens: wallet_command(WalletCommand::Swap); return;
    case PaletteAction::RenameWallet: wallet_command(WalletCommand::Rename); return;
    case PaletteAction::DeleteWallet: wallet_command(WalletCommand::Delete); return;
    case PaletteAction::CreateSlk:
      // These SLK and DApp commands switch tabs directly without calling `on_opened`, then open
      // the wizard, the list or the pairing screen.
      current_tab = Tab::Keys;
      keys_tab.open_wizard();
      content_focused = true;
      return;
    case PaletteAction::RevokeSlk:
      current_tab = Tab::Keys;
      keys_tab.show_list();
      content_focused = true;
      return;
    case PaletteAction::PairDapp:
      current_tab = Tab::DApps;
      content_focused = true;
      dapps_tab.open_pairing();
      return;
    // Only sets the flag; stopping the program is left to whatever reads `should_quit`.
    case PaletteAction::Quit: should_quit = true; return;
  }
}

}  // namespace vorn::tui
