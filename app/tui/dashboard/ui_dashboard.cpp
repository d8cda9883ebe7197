// The Dashboard: the status panel (portfolio per network, mainnet total,
// requests, keys, connection, device) over the logo area, which shows the
// still banner or the animation.

#include <map>
#include <set>

#include "config/text.hpp"
#include "core/slk_status.hpp"
#include "core/version.hpp"
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "tui/dashboard/banner.hpp"
#include "tui/dashboard/dashboard_tab.hpp"
#include "tui/version_info.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui {

// Built anew on each call, and the still logo calls it on every frame it draws.
std::string version_line() { return "v" + std::string(vorn_core::kVersion) + " (" + build_identifier() + ")"; }

namespace ui {

namespace {

using NetworkKey = std::pair<vorn_wallet::Network, std::string>;


// Matches the four known cluster names in any case and shortens them. Any other name comes back
// with its own casing: "MainNet" gives Main, but "Local" stays "Local".
std::string cluster_label(const std::string& cluster) {
  const std::string l = vorn_config::to_lower(cluster);
  if (l == "devnet") return "Dev";
  if (l == "testnet") return "Test";
  if (l == "mainnet") return "Main";
  if (l == "custom") return "Custom";
  return cluster;
}

// Sums balances per network and cluster. A wallet without a custom cluster counts under "devnet"
// and is labelled Dev. The map orders the lines by network, then by cluster name.
std::map<NetworkKey, std::uint64_t> network_totals(const std::vector<vorn_wallet::Wallet>& wallets) {
  std::map<NetworkKey, std::uint64_t> totals;
  for (const auto& w : wallets) totals[{w.network, w.custom_cluster.value_or("devnet")}] += w.balance;
  return totals;
}

// Builds the left half. It gives a header, then either one line for no wallets or hidden balances,
// or one line per network total followed by the mainnet total. status_line_count must give the
// same number of lines.
std::vector<Line> portfolio_lines(const DashboardFacts& facts) {
  const auto& t = facts.theme;
  const auto& wallets = facts.wallets;
  std::vector<Line> lines;
  if (wallets.empty()) {
    lines.emplace_back(Span("Portfolio: No wallets", Style().foreground(t.yellow)));
    return lines;
  }
  lines.emplace_back(Span("Portfolio (" + std::to_string(wallets.size()) + " wallets)", Style().foreground(t.yellow)));
  if (facts.settings.hide_balance) {
    lines.emplace_back(Span("  Balance hidden", Style().foreground(t.overlay0)));
    return lines;
  }
  // A total counting a figure not read from the chain is not current either.
  const auto stale = [&facts](const vorn_wallet::Wallet& w) {
    // When the refresh supplies no set, no wallet is marked.
    return facts.not_current != nullptr && facts.not_current->contains(w.id);
  };
  // Uses the same key as network_totals, so a network line is marked when any one of its wallets
  // is not current.
  std::set<NetworkKey> stale_networks;
  for (const auto& w : wallets) {
    if (stale(w)) stale_networks.insert({w.network, w.custom_cluster.value_or("devnet")});
  }
  for (const auto& [key, value] : network_totals(wallets)) {
    // Balances are in units of 1e-9 SOL, so 1500000000 prints as 1.5000 SOL.
    lines.emplace_back(Span("  " + std::string(vorn_wallet::network_ticker(key.first)) + "/" +
                                cluster_label(key.second) + ": " +
                                fixed_decimals(static_cast<double>(value) / 1e9, 4) + " SOL" +
                                (stale_networks.contains(key) ? " (not current)" : ""),
                            Style().foreground(t.text)));
  }
  std::uint64_t mainnet = 0;
  bool mainnet_stale = false;
  // Only Solana wallets whose cluster name contains mainnet, in any case, are counted. A wallet
  // with no custom cluster never counts here.
  for (const auto& w : wallets) {
    if (w.network == vorn_wallet::Network::Solana && w.custom_cluster &&
        vorn_config::to_lower(*w.custom_cluster).find("mainnet") != std::string::npos) {
      mainnet += w.balance;
      mainnet_stale = mainnet_stale || stale(w);
    }
  }
  std::string total = "  Total: 0 SOL";
  // A zero sum prints 0 SOL with no price and no not-current mark, even when a counted wallet is
  // stale.
  if (mainnet != 0) {
    const double sol = static_cast<double>(mainnet) / 1e9;
    total = "  Total: " + fixed_decimals(sol, 4) + " SOL";
    // Example: 2.5 SOL at a price of 140 adds (~$350.00).
    if (facts.sol_price_usd) total += " (~$" + fixed_decimals(sol * *facts.sol_price_usd, 2) + ")";
    if (mainnet_stale) total += " (not current)";
  }
  lines.emplace_back(Span(total, Style().foreground(t.green).add(kBold)));
  return lines;
}

// Builds the right half, always four lines: requests, keys, socket and device.
std::vector<Line> status_lines(const DashboardFacts& facts) {
  const auto& t = facts.theme;
  const Style label = Style().foreground(t.subtext0);
  std::vector<Line> lines;
  const std::size_t pending = facts.pending_requests;
  // Pending requests turn bold yellow as soon as there is one.
  lines.emplace_back(std::vector<Span>{
      Span("Requests: ", label),
      Span(std::to_string(pending) + " pending", pending > 0 ? Style().foreground(t.yellow).add(kBold) : Style().foreground(t.text))});
  const std::size_t active = facts.active_keys;
  lines.emplace_back(std::vector<Span>{
      Span("Keys: ", label), Span(std::to_string(active) + " active", Style().foreground(active > 0 ? t.green : t.text))});
  const auto socket = [&]() -> Span {
    switch (facts.daemon_link) {
      case DaemonLinkState::Connected: return Span("connected", Style().foreground(t.green));
      case DaemonLinkState::Lost: return Span("disconnected", Style().foreground(t.red));
      case DaemonLinkState::Reconnecting: return Span("disconnected, reconnecting...", Style().foreground(t.red));
      case DaemonLinkState::OtherDatabase: return Span("serves another database, not used", Style().foreground(t.red));
    }
    // Reached only by a value outside the four listed states, and shows an empty span.
    return Span("");
  }();
  lines.emplace_back(std::vector<Span>{Span("Socket: ", label), socket});
  lines.emplace_back(std::vector<Span>{Span("Device: ", label), Span(std::string(facts.device_name), Style().foreground(t.sapphire))});
  return lines;
}

// Counts the lines portfolio_lines returns without building them. It gives 1 with no wallets and 2
// when balances are hidden. Otherwise it gives the header, one line per network and the total
// line.
std::size_t status_line_count(const DashboardFacts& facts) {
  const auto& wallets = facts.wallets;
  if (wallets.empty()) return 1;
  if (facts.settings.hide_balance) return 2;
  return network_totals(wallets).size() + 2;
}

// Pads the lines with blank ones until there is one for each row of the area, then draws them in
// the body style.
void draw_half(Frame& frame, std::vector<Line> lines, Rect area, const Style& body) {
  while (lines.size() < area.height) lines.emplace_back("");
  Paragraph p{Text(std::move(lines))};
  p.with_style(body);
  frame.render_widget(p, area);
}

void draw_still_logo(Frame& frame, const Theme& t, Rect area) {
  std::vector<Line> lines;
  // The banner, the version and the two taglines take 9 rows, and half the spare rows go above
  // them. For example, 19 rows give 5 blank lines, and 9 rows or fewer give none.
  const std::size_t blank = (area.height > 9 ? area.height - 9u : 0u) / 2;
  for (std::size_t i = 0; i < blank; ++i) lines.emplace_back("");
  for (auto row : kBanner) lines.emplace_back(Span(std::string(row), Style().foreground(t.logo_mid)));
  lines.emplace_back(Span(version_line(), Style().foreground(t.overlay0)));
  lines.emplace_back(Span(std::string(kTagline), Style().foreground(t.logo_bright)));
  lines.emplace_back(Span(std::string(kSubTagline), Style().foreground(t.logo_dim)));
  Paragraph p{Text(std::move(lines))};
  // Every line is centred horizontally over the base background.
  p.aligned(Alignment::Center).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(p, area);
}

}  // namespace

}  // namespace ui

void DashboardTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const DashboardFacts& facts) const {
  using namespace ui;  // the panel's helpers and the terminal library's names
  const auto& t = facts.theme;
  const Style body = Style().foreground(t.text).background(t.base);
  // The status rows are at least 4, to fit status_lines, plus the title line and two border rows.
  // Three network totals give 5 rows and a height of 8.
  const auto top = static_cast<std::uint16_t>(std::max<std::size_t>(status_line_count(facts), 4) + 3);
  // The logo area takes the rest and is given at least 3 rows.
  auto parts = split_vertical(area, {Constraint::length(top), Constraint::min(3)});
  Block block = Block::bordered().with_title(Line(" Dashboard ")).with_style(body);
  frame.render_widget(block, parts[0]);
  const Rect inner = block.inner(parts[0]);
  // With fewer than 4 rows or 2 columns inside the border, only the border and its title are
  // drawn.
  if (inner.height >= 4 && inner.width >= 2) {
    frame.buffer().set_stringn(inner.x, inner.y, "VORN - Human-in-the-loop Authorization", inner.width,
                               Style().foreground(t.sapphire).add(kBold));
    // The area under the title row, which is split into the two halves.
    const Rect rest{inner.x, static_cast<std::uint16_t>(inner.y + 1), inner.width, static_cast<std::uint16_t>(inner.height - 1)};
    auto halves = split_horizontal(rest, {Constraint::percentage(55), Constraint::percentage(45)});
    draw_half(frame, portfolio_lines(facts), halves[0], body);
    draw_half(frame, status_lines(facts), halves[1], body);
  }
  // The settings choose between the animated rain and the still banner.
  if (facts.settings.show_dashboard_animation) {
    draw_rain(frame, parts[1], t, facts.tick);
  } else {
    draw_still_logo(frame, t, parts[1]);
  }
}

