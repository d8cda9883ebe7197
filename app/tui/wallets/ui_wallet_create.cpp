// The creation and import dialogs.
#include <cstdio>

#include "term/block.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_widgets.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

using vorn_wallet::DerivationType;

namespace {

// Label for the chain selector; a value outside the enum falls back to the Solana label.
std::string_view chain_text(vorn_wallet::Network n) {
  switch (n) {
    case vorn_wallet::Network::Solana: return "SOL (Solana)";
    case vorn_wallet::Network::Bitcoin: return "BTC (Bitcoin)";
    case vorn_wallet::Network::Ethereum: return "ETH (Ethereum)";
  }
  return "SOL (Solana)";
}

// Display templates with x where the account index goes. SolanaCli shows "(raw seed)" in place of
// a path, and a value outside the enum gives empty text.
std::string_view path_template(DerivationType d) {
  switch (d) {
    case DerivationType::Bip44: return "m/44'/501'/x'/0'";
    case DerivationType::SolanaCli: return "(raw seed)";
    case DerivationType::SolanaLegacy: return "m/44'/501'/x'";
    case DerivationType::LedgerLive: return "m/44'/501'/x'/0'/0'";
  }
  return "";
}

// A line in red in place of a row's usual text when a status message is shown.
void draw_status_or(Frame& frame, Rect area, const WalletScreen& screen, std::string_view usual,
                    const Color& usual_color) {
  const auto& t = screen.theme;
  if (screen.status().text) {
    draw_centered(frame, area, *screen.status().text, t.red, t);
  } else if (!usual.empty()) {
    draw_centered(frame, area, usual, usual_color, t);
  }
}

void draw_choice_box(Frame& frame, Rect area, const Theme& t, bool focused, std::string text) {
  // When focused, the border and the text are yellow and the text is bold; when unfocused, the
  // border is overlay0 and the text uses the theme's text color.
  const Block box = input_box("", focused ? t.yellow : t.overlay0, t);
  frame.render_widget(box, area);
  Style style = Style().foreground(focused ? t.yellow : t.text);
  if (focused) style.add(kBold);
  Paragraph p(Text(Line(Span(std::move(text), style))));
  p.aligned(Alignment::Center);
  frame.render_widget(p, box.inner(area));
}

// Counts runs of non-space characters one UTF-8 character at a time. Continuation bytes (10xxxxxx)
// are joined to their lead byte, so a multi-byte space is tested whole. Example: "  a b  " gives
// 2.
std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    // Split at any white space, ASCII or Unicode (the trim helper knows them).
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::string_view ch = text.substr(i, next - i);
    const bool space = trimmed(ch).empty();
    // A word is counted at each change from space to non-space.
    if (!space && !in_word) ++words;
    in_word = !space;
    i = next;
  }
  return words;
}

}  // namespace

void draw_select_chain_network_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  // Five rows: hint, chain box, network box, status, key hints.
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 3, 3, 2, 2});
  draw_centered(frame, rows[0], "Use ←/→ to change, ↑/↓ to navigate", t.text, t);
  // chain_network_row picks the focused box: 0 is the chain, 1 is the network.
  draw_choice_box(frame, rows[1], t, w.creation.chain_network_row == 0,
                  std::string(focus_marker(w.creation.chain_network_row == 0)) + "Chain: ◄ " +
                      std::string(chain_text(w.creation.chain)) + " ►");
  draw_choice_box(frame, rows[2], t, w.creation.chain_network_row == 1,
                  std::string(focus_marker(w.creation.chain_network_row == 1)) + "Network: ◄ " +
                      std::string(network_label(w.creation.network)) + " ►");
  // The status row is drawn only when status_paragraph returns a paragraph; otherwise it stays
  // empty.
  if (auto p = status_paragraph(screen.status().text, screen.status().kind, t, t.base)) {
    frame.render_widget(*p, rows[3]);
  }
  draw_centered(frame, rows[4], "[Enter] Continue  [Esc] Cancel", t.overlay0, t);
}

