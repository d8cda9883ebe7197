// The transfer, airdrop and token-account dialogs.
#include <algorithm>
#include <array>
#include <cstdio>

#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "tui/common.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_rows.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

using C = Constraint;

// A confirm dialog whose transaction is under way: nothing left to confirm or cancel.
constexpr std::string_view kUnderWay = "A transaction from this wallet is under way";
constexpr std::string_view kLeaveUnderWay = "[Esc] Close (the send goes on)";

// Shows the dialog wallet's name, or "Unknown" when no dialog wallet is set.
std::string from_line(const WalletScreen& screen) {
  const auto* w = screen.dialog_wallet();
  return "From: " + (w ? w->name : std::string("Unknown"));
}

// Uses the dialog wallet's network ticker. It falls back to "SOL" when there is no dialog wallet.
std::string ticker(const WalletScreen& screen) {
  const auto* w = screen.dialog_wallet();
  if (!w) return "SOL";
  return std::string(vorn_wallet::network_ticker(w->network));
}

// Labels the token being sent by its symbol, or its mint when there is no symbol. It falls back to
// "Token" before a token is chosen.
std::string transfer_token_text(const WalletScreen& screen) {
  const auto& token = screen.wallet_state.transfer.token;
  return token ? token_symbol_or_mint(*token) : std::string("Token");
}

// Focus index 0 is the recipient field and 1 is the amount field. The focused field gets a
// sapphire border and a trailing "_" as a cursor; the other gets an overlay0 border.
void recipient_box(Frame& frame, Rect area, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const bool focused = w.transfer.focus == 0;
  draw_field_box(frame, area, "Recipient Address",
                 "> " + std::string(w.transfer.recipient.value()) + (focused ? "_" : ""),
                 focused ? t.sapphire : t.overlay0, t.yellow, t);
}

// The unit follows the typed value. For example, "1.5" in a SOL transfer with the field focused
// reads "> 1.5 SOL_".
void amount_box(Frame& frame, Rect area, const WalletScreen& screen, const std::string& unit) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const bool focused = w.transfer.focus == 1;
  draw_field_box(frame, area, "Amount",
                 "> " + std::string(w.transfer.amount.value()) + " " + unit + (focused ? "_" : ""),
                 focused ? t.sapphire : t.overlay0, t.yellow, t);
}

// The whole address when it is at most 12 characters, else 6 + ".." + 4.
std::string short_contact_address(std::string_view a) {
  // For example, a 13-character address "abcdefghijklm" becomes "abcdef..jklm", which is 12
  // characters.
  if (a.size() <= 12) return std::string(a);
  return std::string(a.substr(0, 6)) + ".." + std::string(a.substr(a.size() - 4));
}

// Drops a list of up to 5 contact suggestions straight under the recipient box, over the rows
// below it. Its height is clipped so it never runs past the bottom of `popup`.
void suggestion_list(Frame& frame, Rect recipient, Rect popup, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  if (!w.transfer.show_suggestions) return;
  const std::size_t shown = std::min<std::size_t>(w.transfer.suggestions.size(), 5);
  const std::uint16_t top = recipient.bottom();
  // When the recipient box already reaches the popup's bottom, room is 0 rather than an unsigned
  // wrap-around.
  const std::uint16_t room = popup.bottom() > top ? static_cast<std::uint16_t>(popup.bottom() - top) : 0;
  // Each suggestion takes one row, plus 2 rows for the border. For example, 3 suggestions ask for
  // 5 rows; with only 4 rows of room the list gets 4 and its last entry is cut.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(shown + 2, room));
  const Rect area{recipient.x, top, recipient.width, height};
  // With no room at all nothing is drawn, not even the Clear.
  if (height == 0) return;
  // Blanks the cells underneath so the amount box and status rows do not show through the list.
  frame.render_widget(Clear{}, area);
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& c = w.transfer.suggestions[i];
    // Only the first 5 suggestions are drawn, so a selected index of 5 or more highlights none of
    // them.
    const bool on = i == w.transfer.selected_suggestion;
    Style s = on ? Style().foreground(t.green).background(t.surface1).add(kBold)
                 : Style().foreground(t.text).background(t.surface0);
    items.emplace_back(Line(Span(c.name + " (" + short_contact_address(c.address) + ")", s)));
  }
  Block b = Block::bordered();
  b.with_style(Style().background(t.surface0)).with_border_style(Style().foreground(t.overlay0));
  List list(std::move(items));
  list.with_block(std::move(b));
  frame.render_widget(list, area);
}

