// The swap dialogs: the form with its search hits, the quote review and the password step.
#include <cstdio>
#include <cstdlib>

#include "tui/wallets/wallets_tab.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_rows.hpp"
#include "wallet/rpc_amounts.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

using C = Constraint;

// A mint over 12 characters becomes its first six, ".." and its last four, 12 in all.
std::string short_hit_mint(std::string_view mint) {
  if (mint.size() <= 12) return std::string(mint);
  return std::string(mint.substr(0, 6)) + ".." + std::string(mint.substr(mint.size() - 4));
}

// Draws up to six hits as a list hanging under the To box, over the rows below it. The list fills
// the space down to the popup's bottom and sits one column in from each side of the box. Nothing
// is drawn when hits are hidden or there are none.
void search_hits(Frame& frame, Rect to_box, Rect popup, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& s = screen.money.swap;
  if (!s.show_suggestions || s.suggestions.empty()) return;
  const std::size_t shown = std::min<std::size_t>(s.suggestions.size(), 6);
  const std::uint16_t top = to_box.bottom();
  // The rows from the To box's bottom to the popup's bottom, or zero if the box reaches it.
  const std::uint16_t room = popup.bottom() > top ? static_cast<std::uint16_t>(popup.bottom() - top) : 0;
  // The hits plus two border rows, clipped to that room: six hits with 5 rows left give a 5-row
  // box.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(shown + 2, room));
  const auto width = static_cast<std::uint16_t>(to_box.width >= 2 ? to_box.width - 2 : 0);
  const Rect area{static_cast<std::uint16_t>(to_box.x + 1), top, width, height};
  if (height == 0 || width == 0) return;
  // Clears the cells underneath so the form's boxes do not show through the list.
  frame.render_widget(Clear{}, area);
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& hit = s.suggestions[i];
    std::string symbol = hit.symbol;
    // Symbols shorter than 8 are padded so the mints start in one column; longer symbols are kept
    // whole.
    if (symbol.size() < 8) symbol.resize(8, ' ');
    std::vector<Span> spans{Span(std::move(symbol), Style().foreground(t.sapphire).add(kBold)),
                            Span(short_hit_mint(hit.mint), Style().foreground(t.overlay0))};
    if (!hit.name.empty()) spans.emplace_back(" (" + hit.name + ")", Style().foreground(t.subtext0));
    const Style row = i == s.selected_suggestion ? Style().foreground(t.selection_fg).background(t.selection_bg)
                                                 : Style().background(t.base);
    items.emplace_back(Line(std::move(spans)), row);
  }
  Block b = Block::bordered();
  b.with_style(Style().background(t.base)).with_border_style(Style().foreground(t.yellow));
  List list(std::move(items));
  list.with_block(std::move(b));
  frame.render_widget(list, area);
}

// The price impact's colour: over 1.0 red, over 0.5 yellow, else (or not a number) green.
Color impact_colour(std::string_view text, const Theme& t) {
  // strtod needs a NUL-terminated string, which a string_view does not give, hence the copy. The
  // whole text must parse: "0.7" is yellow and "1.2" red, while "", "abc" or "0.7%" fall back to
  // green.
  const std::string copy(text);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size()) return t.green;
  if (v > 1.0) return t.red;
  if (v > 0.5) return t.yellow;
  return t.green;
}

// Whole tokens with the mint's decimals; raw units, named as such, when they are not known.
std::string output_amount(std::uint64_t raw, std::optional<std::uint8_t> decimals, const std::string& token) {
  // token_raw_to_ui scales the raw amount by the mint's decimals.
  if (decimals) return vorn_wallet::token_raw_to_ui(raw, *decimals) + " " + token;
  return std::to_string(raw) + " base units of " + token + " (decimals unknown)";
}

std::string platform_name(std::string_view platform) {
  // The two known platform ids are capitalised; any other is shown as given.
  if (platform == "jupiter") return "Jupiter";
  if (platform == "raydium") return "Raydium";
  return std::string(platform);
}

}  // namespace

std::vector<std::pair<std::string_view, std::string_view>> swap_form_hints(const SwapForm& s) {
  // The first matching state wins: an open hit list, then the search field at focus 1, then the
  // amount at focus 2, else the default set for the other fields.
  if (s.show_suggestions) return {{"↑↓", "Navigate"}, {"Enter", "Select"}, {"Esc", "Dismiss"}};
  if (s.search_mode && s.focus == 1) return {{"Ctrl+V", "Paste"}, {"Tab", "Next"}, {"Esc", "Back"}, {"Enter", "Quote"}};
  // Left and right choose in every field but the amount, where m fills the maximum.
  if (s.focus == 2) return {{"Tab/↑↓", "Fields"}, {"m", "Max"}, {"Enter", "Quote"}, {"Esc", "Cancel"}};
  return {{"Tab/↑↓", "Fields"}, {"←→", "Select"}, {"Enter", "Quote"}, {"Esc", "Cancel"}};
}

