// The Wallets tab's list: one table row per wallet, the status line under it.
#include <algorithm>

#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "term/table.hpp"
#include "tui/common.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

std::string_view chain_cell(vorn_wallet::Network n) {
  switch (n) {
    case vorn_wallet::Network::Solana: return "SOL";
    case vorn_wallet::Network::Bitcoin: return "BTC";
    case vorn_wallet::Network::Ethereum: return "ETH";
  }
  return "SOL";
}

std::string_view net_cell(const WalletScreen& screen, const vorn_wallet::Wallet& w) {
  if (w.custom_cluster) {
    if (auto n = vorn_config::solana_network_from_str(*w.custom_cluster)) return network_label(*n);
  }
  return network_label(screen.config.wallet.solana.network);
}

// The balance in the widest form that fits `width` cells, never cut inside
// the figure: grouped, plain, shortest, the figure alone, else an ellipsis.
// A figure not read from the chain keeps its note (`note`), or at least " ?".
std::string balance_that_fits(const vorn_wallet::Wallet& wallet, std::size_t width, const std::string& note) {
  std::string compact = vorn_wallet::format_balance_compact(wallet);
  const std::vector<std::string> forms = {vorn_wallet::format_balance_grouped(wallet),
                                          vorn_wallet::format_balance(wallet), compact};
  for (const std::string& mark : {note, note.empty() ? note : std::string(" ?")}) {
    for (const std::string& text : forms) {
      if (text.size() + mark.size() <= width) return text + mark;
    }
  }
  if (const auto blank = compact.find(' '); blank != std::string::npos && blank <= width) return compact.substr(0, blank);
  return "…";
}

}  // namespace

std::vector<Line> send_note_lines(const WalletScreen& screen, const vorn_codec::Uuid& wallet, std::size_t width) {
  const auto& t = screen.theme;
  std::vector<Line> lines;
  for (const auto& note : screen.wallet_state.send_notes(wallet)) {
    const Color* colour = &t.yellow;
    switch (note.kind) {
      case StatusKind::Success: colour = &t.green; break;
      case StatusKind::Warning: colour = &t.yellow; break;
      case StatusKind::Error: colour = &t.red; break;
    }
    for (auto& row : wrapped_lines(Line(Span(note.text, Style().foreground(*colour).background(t.base))), width, 2))
      lines.push_back(std::move(row));
  }
  return lines;
}

void draw_wallets(Frame& frame, const WalletScreen& screen, Rect area) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Block block = Block::bordered().with_title(Line(" Wallets ")).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(block, area);
  Rect inner = block.inner(area);
  // The status line takes the last inner rows while a message is shown,
  // wrapped whole (up to half the list): the list's own, or under a dialog the
  // open dialog's, whole where the dialog has room only for its start.
  const StatusLine& status = screen.status();
  if (status && inner.height > 1) {
    const std::uint16_t rows = status_rows(status, inner.width, static_cast<std::uint16_t>(inner.height / 2));
    const Rect lines{inner.x, static_cast<std::uint16_t>(inner.y + inner.height - rows), inner.width, rows};
    if (auto p = wrapped_status_paragraph(status, t, t.base)) frame.render_widget(*p, lines);
    inner.height = static_cast<std::uint16_t>(inner.height - rows);
  }
  // What became of the selected wallet's sends, above the status (up to a
  // third of the list), while the daemon keeps them.
  if (const auto* chosen = screen.selected(); chosen != nullptr && inner.height > 3) {
    auto notes = send_note_lines(screen, chosen->id, inner.width);
    const auto rows = static_cast<std::uint16_t>(std::min<std::size_t>(notes.size(), inner.height / 3));
    if (rows > 0) {
      notes.resize(rows);
      const Rect at{inner.x, static_cast<std::uint16_t>(inner.y + inner.height - rows), inner.width, rows};
      frame.render_widget(Paragraph{Text(std::move(notes))}, at);
      inner.height = static_cast<std::uint16_t>(inner.height - rows);
    }
  }
  if (screen.shared.wallets.empty()) {
    const auto& k = screen.config.keybindings;
    Paragraph hint(Line(Span("No wallets. Press [" + k.wallet_create.to_string() + "] to create or [" +
                                 k.wallet_import.to_string() + "] to import.",
                             Style().foreground(t.overlay0).background(t.base))));
    hint.aligned(Alignment::Center);
    frame.render_widget(hint, inner);
    return;
  }
  Line balance_header("Balance");
  balance_header.aligned(Alignment::Right);
  Table table({}, {Constraint::length(5), Constraint::length(8), Constraint::percentage(25), Constraint::length(14),
                   Constraint::min(20)});
  const std::uint16_t balance_width = table.column_spans(inner.width).back().second;
  // Only the rows under the header that fit are built, from the first that
  // keeps the selected wallet in view: the wallet the keys act on is on screen.
  const auto& wallets = screen.shared.wallets;
  const std::size_t shown = std::min<std::size_t>(wallets.size(), inner.height > 1 ? inner.height - 1u : 0u);
  const std::size_t first = w.selected_wallet >= shown ? w.selected_wallet - shown + 1 : 0;
  table.rows.reserve(shown);
  for (std::size_t i = first; i < std::min(wallets.size(), first + shown); ++i) {
    const auto& wallet = wallets[i];
    const bool selected = i == w.selected_wallet;
    std::string balance;
    if (screen.shared.balance_refreshing.contains(wallet.id)) {
      balance = std::string(spinner_glyph(screen.spinner)) + " refreshing...";
    } else if (screen.config.settings.hide_balance) {
      balance = "******";
    } else {
      balance = balance_that_fits(wallet, balance_width, w.balance_note(screen.shared, wallet.id));
    }
    std::string name = std::string(selected ? ">" : " ") + (wallet.pinned ? "*" : " ") + wallet.name;
    Line balance_cell(std::move(balance));
    balance_cell.aligned(Alignment::Right);
    const Style style = selected ? Style().foreground(t.selection_fg).background(t.selection_bg).add(kBold)
                                 : Style().foreground(t.text).background(t.base);
    table.rows.emplace_back(
        std::vector<Line>{Line(std::string(chain_cell(wallet.network))), Line(std::string(net_cell(screen, wallet))),
                          Line(std::move(name)), Line(vorn_wallet::short_address(wallet)), std::move(balance_cell)},
        style);
  }
  table.with_header(Row({Line("Chain"), Line("Net"), Line("Name"), Line("Address"), std::move(balance_header)},
                        Style().foreground(t.sapphire).background(t.base).add(kBold)))
      .with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(table, inner);
}

}  // namespace vorn::tui::ui

namespace vorn::tui {

void WalletsTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
  question.drawn(wallet_view_facts(state.view).question.asked(), scene.covered, clock());
  ui::draw_wallets(frame, screen(scene), area);
}

void WalletsTab::draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const {
  ui::draw_wallet_overlay(frame, screen(scene));
}

}  // namespace vorn::tui