// Recipients of up to 20 characters are shown whole. Longer ones keep the first 8 and last 4
// around "...", so a 44-character address shows as 15 characters.
std::string shown_recipient(std::string_view r) {
  if (r.size() <= 20) return std::string(r);
  return std::string(r.substr(0, 8)) + "..." + std::string(r.substr(r.size() - 4));
}

// A wallet's custom cluster text wins over the configured Solana network. It falls back to
// "devnet" when there is no dialog wallet.
std::string network_text(const WalletScreen& screen) {
  const auto* w = screen.dialog_wallet();
  if (!w) return "devnet";
  if (w->custom_cluster) return *w->custom_cluster;
  return std::string(vorn_config::text_form(screen.config.wallet.solana.network));
}

// Used by both the SOL and token transfer password steps. It has rows of 2, 3, 2 and 2 for the
// prompt, the masked input from the transfer state, the status text and the key hints.
void password_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(3), C::length(2), C::length(2)});
  const auto* wallet = screen.dialog_wallet();
  draw_password_prompt(frame, {rows[0], rows[1], rows[2], rows[3]},
                       "Enter password for '" + (wallet ? wallet->name : std::string("wallet")) + "':",
                       w.transfer.password, screen.status().text, "[Enter] Submit  [Esc] Cancel", t);
}

}  // namespace

namespace {

// A transfer the daemon held for an earlier same payment: its text is said
// whole inside the review, which grows for it, for as long as the hold stands.
bool held_in_review(const WalletScreen& screen) {
  // Decided from both the wallet state and the money state.
  return hold_in_review(screen.wallet_state, screen.money);
}
// Wraps the held text as a warning, so status_rows can measure it and wrapped_status_paragraph can
// draw it in the review.
StatusLine hold_line(const WalletScreen& screen) {
  StatusLine line;
  line.warning(screen.wallet_state.transfer.held_text);
  return line;
}

}  // namespace

namespace {

// A review takes the whole width of a narrow screen: its recipient, amount
// and a refusal beside them need every column there.
std::uint16_t review_percent(Rect area, std::uint16_t percent) { return area.width < 80 ? 100 : percent; }

}  // namespace

// A held transfer is checked first and gets the larger 96-by-22 frame, titled "Confirm Transfer"
// even while a transaction is under way. Otherwise the frame is 60, or 100 on screens under 80
// columns, by 16, and its title follows the under-way state.
DialogFrame transfer_confirm_frame(const WalletScreen& screen, Rect area) {
  const bool under_way = transaction_under_way(screen.wallet_state, screen.money);
  if (held_in_review(screen)) return {96, 22, "Confirm Transfer", PopupKind::Warning};
  return {review_percent(area, 60), 16, under_way ? "Transfer Under Way" : "Confirm Transfer", PopupKind::Warning};
}

// Works the same way as the SOL confirm frame, but two rows taller in the unheld case. That height
// fits the extra token row and a recipient that wraps.
DialogFrame token_transfer_confirm_frame(const WalletScreen& screen, Rect area) {
  const bool under_way = transaction_under_way(screen.wallet_state, screen.money);
  if (held_in_review(screen)) return {96, 22, "Confirm Token Transfer", PopupKind::Warning};
  return {review_percent(area, 60), 18, under_way ? "Token Transfer Under Way" : "Confirm Token Transfer",
          PopupKind::Warning};
}