void draw_create_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 3, 3, 2});
  draw_centered(frame, rows[0], "Enter wallet name:", t.text, t);
  // The trailing underscore is the cursor mark.
  Paragraph name(Text(Line(
      Span("> " + std::string(screen.wallet_state.creation.name_input.value()) + "_", Style().foreground(t.yellow)))));
  name.with_block(input_box("Wallet Name", t.text, t));
  frame.render_widget(name, rows[1]);
  // A status message takes the place of the fixed network line.
  draw_status_or(frame, rows[2], screen, "Network: Solana (SOL)", t.sapphire);
  draw_centered(frame, rows[3], "[Enter] Continue  [Esc] Cancel", t.overlay0, t);
}

void draw_import_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 2, 2, 2});
  draw_centered(frame, rows[0], "Choose import method:", t.text, t);
  draw_centered_lines(frame, rows[1], {key_choice("[P]", " Private key", "", t.text, t)}, t);
  draw_centered_lines(frame, rows[2], {key_choice("[S]", " Seed phrase (12/24 words)", "", t.text, t)}, t);
  draw_centered(frame, rows[3], "[Esc] Cancel", t.overlay0, t);
}

void draw_select_derivation_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  auto rows = dialog_rows(open_dialog(frame, screen), {3, 4, 4, 3, 2});
  draw_centered_lines(frame, rows[0],
                      {Line("Where was this seed phrase created?"),
                       Line("(Different wallets use different derivation methods)")},
                      t, true);
  // The path shown for the recommended choice is the Bip44 template with account 0.
  draw_centered_lines(frame, rows[1],
                      {key_choice("[B]", " Web/Mobile Wallet ", "(recommended)", t.green, t),
                       Line(Span("Phantom, Backpack, Solflare, Trust Wallet, etc.", Style().foreground(t.overlay0))),
                       Line(Span("Path: m/44'/501'/0'/0'", Style().foreground(t.overlay0)))},
                      t);
  draw_centered_lines(frame, rows[2],
                      {key_choice("[S]", " Solana CLI", "", t.text, t),
                       Line(Span("solana-keygen recover / generate", Style().foreground(t.overlay0))),
                       Line(Span("Path: (raw seed)", Style().foreground(t.overlay0)))},
                      t);
  draw_centered(frame, rows[3], "Using the wrong type will result in a different wallet address!", t.yellow, t);
  draw_centered(frame, rows[4], "[Esc] Cancel", t.overlay0, t);
}

void draw_import_seed_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  // The layout depends on manual_derivation. With it off, the rows are prompt, phrase, status,
  // toggle, warning and hints. With it on, a derivation row follows the toggle, so rows after it
  // are indexed through next.
  std::vector<std::uint16_t> heights = {2, 5, 2, 2};
  if (w.creation.manual_derivation) heights.push_back(2);
  heights.push_back(2);
  heights.push_back(2);
  auto rows = dialog_rows(open_dialog(frame, screen), heights);
  draw_centered(frame, rows[0], "Enter 12 or 24 words separated by spaces:", t.text, t);
  // seed_focus 0 is the phrase entry, 1 the manual toggle, and 2 the derivation row, which is
  // drawn only in manual mode.
  const bool entry = w.creation.seed_focus == 0;
  Paragraph phrase(Text(Line(
      Span("> " + std::string(w.creation.seed_input.value()) + (entry ? "▌" : ""), Style().foreground(t.yellow)))));
  phrase.with_block(input_box("Seed Phrase", entry ? t.yellow : t.overlay0, t)).wrapped(Wrap{.trim = false});
  frame.render_widget(phrase, rows[1]);
  // The live word count is shown unless a status message replaces it.
  draw_status_or(frame, rows[2], screen,
                 "Words: " + std::to_string(word_count(w.creation.seed_input.value())) + " (need 12 or 24)",
                 t.sapphire);
  const bool on_toggle = w.creation.seed_focus == 1;
  draw_centered(frame, rows[3],
                std::string(focus_marker(on_toggle)) + (w.creation.manual_derivation ? "[x]" : "[ ]") +
                    " Manual derivation " +
                    (w.creation.manual_derivation ? "(manual: skip auto-detect)" : "(auto: check all derivations)"),
                on_toggle ? t.yellow : t.text, t, on_toggle);
  // next starts at 4, the first row after the toggle, so the warning lands in row 4 or 5 depending
  // on the optional derivation row.
  std::size_t next = 4;
  if (w.creation.manual_derivation) {
    const bool on_scheme = w.creation.seed_focus == 2;
    draw_centered(frame, rows[next++],
                  std::string(focus_marker(on_scheme)) +
                      "Derivation: " + std::string(derivation_label(w.creation.derivation_type)) + " (" +
                      std::string(path_template(w.creation.derivation_type)) + ")",
                  on_scheme ? t.yellow : t.sapphire, t, on_scheme);
  }
  draw_centered(frame, rows[next++], "Warning: Never share your seed phrase!", t.red, t);
  draw_centered(frame, rows[next], "[Tab/↑↓] Navigate  [Space/Enter] Toggle  [Enter] Import  [Esc] Cancel", t.overlay0, t);
}

