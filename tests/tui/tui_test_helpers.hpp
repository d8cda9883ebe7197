// Small helpers every terminal-interface test uses: key events, JSON and id
// fixtures. A fixture that does not parse stops the test, so a typo never
// reaches the code under test as an empty value.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "../support/fixture_stop.hpp"
#include "codec/uuid.hpp"
#include "config/key_combo.hpp"
#include "json/parse.hpp"
#include "golden.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"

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

// The whole interface drawn at `width` x `height` as the UI loop draws it,
// the sidebar folded away so the tab has every column.
inline vorn_term::Buffer drawn(vorn::tui::App& app, std::uint16_t width, std::uint16_t height) {
  app.sidebar.collapsed = true;
  vorn_term::Buffer buffer(vorn_term::Rect{0, 0, width, height});
  vorn_term::Frame frame(buffer);
  vorn::tui::ui::draw(frame, app);
  return buffer;
}

// The whole interface's text, one frame at `width` x `height` as the UI loop
// draws it between keys.
inline std::string screen_text(vorn::tui::App& app, std::uint16_t width = 120, std::uint16_t height = 40) {
  vorn_term::Buffer buffer(vorn_term::Rect{0, 0, width, height});
  vorn_term::Frame frame(buffer);
  vorn::tui::ui::draw(frame, app);
  return buffer_text(buffer);
}

// What a human does before answering a Wallets-tab question: reads it. A
// frame draws the interface, then the reading time passes on the tab's clock
// (which from then on stands still between these steps).
inline void read_wallet_screen(vorn::tui::App& app) {
  static vorn::tui::Instant now;
  now = app.wallets_tab.clock();
  app.wallets_tab.clock = [] { return now; };
  vorn_term::Buffer buffer(vorn_term::Rect{0, 0, 120, 40});
  vorn_term::Frame frame(buffer);
  vorn::tui::ui::draw(frame, app);
  now += std::chrono::milliseconds(1500);
}

// What the human reads in the Wallets tab's open dialog on `buffer`.
inline std::string wallet_dialog_words(const vorn::tui::App& app, const vorn_term::Buffer& buffer) {
  auto dialog = vorn::tui::ui::dialog_frame(wallet_screen(app), buffer.area());
  if (!dialog) stop_test("no dialog open");
  return words_in(buffer, vorn::tui::ui::centered_popup(buffer.area(), dialog->percent, dialog->height));
}

}  // namespace vorn_test
