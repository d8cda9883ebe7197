// Small helpers every terminal-interface test uses: key events, JSON and id
// fixtures. A fixture that does not parse stops the test, so a typo never
// reaches the code under test as an empty value.
#pragma once

#include <string>
#include <string_view>

#include "../support/fixture_stop.hpp"
#include "codec/uuid.hpp"
#include "config/key_combo.hpp"
#include "json/parse.hpp"
#include "tui/app.hpp"

namespace vorn_test {

inline vorn_config::KeyEvent ch(char32_t c) { return vorn_config::KeyEvent::character(c); }
inline vorn_config::KeyEvent ctrl(char32_t c) { return vorn_config::KeyEvent::character(c, true); }
inline vorn_config::KeyEvent code(vorn_config::KeyCode c) { return vorn_config::KeyEvent::code_only(c); }

inline vorn_json::Value json(std::string_view text) {
  auto v = vorn_json::parse(text);
  if (!v) stop_test("bad JSON fixture: " + std::string(text));
  return *std::move(v);
}

inline vorn_codec::Uuid uuid(std::string_view text) {
  auto u = vorn_codec::parse_uuid(text);
  if (!u) stop_test("bad uuid fixture: " + std::string(text));
  return *u;
}

// What the App's Wallets tab is handed, for calling its functions directly:
// `f(app.wallets_tab, WalletsUses(app), ...)`.
struct WalletsUses {
  vorn::tui::AppShell shell;
  vorn::tui::WalletUses uses;
  explicit WalletsUses(vorn::tui::App& app) : shell(app), uses(app.uses_of(&vorn::tui::App::wallets_tab, shell)) {}
  WalletsUses(const WalletsUses&) = delete;
  WalletsUses& operator=(const WalletsUses&) = delete;
  operator const vorn::tui::WalletUses&() const { return uses; }
};

// What the Wallets tab's drawing reads of the App.
inline vorn::tui::WalletScreen wallet_screen(const vorn::tui::App& app) {
  return app.wallets_tab.screen(app.scene());
}

}  // namespace vorn_test
