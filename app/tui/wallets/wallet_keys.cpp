// The Wallets tab's single key entry: passes the key to the open view's handler.
#include <string>

#include "tui/app.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {
namespace {


std::string key_debug_text(const KeyEvent& key) {
  std::string text;
  if (key.ctrl) text += "Ctrl+";
  if (key.alt) text += "Alt+";
  if (key.shift) text += "Shift+";
  if (key.code == vorn_config::KeyCode::Char) {
    text += "Char(" + std::to_string(static_cast<std::uint32_t>(key.ch)) + ")";
  } else {
    text += "Code(" + std::to_string(static_cast<int>(key.code)) + ")";
  }
  return text;
}

}  // namespace

bool is_secret_view(WalletView view) { return wallet_view_facts(view).secret; }

void App::handle_wallet_key(const KeyEvent& key) {
  const WalletView view = wallet_state.view;
  if (vorn_telemetry::enabled(kWalletLogTarget, vorn_telemetry::Level::Debug)) {
    const std::string shown = is_secret_view(view) ? std::string("(hidden)") : key_debug_text(key);
    vorn_telemetry::debug(kWalletLogTarget, "handle_wallet_key: view=" + std::string(debug_name(view)) + ", key=" + shown);
  }
  wallet_view_facts(view).handle_key(*this, key);
}

}  // namespace vorn::tui
