// The unlock, secret display, protection change and rename dialogs.
#include <array>
#include <vector>

#include "tui/wallets/wallets_tab.hpp"
#include "term/layout.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_rows.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui/common.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

using C = Constraint;

// The name of the dialog's wallet, or "Unknown" when there is none.
std::string wallet_name(const WalletScreen& screen) {
  const auto* w = screen.dialog_wallet();
  return w ? w->name : std::string("Unknown");
}

// Numbered words, four to a line: "1. w1  2. w2  3. w3  4. w4". The lines are
// wiping buffers: a secret never sits in a block released unwiped.
std::vector<vorn_wallet::SecretString> seed_grid(std::string_view phrase) {
  // Words split at blanks are numbered from 1, so "a b c d e" becomes "1. a  2. b  3. c  4. d" and
  // "5. e". Runs of blanks and leading or trailing blanks give no empty words.
  std::vector<vorn_wallet::SecretString> lines;
  lines.reserve(phrase.size() / 8 + 2);
  vorn_wallet::SecretString line;
  // Room for the whole phrase plus the numbering is reserved up front, so filling one line need
  // not grow its buffer.
  line.reserve(phrase.size() + 64);
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < phrase.size()) {
    while (i < phrase.size() && is_blank(phrase[i])) ++i;
    const std::size_t start = i;
    while (i < phrase.size() && !is_blank(phrase[i])) ++i;
    // Only trailing blanks are left, so no word starts here.
    if (start == i) break;
    if (n % 4 != 0) line.append("  ");
    const std::string number = std::to_string(++n) + ". ";
    line.append(number);
    line.append(phrase.substr(start, i - start));
    if (n % 4 == 0) {
      lines.push_back(std::move(line));
      // The moved-from line is replaced by a fresh buffer with the same reservation for the next
      // four words.
      line = vorn_wallet::SecretString();
      line.reserve(phrase.size() + 64);
    }
  }
  // Keeps a last line of fewer than four words.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// A box whose text goes straight from the secret's own buffer into the cells,
// wrapped at blanks (the blank at a break is dropped; `trim` drops every
// leading blank of a row), so no ordinary string ever holds it.
void draw_secret_box(Frame& frame, Rect area, std::string_view title,
                     const std::vector<vorn_wallet::SecretString>& lines, Color fg, bool trim, const Theme& t) {
  Block b = Block::bordered();
  b.with_title(Line(" " + std::string(title) + " ")).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(b, area);
  const Rect inner = b.inner(area);
  // With no room for text, only the border is drawn.
  if (inner.width == 0) return;
  const Style style = Style().foreground(fg).background(t.base);
  std::uint16_t y = inner.y;
  for (const auto& secret : lines) {
    std::string_view rest = secret.view();
    do {
      // Rows past the box's bottom are dropped, and the rest of the secret is not drawn.
      if (y >= inner.bottom()) return;
      if (trim) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      }
      std::size_t cut = rest.size();
      std::size_t next = rest.size();
      // A row longer than the width breaks at the last blank within the first width + 1
      // characters, so a blank just past the edge still counts. With no blank, or one only at the
      // start, the row is cut hard at the width. Example: width 8, "abc defgh ij" draws "abc" and
      // then "defgh ij".
      if (rest.size() > inner.width) {
        const std::size_t blank = rest.substr(0, std::size_t{inner.width} + 1).rfind(' ');
        if (blank == std::string_view::npos || blank == 0) {
          cut = next = inner.width;
        } else {
          cut = blank;
          next = blank + 1;
        }
      }
      // The text is written straight from the view into the buffer, at most the inner width.
      frame.buffer().set_stringn(inner.x, y, rest.substr(0, cut), inner.width, style);
      rest.remove_prefix(next);
      ++y;
    } while (!rest.empty());
  }
}

}  // namespace

void draw_enter_password_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(2), C::length(3), C::length(2), C::length(2)});
  draw_line(frame, rows[0], "Wallet: " + wallet_name(screen), {t.sapphire}, t);
  // Its status is the question's own line, which the dialog frame draws whole.
  draw_password_prompt(frame, {rows[1], rows[2], rows[3], rows[4]}, "Enter password to unlock wallet:",
                       w.secrets.password, std::nullopt, "[Enter] Unlock  [Esc] Cancel", t);
}

void draw_show_seed_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  // Rows are, in order: the warning, the wallet name, the seed box (8 rows), the key box (5 rows)
  // and the hint.
  auto rows = split_vertical(inner, {C::length(2), C::length(2), C::length(8), C::length(5), C::length(2)});
  draw_line(frame, rows[0], "Write this down and store safely! Select text with mouse to copy.", {t.red, true}, t);
  draw_line(frame, rows[1], "Wallet: " + wallet_name(screen), {t.sapphire}, t);
  // Before decryption the placeholder goes through the same boxes; in the grid it reads "1.
  // Decryption  2. required...".
  const std::string_view placeholder = "Decryption required...";
  const auto& seed = w.secrets.revealed_seed_phrase;
  draw_secret_box(frame, rows[2], "Seed Phrase (12/24 words)", seed_grid(seed ? seed->view() : placeholder), t.yellow,
                  false, t);
  std::vector<vorn_wallet::SecretString> key;
  // The key is a single line; trim drops the leading blanks of each row after a break.
  key.emplace_back(w.secrets.revealed_private_key ? w.secrets.revealed_private_key->view() : placeholder);
  draw_secret_box(frame, rows[3], "Private Key (Base58)", key, t.mauve, true, t);
  draw_line(frame, rows[4], "[Esc] Close (clear from memory)", {t.overlay0}, t);
}

