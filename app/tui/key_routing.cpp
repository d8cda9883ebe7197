// Who gets a key press: the help overlay, the global shortcuts, the palette,
// the tab with the focus, or the sidebar; and the input mode that keeps the
// shortcuts away from text fields.
#include "tui/app.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyCombo;
using vorn_config::KeyEvent;

// Enter, Escape, '?' and 'q' close the help overlay. Modifiers are not checked.
bool is_help_close_key(const KeyEvent& key) {
  if (key.code == KeyCode::Enter || key.code == KeyCode::Escape) return true;
  return key.code == KeyCode::Char && (key.ch == U'?' || key.ch == U'q');
}

}  // namespace

// An open palette wins over every tab. Dashboard, Requests and Logs never report typing, and the
// other tabs report their own mode or whether they are typing.
InputMode App::current_input_mode() const {
  if (palette.open) return InputMode::Palette;
  switch (current_tab) {
    case Tab::Dashboard:
    case Tab::Requests:
    case Tab::Logs:
      return InputMode::Normal;
    case Tab::Wallets:
      return wallets_tab.input_mode();
    case Tab::Contacts:
      return contacts_tab.typing() ? InputMode::TextEntry : InputMode::Normal;
    case Tab::Keys:
      return keys_tab.input_mode();
    case Tab::DApps:
      return dapps_tab.typing() ? InputMode::TextEntry : InputMode::Normal;
    case Tab::Settings:
      return settings_tab.typing() ? InputMode::TextEntry : InputMode::Normal;
  }
  return InputMode::Normal;
}

// Decides whether Escape on the content hands focus back to the sidebar. Dashboard and Logs always
// count as root. A tab that is typing does not.
bool App::is_root_view() const {
  switch (current_tab) {
    case Tab::Dashboard:
    case Tab::Logs:
      return true;
    case Tab::Wallets: return wallets_tab.at_root();
    case Tab::Contacts: return !contacts_tab.typing();
    case Tab::Keys: return keys_tab.at_root();
    case Tab::DApps: return dapps_tab.at_root();
    case Tab::Requests: return requests_tab.at_root();
    case Tab::Settings: return !settings_tab.typing();
  }
  return true;
}

// The checks run in a fixed order, and each one that handles the key returns. First help swallows
// every key, then come the sidebar collapse and toggle, the palette toggle, keys for an open
// palette, quit, help, sidebar keys when the content has no focus, and Escape at a root view. Only
// then does the current tab get the key.
void App::handle_key_event(const KeyEvent& key) {
  // A password typed into the key wizard does not outlive a move to another tab.
  struct WipeWizardPasswordOnLeave {
    App& app;
    ~WipeWizardPasswordOnLeave() {
      if (app.current_tab != Tab::Keys) app.keys_tab.on_left();
    }
  } wipe_on_leave{*this};
  const auto& keys = config.keybindings;
  if (show_help) {
    if (is_help_close_key(key)) show_help = false;
    return;
  }
  if (!blocks_global_shortcuts() && keys.collapse_sidebar.matches(key)) {
    sidebar.collapsed = !sidebar.collapsed;
    // Collapsing moves focus to the content, so focus never stays on a hidden sidebar.
    if (sidebar.collapsed && !content_focused) content_focused = true;
    return;
  }
  if (!blocks_global_shortcuts() && keys.toggle_sidebar.matches(key)) {
    // The toggle first reopens a collapsed sidebar, then flips focus between it and the content.
    if (sidebar.collapsed) sidebar.collapsed = false;
    content_focused = !content_focused;
    return;
  }
  // Only a space with no modifier counts. Because the mode must also be Normal, a space typed into
  // a text field or choice never opens the palette.
  const bool bare_space = key.code == KeyCode::Char && key.ch == U' ' && !key.ctrl && !key.alt && !key.shift &&
                          !key.super_key && !key.meta;
  if (!blocks_global_shortcuts() &&
      (keys.toggle_palette.matches(key) || (bare_space && current_input_mode() == InputMode::Normal))) {
    palette.open = !palette.open;
    // Opening starts from an empty query, the first entry and a fresh command list. Closing leaves
    // them as they were.
    if (palette.open) {
      palette.query.clear();
      palette.selected = 0;
      refresh_palette_commands();
    }
    return;
  }
  // While the palette is open, every key besides the toggles goes to it, so quit and help do not
  // act.
  if (palette.open) {
    handle_palette_key(key);
    return;
  }
  if (!blocks_global_shortcuts() && keys.quit.matches(key)) {
    should_quit = true;
    return;
  }
  if (!blocks_global_shortcuts() && keys.show_help.matches(key)) {
    show_help = true;
    return;
  }
  if (!content_focused) {
    handle_sidebar_key(key);
    return;
  }
  // Escape in a deeper view reaches the tab instead, which uses it to step back.
  if (!blocks_global_shortcuts() && is_root_view() && key.code == KeyCode::Escape) {
    content_focused = false;
    sync_sidebar_to_tab();
    return;
  }
  // Dashboard and Logs get their dependencies built here. The other tabs go through with_tab with
  // their own Uses.
  switch (current_tab) {
    case Tab::Dashboard:
      dashboard_tab.on_key(key, {keys, config.settings, [this](std::string message) { log_debug(std::move(message)); }});
      return;
    case Tab::Contacts:
      with_tab(&App::contacts_tab, [&key](ContactsTab& tab, const ContactsTab::Uses& uses) { tab.on_key(key, uses); });
      return;
    case Tab::Requests:
      with_tab(&App::requests_tab, [&key](RequestsTab& tab, const RequestsTab::Uses& uses) { tab.on_key(key, uses); });
      return;
    case Tab::Logs:
      logs_tab.on_key(key, {activity_log.entries, config.keybindings, [this](std::string_view text) { copy_to_clipboard(text); }});
      return;
    case Tab::Settings:
      with_tab(&App::settings_tab, [&key](SettingsTab& tab, const SettingsTab::Uses& uses) { tab.on_key(key, uses); });
      return;
    case Tab::DApps:
      with_tab(&App::dapps_tab, [&key](DappsTab& tab, const DappsTab::Uses& uses) { tab.on_key(key, uses); });
      return;
    case Tab::Keys:
      with_tab(&App::keys_tab, [&key](KeysTab& tab, const KeysTab::Uses& uses) { tab.on_key(key, uses); });
      return;
    case Tab::Wallets:
      with_tab(&App::wallets_tab, [&key](WalletsTab& tab, const WalletsTab::Uses& uses) { tab.on_key(key, uses); });
      return;
      return;
  }
}

}  // namespace vorn::tui