void draw_swap_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& s = screen.money.swap;
  // The popup's own rect is computed here only to bound the hit list's height.
  const Rect popup = centered_popup(frame.area(), 60, 22);
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(
      inner, {C::length(2), C::length(3), C::length(3), C::length(3), C::length(3), C::min(3), C::length(2)});
  const auto* wallet = screen.dialog_wallet();
  draw_line(frame, rows[0], "Wallet: " + (wallet ? wallet->name : std::string("Unknown")), {t.sapphire}, t);
  // The focused field's border is sapphire and the rest overlay0. Focus values 0 to 3 are From,
  // To, Amount and Platform.
  auto border = [&](std::uint8_t field) { return s.focus == field ? t.sapphire : t.overlay0; };

  std::string from = "(no tokens)";
  if (s.from_index < s.from_tokens.size()) {
    const auto& c = s.from_tokens[s.from_index];
    // Arrows mark the focused selector. Unfocused, the text is indented by two spaces so it stays
    // in place.
    from = s.focus == 0 ? "< " + c.symbol + " (" + c.balance + ") >" : "  " + c.symbol + " (" + c.balance + ")";
  }
  draw_field_box(frame, rows[1], "From Token", from, border(0), t.yellow, t);

  std::string to = "(no options)";
  std::string to_title = "To Token";
  // In search mode the box is a text input showing what was typed, with the cursor only while it
  // has focus.
  if (s.search_mode) {
    to = "> " + std::string(s.output_text.value()) + (s.focus == 1 ? "_" : "");
    to_title = "To Token - type to search [Esc] back";
  } else if (s.to_index < s.to_tokens.size()) {
    const auto& c = s.to_tokens[s.to_index];
    to = s.focus == 1 ? "< " + c.symbol + " >" : "  " + c.symbol;
    // When "Custom..." is chosen, its title tells how to open the custom mint entry.
    if (s.focus == 1 && c.symbol == "Custom...") to_title = "To Token [Enter] custom mint";
  }
  draw_field_box(frame, rows[2], to_title, to, border(1), t.yellow, t);

  // The typing mark only where typed digits go.
  draw_field_box(frame, rows[3], s.focus == 2 ? "Amount [m] Max" : "Amount",
                 (s.focus == 2 ? "> " : "  ") + std::string(s.amount.value()) + (s.focus == 2 ? "_" : ""), border(2),
                 t.yellow, t);
  const std::string platform = s.prefer_raydium ? "Raydium" : "Jupiter";
  draw_field_box(frame, rows[4], "Platform", s.focus == 3 ? "< " + platform + " >" : platform, border(3), t.green, t,
                 Alignment::Center);
  // The error goes in the flexible row, wrapped without trimming.
  if (s.error) {
    Paragraph error{Text(Line(*s.error))};
    error.with_style(Style().foreground(t.red).background(t.base)).aligned(Alignment::Center).wrapped(Wrap{false});
    frame.render_widget(error, rows[5]);
  }
  std::string hint;
  // Builds the hint from the pairs swap_form_hints returns, each as "[key] label", two spaces
  // apart.
  for (const auto& [key, label] : swap_form_hints(screen.money.swap)) {
    if (!hint.empty()) hint += "  ";
    hint += "[" + std::string(key) + "] " + std::string(label);
  }
  draw_key_hints(frame, rows[6], hint, t);
  // Drawn last, so the hit list covers the boxes drawn before it.
  search_hits(frame, rows[2], popup, screen);
}

void draw_swap_quote_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& s = screen.money.swap;
  const auto& keys = screen.config.keybindings;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(2), C::length(2), C::length(2), C::length(2),
                                     C::length(2), C::length(2), C::length(2)});
  // Without a quote, only that notice and any error are shown.
  if (!s.quote) {
    draw_line(frame, rows[0], "No quote available", {t.red}, t);
  } else {
    const auto& q = *s.quote;
    // Names fall back to the mint's first eight characters when no symbol or typed text is known.
    const std::string in = !s.input_symbol.empty() ? s.input_symbol : q.input_mint.substr(0, 8);
    const std::string out = !s.output_text.value().empty() ? std::string(s.output_text.value()) : q.output_mint.substr(0, 8);
    draw_line(frame, rows[0],
              "Swap " + std::string(s.amount.value()) + " " + in + " -> ~" +
                  output_amount(q.out_amount, s.output_decimals, out),
              {t.green}, t);
    draw_line(frame, rows[1], "Min received: " + output_amount(q.min_out_amount, s.output_decimals, out), {t.text}, t);
    draw_line(frame, rows[2], "Price impact: " + q.price_impact_pct + "%", {impact_colour(q.price_impact_pct, t)}, t);
    draw_line(frame, rows[3], "Route: " + q.route, {t.text}, t);
    draw_line(frame, rows[4], "Platform: " + platform_name(q.platform), {t.sapphire}, t);
    if (q.platform_fee_bps != 0) {
      char fee[32];
      // Converts basis points to a percent with one decimal, cutting off the second: 25 gives
      // "0.2" and 150 gives "1.5". The line is shown only when the fee is not zero.
      std::snprintf(fee, sizeof fee, "%u.%u", q.platform_fee_bps / 100u, (q.platform_fee_bps % 100u) / 10u);
      draw_line(frame, rows[5], "Platform fee: " + std::string(fee) + "% (use API key to avoid)", {t.yellow}, t);
    }
  }
  if (s.error) draw_line(frame, rows[6], *s.error, {t.red}, t);
  // Key names come from the configured approve and deny bindings.
  draw_line(frame, rows[7],
            "[" + keys.approve.to_string() + "/Enter] Confirm  [" + keys.deny.to_string() + "/Esc] Cancel",
            {t.overlay0}, t);
}

void draw_swap_password_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(3), C::length(2), C::length(2)});
  const auto* wallet = screen.dialog_wallet();
  // The swap's own error is shown in preference to the screen status.
  draw_password_prompt(
      frame, {rows[0], rows[1], rows[2], rows[3]},
      "Enter password for '" + (wallet ? wallet->name : std::string("wallet")) + "':", screen.money.swap.password,
      screen.money.swap.error ? screen.money.swap.error : screen.status().text, "[Enter] Submit  [Esc] Cancel", t);
}

}  // namespace vorn::tui::ui
