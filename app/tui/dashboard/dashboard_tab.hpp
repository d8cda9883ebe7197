// The Dashboard: its rain (the drops and the generator that places them), its
// one key, its drawing and its hints. What it shows of the rest of the
// interface it is handed as facts on every frame; it sees nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "config/settings.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/link_change.hpp"
#include "tui/tab.hpp"
#include "tui/theme.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// One trail of the Dashboard's rain.
struct MatrixDrop {
  std::array<char32_t, 8> glyphs{};  // head first
  float x = 0;
  float y = 0;
  float speed = 0;             // cells per pass, 0.2 up to 0.6
  std::uint8_t direction = 0;  // 0 down, 1 up, 2 right, 3 left
  std::uint8_t length = 3;     // glyphs shown, 3 to 7
};

// What the Dashboard shows of the rest of the interface.
struct DashboardFacts {
  const std::vector<vorn_wallet::Wallet>& wallets;
  std::optional<double> sol_price_usd;
  std::size_t pending_requests = 0;
  std::size_t active_keys = 0;
  DaemonLinkState daemon_link = DaemonLinkState::Connected;
  std::string_view device_name;
  const vorn_config::Settings& settings;  // the balance shown or hidden, the animation on or off
  const Theme& theme;
  std::uint64_t tick = 0;  // the animation's pass count
  // Wallets whose figure the last refresh could not read from the chain: a
  // total that counts one is marked as not current.
  const std::set<vorn_codec::Uuid>* not_current = nullptr;
};

struct DashboardTab : OneViewTab {
  std::vector<MatrixDrop> drops;  // made on the first step, never resized
  std::uint64_t random = 0x9E3779B97F4A7C15ull;

  // One pass of the rain over `area` (the content area); an empty area leaves
  // the drops waiting for a usable size.
  void step(vorn_term::Rect area);

  using Uses = TabUses<DashboardTab>;
  // The balance switch: flips it in the configuration and logs it.
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);

  // What the status panel shows of the scene.
  static DashboardFacts facts(const TabScene& scene);
  // The status panel over the logo area (the still banner or the rain).
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) const {
    draw(frame, area, facts(scene));
  }
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const DashboardFacts& facts) const;
  // The logo area's rain with the letter and its captions.
  void draw_rain(vorn_term::Frame& frame, vorn_term::Rect area, const Theme& theme, std::uint64_t tick) const;
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;
};

}  // namespace vorn::tui