// `popup` is computed only to bound the suggestion list; open_dialog draws the dialog itself. The
// rows are, in order: wallet, balance, recipient box, amount box, status and key hints.
void draw_transfer_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect popup = centered_popup(frame.area(), 60, 18);
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(2), C::length(3), C::length(3), C::length(2), C::length(2)});
  draw_line(frame, rows[0], from_line(screen), {t.sapphire}, t);
  const auto* wallet = screen.dialog_wallet();
  // The balance is masked when hide_balance is set. Otherwise it is the formatted balance plus the
  // wallet's balance note, or "0" with no dialog wallet.
  std::string balance = screen.config.settings.hide_balance ? "******"
                        : wallet ? vorn_wallet::format_balance(*wallet) + w.balance_note(screen.shared, wallet->id)
                                                            : "0";
  draw_line(frame, rows[1], "Balance: " + balance, {t.overlay0}, t);
  recipient_box(frame, rows[2], screen);
  amount_box(frame, rows[3], screen, ticker(screen));
  draw_status_row(frame, rows[4], screen.status().text, t);
  draw_key_hints(frame, rows[5], "[Tab] Switch field  [Enter] Continue  [Esc] Cancel", t);
  // Drawn last so the suggestions overlay the amount box and status rows beneath the recipient.
  suggestion_list(frame, rows[2], popup, screen);
}

void draw_transfer_confirm_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const auto& keys = screen.config.keybindings;
  const Rect inner = open_dialog(frame, screen);
  const bool held = held_in_review(screen);
  const StatusLine hold = hold_line(screen);
  // A held transfer gets as many rows as its wrapped text needs at the inner width, at most 10 and
  // at least 3. Otherwise the heading row is 3 high.
  const std::uint16_t said = held ? std::max<std::uint16_t>(status_rows(hold, inner.width, 10), 3) : 3;
  // What it asks (amount, recipient, wallet) and how to answer stay in view
  // on a short screen, beside the refusal the dialog keeps below them.
  const std::array<RankedRow, 6> ranked = {{{said, 1, 4}, {2, 1, 2}, {2, 1, 1}, {2, 1, 0}, {2, 1, 5}, {2, 1, 3}}};
  const auto rows = ranked_rows(inner, ranked);
  const bool under_way = transaction_under_way(w, screen.money);
  // Shows the hold text when it is held and a paragraph comes back. Otherwise the heading shows,
  // in bold yellow while a transaction is under way.
  if (auto said_hold = held ? wrapped_status_paragraph(hold, t, t.base) : std::nullopt)
    frame.render_widget(*said_hold, rows[0]);
  else
    draw_line(frame, rows[0],
              std::string(under_way ? kUnderWay : std::string_view("Review transaction details before confirming:")),
              {under_way ? t.yellow : t.text, under_way}, t);
  const auto* wallet = screen.dialog_wallet();
  draw_line(frame, rows[1],
            wallet ? "From: " + wallet->name + " (" + vorn_wallet::short_address(*wallet) + ")" : "From: Unknown",
            {t.text}, t);
  // The recipient here is shortened by shown_recipient.
  draw_line(frame, rows[2], "To: " + shown_recipient(w.transfer.recipient.value()), {t.text}, t);
  draw_line(frame, rows[3], "Amount: " + std::string(w.transfer.amount.value()) + " " + ticker(screen),
            {t.yellow, true}, t);
  draw_line(frame, rows[4], "Network: " + network_text(screen), {t.sapphire}, t);
  // While a transaction is under way, only closing is offered. Otherwise the confirm and cancel
  // keys come from the configured approve and deny bindings.
  draw_key_hints(frame, rows[5],
                 under_way ? std::string(kLeaveUnderWay)
                           : "[" + keys.approve.to_string() + "] Confirm  [" + keys.deny.to_string() + "/Esc] Cancel",
                 t);
}

