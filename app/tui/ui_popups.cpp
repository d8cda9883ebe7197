// The command palette and the help popup.
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/ui.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

ListItem command_item(const PaletteCommand& c, std::size_t index, const Theme& t) {
  std::vector<Span> spans;
  spans.emplace_back(index < 9 ? "[" + std::to_string(index + 1) + "] " : std::string("    "), Style().foreground(t.yellow));
  std::string category(c.category);
  if (category.size() < 10) category.resize(10, ' ');
  spans.emplace_back(category + " ", Style().foreground(t.sapphire));
  spans.emplace_back(std::string(c.name), Style().foreground(t.overlay0).add(kBold));
  spans.emplace_back("  " + std::string(c.description), Style().foreground(t.overlay0));
  if (c.shortcut) spans.emplace_back(" [" + std::string(*c.shortcut) + "]", Style().foreground(t.subtext0));
  return ListItem(Line(std::move(spans)));
}

}  // namespace

void draw_palette(Frame& frame, const App& app) {
  const auto& t = app.theme;
  const Rect area = frame.area();
  const std::uint16_t width = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(area.width * 60 / 100), 40, 80);
  const std::uint16_t height = std::min<std::uint16_t>(static_cast<std::uint16_t>(area.height - 4), 15);
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::length(height), Constraint::min(0)});
  auto cols = split_horizontal(rows[1], {Constraint::length(static_cast<std::uint16_t>((area.width - width) / 2)),
                                         Constraint::length(width), Constraint::min(0)});
  const Rect popup = cols[1];
  frame.render_widget(Clear{}, popup);
  Block block = Block::bordered().with_title(Line(" Command Palette ")).with_style(Style().foreground(t.text).background(t.palette_bg));
  frame.render_widget(block, popup);
  auto parts = split_vertical(block.inner(popup), {Constraint::length(1), Constraint::length(1), Constraint::min(0)});
  frame.render_widget(Paragraph(Text(Line(Span("> " + app.palette.query, Style().foreground(t.text).add(kBold))))), parts[0]);
  std::string rule;
  for (std::uint16_t i = 0; i < parts[1].width; ++i) rule += "─";
  frame.buffer().set_string(parts[1].x, parts[1].y, rule, Style());
  if (app.palette.filtered.empty()) {
    Paragraph none(Text(Line(Span("No matching commands", Style().foreground(t.overlay0)))));
    none.aligned(Alignment::Center);
    frame.render_widget(none, parts[2]);
    return;
  }
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < app.palette.filtered.size(); ++i) items.push_back(command_item(app.palette.filtered[i], i, t));
  List list(std::move(items));
  list.with_highlight_style(Style().foreground(t.text).background(t.palette_selection_bg).add(kBold));
  ListState state{0, app.palette.selected};
  frame.render_stateful_widget(list, parts[2], state);
}

namespace {

Line entry(const std::string& key, std::string_view description, const Theme& t) {
  return Line(std::vector<Span>{Span(key, Style().foreground(t.green)), Span(std::string(description))});
}

std::string label(const vorn_config::KeyCombo& k) { return "[" + k.to_string() + "] "; }

}  // namespace