void draw_change_protection_current_password_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(3), C::length(2), C::length(2)});
  draw_password_prompt(frame, {rows[0], rows[1], rows[2], rows[3]}, "Enter your current password to decrypt wallet:",
                       w.secrets.password, screen.status().text, "[Enter] Verify  [Esc] Cancel", t);
}

void draw_change_protection_select_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  static constexpr std::array<std::string_view, 3> kOptions = {
      "[C]leartext - No password (convenient but insecure)",
      "[P]assword - Encrypt with password (recommended)",
      "Key[F]ile - Encrypt with file/URL contents",
  };
  static constexpr std::string_view kHints = "[↑/↓/c/p/f] Choose  [Enter] Select  [Esc] Cancel";
  const auto* wallet = screen.dialog_wallet();
  // The wallet's current level marks its option with "(current)"; without a wallet there is no
  // mark.
  const std::optional<std::size_t> current =
      wallet ? std::optional<std::size_t>(protection_row(wallet->protection_level)) : std::nullopt;
  // Each option wraps under its marker, so a narrow dialog reads it to its end.
  std::vector<std::vector<Line>> options;
  std::size_t option_rows = 0;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const bool on = i == w.secrets.protection_selected;
    Style style = Style().foreground(on ? t.yellow : t.text).background(t.base);
    if (on) style = style.add(kBold);
    const Line option(Span((on ? "▶ " : "  ") + std::string(kOptions[i]) + (current == i ? " (current)" : ""), style));
    // Each option is wrapped to the inner width by wrapped_lines, and its rows are counted for the
    // spacing test below.
    options.push_back(wrapped_lines(option, inner.width, 2));
    option_rows += options.back().size();
  }
  // Keeps at least one row for the hints even when key_hint_rows yields none.
  const std::size_t hint_rows = std::max<std::size_t>(key_hint_rows(kHints, inner.width).size(), 1);
  std::vector<Line> lines =
      wrapped_lines(Line(Span("Select new protection level:", Style().foreground(t.text).background(t.base))), inner.width);
  for (auto& line : lines) line.alignment = Alignment::Center;
  lines.emplace_back("");
  // A blank row between options while they fit with it.
  const bool spaced = lines.size() + option_rows + kOptions.size() + hint_rows <= inner.height;
  for (auto& option : options) {
    for (auto& row : option) lines.push_back(std::move(row));
    if (spaced) lines.emplace_back("");
  }
  // The body is clipped to the inner height, and the hints get what is left, which may be no rows
  // at all.
  const auto body_height = static_cast<std::uint16_t>(std::min<std::size_t>(lines.size(), inner.height));
  Paragraph body{Text(std::move(lines))};
  body.with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(body, Rect{inner.x, inner.y, inner.width, body_height});
  const Rect hint{inner.x, static_cast<std::uint16_t>(inner.y + body_height), inner.width,
                  static_cast<std::uint16_t>(inner.height - body_height)};
  // A status that is not a success takes the hint rows in place of the keys.
  if (screen.status() && screen.status().kind != StatusKind::Success) {
    draw_status_row(frame, hint, screen.status().text, t);
  } else {
    draw_key_hints(frame, hint, kHints, t);
  }
}

void draw_change_protection_new_password_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  // Rows are, in order: the prompt, the new password box, the confirmation box, the status and the
  // hint.
  auto rows = split_vertical(inner, {C::length(2), C::length(3), C::length(3), C::length(2), C::length(2)});
  draw_line(frame, rows[0], "Enter new password (minimum 8 characters):", {t.text}, t);
  draw_password_box(frame, rows[1], w.secrets.new_password, "New Password", t);
  draw_password_box(frame, rows[2], w.secrets.new_password_confirm, "Confirm New Password", t);
  draw_status_row(frame, rows[3], screen.status().text, t);
  draw_line(frame, rows[4], "[Tab] Switch Field  [Enter] Confirm  [Esc] Cancel", {t.overlay0}, t);
}

void draw_change_protection_key_file_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(3), C::length(2), C::length(2)});
  draw_line(frame, rows[0], "Enter local file path or HTTPS URL:", {t.text}, t);
  // The typed path is shown after "> " with "_" as the cursor.
  draw_field_box(frame, rows[1], "KeyFile Path", "> " + std::string(w.secrets.key_file_input.value()) + "_", t.text,
                 t.yellow, t);
  draw_status_row(frame, rows[2], screen.status().text, t);
  draw_line(frame, rows[3], "[Enter] Validate & Apply  [Esc] Cancel", {t.overlay0}, t);
}

void draw_rename_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const Rect inner = open_dialog(frame, screen);
  auto rows = split_vertical(inner, {C::length(2), C::length(3), C::length(2)});
  draw_line(frame, rows[0], "Enter new wallet name:", {t.text}, t);
  // The typed name is shown after "> " with "_" as the cursor.
  draw_field_box(frame, rows[1], "New Name", "> " + std::string(w.rename.name.value()) + "_", t.text, t.yellow, t);
  // A refused name says why in place of the hint; the typed name stays.
  if (screen.status() && screen.status().kind != StatusKind::Success) {
    draw_status_row(frame, rows[2], screen.status().text, t);
  } else {
    draw_line(frame, rows[2], "[Enter] Save  [Esc] Cancel", {t.overlay0}, t);
  }
}

}  // namespace vorn::tui::ui
