// The transaction history dialog.
#include <cstdio>
#include <ctime>

#include "term/table.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_widgets.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

// Builds the five cells of one row in the header's order: Date, Dir, Amount, Counterparty, Status.
// Each value that is not known shows "---".
std::vector<std::string> history_cells(const vorn_db::TransactionRow& row) {
  std::string date = "---";
  if (row.timestamp) {
    // Years 0..9999: four-digit years, inside what the calendar functions hold.
    constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01
    constexpr std::int64_t kLast = 253402300799;   // 9999-12-31 23:59:59
    const auto seconds = static_cast<std::time_t>(*row.timestamp);
    std::tm utc{};
    char text[32];
    // An out-of-range timestamp, or a failed conversion or format, leaves the date as "---".
    if (*row.timestamp >= kFirst && *row.timestamp <= kLast && ::gmtime_r(&seconds, &utc) != nullptr &&
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc) > 0) {
      date = text;
    }
  }
  // Only "received" and "sent" get arrows; any other direction shows "?".
  const std::string dir = row.direction == "received" ? "↓" : row.direction == "sent" ? "↑" : "?";
  std::string amount = "---";
  if (row.amount) {
    // Without a mint the amount is divided by 10^9 and shown as SOL to four places, so 1500000000
    // gives "1.5000 SOL". Token amounts show raw units with the symbol, or "SPL" when the symbol
    // is missing.
    if (!row.token_mint) {
      char text[64];
      std::snprintf(text, sizeof text, "%.4f SOL", static_cast<double>(*row.amount) / 1'000'000'000.0);
      amount = text;
    } else {
      amount = std::to_string(*row.amount) + " " + row.token_symbol.value_or("SPL");
    }
  }
  std::string counterparty = "---";
  if (row.counterparty) {
    const auto& c = *row.counterparty;
    // A counterparty over 12 characters becomes its first six, "..." and its last four.
    counterparty = c.size() <= 12 ? c : c.substr(0, 6) + "..." + c.substr(c.size() - 4);
  }
  return {date, dir, amount, counterparty, row.success ? "OK" : "FAIL"};
}

void draw_history_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  // The table or notice takes the rest; the key hints take the last row.
  auto parts = split_vertical(inner, {Constraint::min(3), Constraint::length(1)});
  // With no rows, the body shows a spinner while loading, else a hint naming the configured
  // refresh key.
  if (w.history.rows.empty()) {
    const std::string text = w.history.loading
                                 ? std::string(spinner_glyph(screen.spinner)) + " Fetching transaction history..."
                                 : "No transactions found. Press '" +
                                       screen.config.keybindings.wallet_refresh_balance.to_string() + "' to refresh.";
    draw_centered(frame, parts[0], text, t.overlay0, t);
  } else {
    std::vector<Row> rows;
    rows.reserve(w.history.rows.size());
    for (std::size_t i = 0; i < w.history.rows.size(); ++i) {
      auto cells = history_cells(w.history.rows[i]);
      std::vector<Line> line_cells;
      for (auto& c : cells) line_cells.emplace_back(std::move(c));
      // Highlights the row whose index matches history.selected; a selection out of range
      // highlights nothing.
      const Style style = i == w.history.selected
                              ? Style().foreground(t.selection_fg).background(t.surface1).add(kBold)
                              : Style().foreground(t.text).background(t.base);
      rows.emplace_back(std::move(line_cells), style);
    }
    // The 18-wide date column fits the 16-character "YYYY-MM-DD HH:MM". The amount column takes
    // whatever width is left, at least 16.
    Table table(std::move(rows), {Constraint::length(18), Constraint::length(4), Constraint::min(16),
                                  Constraint::length(14), Constraint::length(6)});
    table.with_header(Row({Line("Date"), Line("Dir"), Line("Amount"), Line("Counterparty"), Line("Status")},
                          Style().foreground(t.sapphire).background(t.base).add(kBold)))
        .with_style(Style().foreground(t.text).background(t.base));
    frame.render_widget(table, parts[0]);
  }
  const Style key = Style().foreground(t.sapphire).add(kBold);
  const Style dim = Style().foreground(t.overlay0);
  const auto& k = screen.config.keybindings;
  // Keys come from the configured bindings, so the hint follows any rebinding.
  Paragraph hint(Text(Line(std::vector<Span>{Span(" Esc", key), Span(" back  ", dim),
                                             Span(k.wallet_refresh_balance.to_string(), key), Span(" refresh  ", dim),
                                             Span(k.clipboard_copy.to_string(), key), Span(" copy sig  ", dim),
                                             Span(k.explorer_url.to_string(), key), Span(" explorer", dim)})));
  hint.with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(hint, parts[1]);
}

}  // namespace vorn::tui::ui