// The SOL and token password steps draw the same prompt.
void draw_transfer_password_dialog(Frame& frame, const WalletScreen& screen) { password_dialog(frame, screen); }
void draw_token_transfer_password_dialog(Frame& frame, const WalletScreen& screen) { password_dialog(frame, screen); }

// The airdrop reads the list's selected wallet, not the dialog wallet. Its rows are wallet,
// network, amount box, status and key hints.
void draw_airdrop_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(2), C::length(3), C::length(2), C::length(2)});
  const auto* wallet = screen.selected();
  draw_line(frame, rows[0], wallet ? "Wallet: " + wallet->name : std::string("No wallet selected"), {t.text}, t);
  draw_line(frame, rows[1],
            wallet ? "Network: " + resolve_wallet_rpc(screen.config, *wallet).second : "Unknown network", {t.yellow},
            t);
  Block b = Block::bordered();
  b.with_title(Line(" Amount (0-5 SOL) ")).with_border_style(Style().foreground(t.sapphire));
  Paragraph amount{Text(Line(std::string(w.airdrop.amount.value()) + " SOL"))};
  amount.with_block(std::move(b))
      .with_style(Style().foreground(t.text).background(t.surface1).add(kBold))
      .aligned(Alignment::Center);
  frame.render_widget(amount, rows[2]);
  // With no status text the row stays blank.
  if (screen.status().text) {
    // A failure in red; progress and success in yellow.
    const bool failed = screen.status().kind == StatusKind::Error;
    draw_line(frame, rows[3], *screen.status().text, {failed ? t.red : t.yellow}, t);
  }
  draw_line(frame, rows[4], "[Enter] Request Airdrop  [Esc] Cancel", {t.overlay0}, t);
}

// Rows, in order: wallet, token, token balance, recipient box, amount box, status and key hints.
void draw_token_transfer_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(
      inner, {C::length(2), C::length(2), C::length(2), C::length(3), C::length(3), C::length(2), C::length(2)});
  const std::string label = transfer_token_text(screen);
  draw_line(frame, rows[0], from_line(screen), {t.sapphire}, t);
  const auto& token = w.transfer.token;
  std::string token_row = "Token: Unknown";
  // Uses the token's name when known, else its shortened mint. For example, "Token: USDC (USD
  // Coin)".
  if (token) token_row = "Token: " + label + " (" + (token->name ? *token->name : vorn_wallet::short_mint(*token)) + ")";
  draw_line(frame, rows[1], token_row, {t.yellow}, t);
  // The balance is the token's own UI amount with its label, not the wallet's SOL balance. It is
  // "0" when no token is set.
  std::string balance = screen.config.settings.hide_balance ? "******" : token ? token->amount_ui + " " + label : "0";
  draw_line(frame, rows[2], "Balance: " + balance, {t.overlay0}, t);
  recipient_box(frame, rows[3], screen);
  amount_box(frame, rows[4], screen, label);
  draw_status_row(frame, rows[5], screen.status().text, t);
  draw_key_hints(frame, rows[6], "[Tab] Switch Field  [M] Max  [Enter] Review  [Esc] Cancel", t);
}