void draw_import_private_key_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 6, 2, 2, 2, 2});
  draw_centered(frame, rows[0], "Enter private key (base58 or hex):", t.text, t);
  const bool entry = w.creation.private_key_focus == 0;
  const std::string_view value = w.creation.private_key_input.value();
  std::string shown = "> ";
  if (w.creation.mask_private_key) {
    // When masked, one star is drawn per byte of input, so a multi-byte character shows as several
    // stars.
    shown.append(value.size(), '*');
  } else {
    shown.append(value);
  }
  if (entry) shown += "▌";
  Paragraph key(Text(Line(Span(std::move(shown), Style().foreground(t.yellow)))));
  key.with_block(input_box("Private Key", entry ? t.yellow : t.overlay0, t)).wrapped(Wrap{.trim = false});
  frame.render_widget(key, rows[1]);
  const bool on_box = w.creation.private_key_focus == 1;
  // The box is checked when the key is visible, which is the opposite of mask_private_key.
  draw_centered(frame, rows[2],
                std::string(focus_marker(on_box)) + (w.creation.mask_private_key ? "[ ]" : "[x]") + " Show private key",
                on_box ? t.yellow : t.text, t, on_box);
  // The length shown is a byte count, not a character count.
  draw_status_or(frame, rows[3], screen, "Length: " + std::to_string(value.size()) + " chars", t.sapphire);
  draw_centered(frame, rows[4], "Warning: Never share your private key!", t.red, t);
  draw_centered(frame, rows[5], "[Tab/↑↓] Navigate  [Space] Toggle  [Enter] Submit  [Esc] Cancel", t.overlay0, t);
}

void draw_select_protection_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 2, 2, 2, 2, 3, 2});
  draw_centered(frame, rows[0], "Choose wallet protection:", t.text, t);
  // Prefers the name already accepted; before one is set, falls back to the trimmed text of the
  // name entry.
  const std::string name = screen.wallet_state.creation.pending_wallet_name.value_or(
      std::string(trimmed(screen.wallet_state.creation.name_input.value())));
  draw_centered(frame, rows[1], "Wallet: " + name, t.sapphire, t);
  draw_centered_lines(frame, rows[2], {key_choice("[P]", " Password protected ", "(recommended)", t.green, t)}, t);
  draw_centered_lines(frame, rows[3], {key_choice("[K]", " Key file protected ", "(file or HTTPS URL)", t.sapphire, t)}, t);
  draw_centered_lines(frame, rows[4], {key_choice("[C]", " Cleartext ", "(NO PROTECTION - DANGER)", t.red, t)}, t);
  draw_centered_lines(frame, rows[5],
                      {Line(Span("Cleartext wallets store keys unprotected!", Style().foreground(t.red))),
                       Line(Span("Anyone with file access can steal your funds.", Style().foreground(t.red)))},
                      t, true);
  draw_centered(frame, rows[6], "[Esc] Cancel", t.overlay0, t);
}