void draw_global_help(Frame& frame, const App& app) {
  const auto& t = app.theme;
  const auto& k = app.config.keybindings;
  const Rect area = frame.area();
  std::uint16_t w = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(area.width * 80 / 100), 60, 100);
  std::uint16_t h = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(area.height * 80 / 100), 20, 40);
  // Kept inside the terminal when it is smaller than the clamped popup.
  w = std::min(w, area.width);
  h = std::min(h, area.height);
  const Rect popup{static_cast<std::uint16_t>((area.width - w) / 2), static_cast<std::uint16_t>((area.height - h) / 2), w, h};
  frame.render_widget(Clear{}, popup);
  Block block = Block::bordered()
                    .with_title(Line(Span(" Help ", Style().foreground(t.sapphire).add(kBold))))
                    .with_style(Style().foreground(t.text).background(t.base))
                    .with_border_style(Style().foreground(t.sapphire));
  std::vector<Line> lines;
  lines.emplace_back("");
  lines.emplace_back(Span("VORN - Human-in-the-Loop Wallet Authorization", Style().foreground(t.sapphire).add(kBold)));
  lines.emplace_back("");
  lines.emplace_back("VORN provides secure wallet management with human approval for");
  lines.emplace_back("AI agent operations. All sensitive actions require your explicit consent.");
  lines.emplace_back("");
  const auto header = [&](std::string_view text) {
    lines.emplace_back(Span(std::string(text), Style().foreground(t.yellow).add(kBold)));
    lines.emplace_back("");
  };
  header("Global");
  lines.push_back(entry("[Space/" + k.toggle_palette.to_string() + "] ", "Command Palette", t));
  lines.push_back(entry(label(k.toggle_sidebar), "Focus Sidebar", t));
  lines.push_back(entry(label(k.collapse_sidebar), "Hide/Show Sidebar", t));
  lines.push_back(entry(label(k.show_help), "This help", t));
  lines.push_back(entry(label(k.quit), "Quit", t));
  lines.emplace_back("");
  switch (app.current_tab) {
    case Tab::Dashboard:
      header("Dashboard");
      lines.push_back(entry(label(k.toggle_balance_visibility), "Toggle balance visibility", t));
      break;
    case Tab::Wallets:
      header("Wallet");
      lines.push_back(entry(label(k.wallet_create), "Create new wallet", t));
      lines.push_back(entry(label(k.wallet_import), "Import from seed/key", t));
      lines.push_back(entry(label(k.wallet_receive), "Receive address", t));
      lines.push_back(entry(label(k.wallet_transfer), "Transfer / Send", t));
      lines.push_back(entry(label(k.wallet_refresh_balance), "Refresh balance", t));
      lines.push_back(entry(label(k.wallet_swap), "Swap tokens (Jupiter/Raydium)", t));
      lines.push_back(entry(label(k.wallet_show_seed), "Export seed phrase & private key", t));
      lines.push_back(entry(label(k.wallet_rename), "Rename wallet", t));
      lines.push_back(entry(label(k.wallet_pin), "Pin/unpin (show in sidebar)", t));
      lines.push_back(entry(label(k.wallet_airdrop), "Airdrop (devnet/testnet)", t));
      lines.push_back(entry(label(k.clipboard_copy), "Copy to clipboard", t));
      lines.push_back(entry(label(k.wallet_delete), "Delete wallet", t));
      lines.push_back(entry("[Enter] ", "Wallet details & per-wallet settings", t));
      break;
    case Tab::Contacts:
      header("Address Book");
      lines.push_back(entry(label(k.wallet_create), "New contact", t));
      lines.push_back(entry("[Enter] ", "Edit contact", t));
      lines.push_back(entry(label(k.wallet_delete), "Delete contact", t));
      lines.push_back(entry(label(k.clipboard_copy), "Copy address", t));
      break;
    case Tab::Keys:
      header("Short-Lived Keys");
      lines.push_back(entry(label(k.wallet_create), "Create new SLK", t));
      lines.push_back(entry("[Enter] ", "View SLK details & usage", t));
      lines.push_back(entry(label(k.clipboard_copy), "Copy SLK token", t));
      lines.push_back(entry(label(k.wallet_delete), "Delete SLK", t));
      break;
    case Tab::DApps:
      header("DApps (WalletConnect)");
      lines.push_back(entry(label(k.dapp_pair), "Pair with DApp", t));
      lines.push_back(entry(label(k.approve), "Approve", t));
      lines.push_back(entry(label(k.deny), "Reject", t));
      lines.push_back(entry(label(k.dapp_disconnect), "Disconnect", t));
      lines.push_back(entry("[Enter] ", "View details", t));
      break;
    case Tab::Requests:
      header("Requests");
      lines.push_back(entry(label(k.approve), "Approve request", t));
      lines.push_back(entry(label(k.deny), "Deny request", t));
      lines.push_back(entry(label(k.delete_request), "Delete request", t));
      lines.push_back(entry("[Enter] ", "View details", t));
      lines.push_back(entry(label(k.explorer_url), "Copy explorer URL", t));
      lines.push_back(entry(label(k.toggle_follow), "Toggle follow / auto-scroll", t));
      lines.push_back(entry(label(k.toggle_raw), "Toggle raw JSON view", t));
      lines.push_back(entry(label(k.toggle_wrap), "Toggle line wrap", t));
      break;
    case Tab::Logs:
      header("Logs");
      lines.push_back(entry("[j/k] ", "Scroll up/down", t));
      lines.push_back(entry("[g/G] ", "Jump to top/bottom", t));
      lines.push_back(entry(label(k.toggle_follow), "Toggle follow (auto-scroll)", t));
      break;
    case Tab::Settings:
      header("Settings");
      lines.push_back(entry("[Up/Down] ", "Navigate options", t));
      lines.push_back(entry("[Enter] ", "Toggle/edit setting", t));
      lines.push_back(entry("[Backspace] ", "Clear text field", t));
      break;
  }
  lines.emplace_back("");
  lines.emplace_back(Span("Press Esc or ? to close", Style().foreground(t.overlay0)));
  Paragraph p{Text(std::move(lines))};
  p.with_block(block).with_style(Style().foreground(t.text).background(t.base)).wrapped(Wrap{false});
  frame.render_widget(p, popup);
}

}  // namespace vorn::tui::ui