void draw_token_transfer_confirm_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  const bool held = held_in_review(screen);
  const StatusLine hold = hold_line(screen);
  // A held transfer gets its wrapped text's rows, up to 10 and at least 2. Otherwise the warning
  // row is 2 high.
  const std::uint16_t said = held ? std::max<std::uint16_t>(status_rows(hold, inner.width, 10), 2) : 2;
  const std::string label = transfer_token_text(screen);
  const std::string to_text = "To: " + std::string(w.transfer.recipient.value());
  // The recipient wraps whole; it, the amount and how to answer stay in view
  // on a short screen, beside the refusal the dialog keeps below them.
  std::vector<Line> to_lines = wrapped_lines(Line(to_text), inner.width);
  for (auto& line : to_lines) line.alignment = Alignment::Center;
  // Allots one row per wrapped recipient line, between 1 and 4. For example, 6 wrapped lines get 4
  // rows and the rest are cut.
  const auto to_rows = static_cast<std::uint16_t>(std::clamp<std::size_t>(to_lines.size(), 1, 4));
  // The token is named by the amount too: its own row goes first.
  const std::array<RankedRow, 6> ranked = {
      {{2, 1, 2}, {2, 1, 5}, {2, 1, 0}, {std::max<std::uint16_t>(3, to_rows), to_rows, 1}, {said, 1, 4}, {2, 1, 3}}};
  const auto rows = ranked_rows(inner, ranked);
  draw_line(frame, rows[0], from_line(screen), {t.sapphire}, t);
  draw_line(frame, rows[1], "Token: " + label, {t.yellow}, t);
  draw_line(frame, rows[2], "Amount: " + std::string(w.transfer.amount.value()) + " " + label, {t.green, true}, t);
  // to_lines is moved here and not read again.
  Paragraph to{Text(std::move(to_lines))};
  to.with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(to, rows[3]);
  const bool under_way = transaction_under_way(w, screen.money);
  // Shows the hold text when held. Otherwise it shows the under-way heading in bold yellow, or the
  // cannot-be-undone warning.
  if (auto said_hold = held ? wrapped_status_paragraph(hold, t, t.base) : std::nullopt)
    frame.render_widget(*said_hold, rows[4]);
  else
    draw_line(frame, rows[4], std::string(under_way ? kUnderWay : std::string_view("⚠ This action cannot be undone!")),
              {t.yellow, under_way}, t);
  // While nothing is under way, the token confirm shows fixed [Y]/[N] hints rather than the
  // configured approve/deny keys.
  draw_key_hints(frame, rows[5], under_way ? kLeaveUnderWay : std::string_view("[Y] Confirm  [N/Esc] Cancel"), t);
}

// Counts the empty token accounts gathered in the transfer state. rows[3] is left empty as a
// spacer before the question.
void draw_close_empty_tokens_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const std::size_t n = screen.wallet_state.transfer.empty_token_accounts.size();
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(2), C::length(2), C::length(2), C::length(2), C::length(2)});
  draw_line(frame, rows[0], "⚠ This action cannot be undone!", {t.yellow}, t);
  draw_line(frame, rows[1],
            std::to_string(n) + " empty token account" + (n == 1 ? "" : "s") + " will be closed", {t.text}, t);
  // 0.00203 SOL per account, shown with six decimals: exact in millionths.
  const std::uint64_t millionths = n * 2030;
  // 64 bytes holds two 64-bit decimal figures, the dot and the terminator.
  char estimate[64];
  std::snprintf(estimate, sizeof estimate, "%llu.%06llu", static_cast<unsigned long long>(millionths / 1'000'000),
                static_cast<unsigned long long>(millionths % 1'000'000));
  draw_line(frame, rows[2], "Estimated rent recovery: ~" + std::string(estimate) + " SOL", {t.green}, t);
  draw_line(frame, rows[4], "Proceed with closing empty accounts?", {t.text}, t);
  draw_line(frame, rows[5], "[Y/Enter] Yes  [N/Esc] Cancel", {t.overlay0}, t);
}

void draw_close_tokens_password_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  // Uses tighter rows than the transfer prompt: 1 for the prompt, 3 for the input, then 1 each for
  // the status and hints.
  auto rows = split_vertical(inner, {C::length(1), C::length(3), C::length(1), C::length(1)});
  draw_password_prompt(frame, {rows[0], rows[1], rows[2], rows[3]},
                       "Enter wallet password to close token accounts:", w.transfer.password, screen.status().text,
                       "[Enter] Submit  [Esc] Cancel", t);
}

}  // namespace vorn::tui::ui