void draw_enter_key_file_path_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 2, 3, 2, 2});
  draw_centered(frame, rows[0], "Enter path to key file (local file or HTTPS URL):", t.text, t);
  // The name accepted in Create; the entry below holds the location.
  draw_centered(frame, rows[1], "Wallet: " + w.creation.pending_wallet_name.value_or(""), t.sapphire, t);
  // The entry keeps the bar cursor whether or not a status is shown.
  Paragraph path(Text(Line(Span(std::string(w.creation.key_file_input.value()) + "▌", Style().foreground(t.green)))));
  path.with_block(input_box("", t.yellow, t));
  frame.render_widget(path, rows[2]);
  draw_centered(frame, rows[3], "File must be at least 8 bytes. Supports HTTPS URLs.", t.overlay0, t);
  // A status message takes the place of the key hints row.
  draw_status_or(frame, rows[4], screen, "[Enter] Confirm  [p] Paste  [Esc] Cancel", t.overlay0);
}

namespace {
void draw_password_dialog(Frame& frame, const WalletScreen& screen, bool confirm) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 3, 2, 2});
  draw_centered(frame, rows[0], confirm ? "Confirm password:" : "Enter password:", t.text, t);
  // One "*" per byte; the secret itself never reaches a cell.
  const std::size_t bytes = confirm ? w.creation.password_confirm.size() : w.creation.password.size();
  Paragraph box(Text(Line(Span("> " + std::string(bytes, '*') + "▌", Style().foreground(t.yellow).background(t.base)))));
  box.with_block(input_box(confirm ? "Confirm Password" : "Password", t.text, t));
  frame.render_widget(box, rows[1]);
  // The confirm dialog has no hint text, so its row shows only a status message or stays blank.
  if (confirm) {
    draw_status_or(frame, rows[2], screen, "", t.text);
  } else {
    draw_status_or(frame, rows[2], screen, "Use a strong password (8+ characters)", t.overlay0);
  }
  draw_centered(frame, rows[3], confirm ? "[Enter] Confirm  [Esc] Cancel" : "[Enter] Continue  [Esc] Cancel", t.overlay0, t);
}
}  // namespace

// Both dialogs share one layout; only the field whose length is shown, the titles and the hints
// differ.
void draw_set_password_dialog(Frame& frame, const WalletScreen& screen) { draw_password_dialog(frame, screen, false); }
void draw_confirm_password_dialog(Frame& frame, const WalletScreen& screen) {
  draw_password_dialog(frame, screen, true);
}

void draw_import_checking_balances_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 2, 2});
  // The glyph comes from screen.spinner, so it changes as that value changes between frames.
  draw_centered(frame, rows[0],
                std::string(spinner_glyph(screen.spinner)) + " Checking balances for all derivation types...", t.text,
                t);
  // The status text, such as progress, replaces the default wait message.
  draw_centered(frame, rows[1], screen.status().text.value_or("Please wait..."), t.yellow, t);
  draw_centered(frame, rows[2], "[Esc] Cancel", t.overlay0, t);
}