void DashboardTab::on_key(const vorn_config::KeyEvent& key, const Uses& uses) {
  // Every other key is ignored.
  if (!uses.shell.keys().toggle_balance_visibility.matches(key)) return;
  // Works on a copy of the whole configuration, which differs from the current one only in
  // hide_balance before it is applied.
  auto next = uses.shell.config();
  const bool hide = !next.settings.hide_balance;
  next.settings.hide_balance = hide;
  uses.shell.apply_config(std::move(next));
  uses.shell.log_debug(std::string("Balance display: ") + (hide ? "hidden" : "visible"));
}

// The facts hold references and a pointer into scene, so they must not outlive it.
DashboardFacts DashboardTab::facts(const TabScene& scene) {
  std::size_t active_keys = 0;
  // Counts only the keys whose status is Active.
  for (const auto& k : scene.shared.slks) active_keys += vorn_core::status(k) == vorn_core::SlkStatus::Active ? 1 : 0;
  return DashboardFacts{.wallets = scene.shared.wallets,
                        .sol_price_usd = scene.shared.sol_price_usd,
                        .pending_requests = scene.shared.pending_requests,
                        .active_keys = active_keys,
                        .daemon_link = scene.daemon_link,
                        .device_name = scene.device_name,
                        .settings = scene.config.settings,
                        .theme = scene.theme,
                        .tick = scene.tick,
                        .not_current = &scene.shared.balance_not_current};
}

// The nav text is not used. The hints name only the balance toggle and quit.
std::string DashboardTab::hints(const vorn_config::Keybindings& keys, std::string_view) const {
  return " " + key_label(keys.toggle_balance_visibility) + "Hide/Show Balance " + key_label(keys.quit) + "Quit";
}

// The help has one entry, for the balance toggle.
TabHelp DashboardTab::help(const vorn_config::Keybindings& k) const {
  return {"Dashboard", {{help_key(k.toggle_balance_visibility), "Toggle balance visibility"}}};
}

}  // namespace vorn::tui