void draw_import_select_candidate_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  // As many candidates as fit, three rows each; the window follows the cursor.
  const std::size_t n = w.creation.derivation_candidates.size();
  // After 4 rows for header and footer, each candidate takes 3 rows, and at least one always fits.
  // Example: an inner height of 16 fits (16 - 4) / 3 = 4.
  const std::size_t fit = std::max<std::size_t>(1, inner.height > 4 ? (inner.height - 4u) / 3u : 1u);
  const std::size_t shown = std::min(n, fit);
  // The window scrolls only once the cursor passes its bottom, and then keeps the cursor on the
  // last row. Example: with 10 candidates, 4 shown and selected 6, top is 3 and candidates 3 to 6
  // are shown.
  const std::size_t top = w.creation.candidate_selected >= shown ? w.creation.candidate_selected + 1 - shown : 0;
  std::vector<std::uint16_t> heights = {2};
  for (std::size_t i = 0; i < shown; ++i) heights.push_back(3);
  heights.push_back(2);
  auto rows = dialog_rows(inner, heights);
  // The 1-based position counter appears only when not every candidate fits.
  const std::string position =
      n > shown ? " (" + std::to_string(w.creation.candidate_selected + 1) + "/" + std::to_string(n) + ")"
                : std::string();
  draw_centered(frame, rows[0], screen.status().text.value_or("Select derivation type:") + position, t.text, t);
  for (std::size_t i = top; i < top + shown && i < n; ++i) {
    const auto& c = w.creation.derivation_candidates[i];
    const bool selected = i == w.creation.candidate_selected;
    Style label = Style().foreground(selected ? t.yellow : t.text);
    if (selected) label.add(kBold);
    Line first({Span(std::string(focus_marker(selected)) + std::string(derivation_label(c.derivation_type)) + " ", label),
                Span("(" + vorn_wallet::path_string_with_account(c.derivation_type, c.account_index) + ")",
                     Style().foreground(t.overlay0))});
    std::vector<Span> second{Span("    "), Span(c.address, Style().foreground(t.sapphire))};
    // No balance yet shows "checking..."; zero is shown dim; any other balance is shown in green.
    if (!c.balance) {
      second.emplace_back(" (checking...)", Style().foreground(t.overlay0));
    } else if (*c.balance == 0) {
      second.emplace_back(" (0 SOL)", Style().foreground(t.overlay0));
    } else {
      char text[64];
      // Balances are lamports, divided by 1e9 and printed with six decimals: 1500000000 shows as
      // 1.500000 SOL.
      std::snprintf(text, sizeof text, " (%.6f SOL)", static_cast<double>(*c.balance) / 1'000'000'000.0);
      second.emplace_back(text, Style().foreground(t.green));
    }
    Paragraph p{Text({std::move(first), Line(std::move(second))})};
    p.with_style(Style().foreground(t.text).background(t.base));
    // The row index is offset by the window top, so the first visible candidate lands right under
    // the header.
    frame.render_widget(p, rows[1 + i - top]);
  }
  // The footer takes the last row, index 1 + shown, after the candidate rows.
  draw_centered(frame, rows[1 + shown], "[↑/↓] Navigate  [Enter] Select  [m] Manual index  [Esc] Cancel", t.overlay0, t);
}

void draw_import_manual_account_index_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  auto rows = dialog_rows(open_dialog(frame, screen), {2, 2, 2, 1, 3, 2});
  const auto d = w.creation.manual_derivation_type;
  draw_centered(frame, rows[0],
                "Derivation: " + std::string(derivation_label(d)) + " (" + std::string(path_template(d)) + ")", t.text, t);
  // The path preview follows the typed index, and an empty or unparsable index previews as account
  // 0. SolanaCli takes no index, so a note replaces its path.
  const std::string path = d == DerivationType::SolanaCli
                               ? "(this derivation doesn't support account indices)"
                               : vorn_wallet::path_string_with_account(
                                     d, parse_u32(trimmed(w.creation.account_index_input.value())).value_or(0));
  draw_centered(frame, rows[1], "Path: " + path, t.yellow, t);
  // Here an error gets its own row, so the prompt and the entry stay visible next to it.
  if (screen.status().text) draw_centered(frame, rows[2], *screen.status().text, t.red, t);
  draw_centered(frame, rows[3], "Enter account index (0-999999):", t.text, t);
  Paragraph index(
      Text(Line(Span(std::string(w.creation.account_index_input.value()) + "▌", Style().foreground(t.green)))));
  index.with_block(input_box("", t.sapphire, t)).aligned(Alignment::Center);
  frame.render_widget(index, rows[4]);
  draw_centered(frame, rows[5], "[Enter] Confirm  [Esc] Back", t.overlay0, t);
}

}  // namespace vorn::tui::ui
