// The Details, Receive and Token Details dialogs.
#include <algorithm>

#include "config/text.hpp"
#include "term/block.hpp"
#include "term/clear.hpp"
#include "tui/wallets/qr_code.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_rows.hpp"
#include "tui/wallets/ui_wallet_widgets.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

// Upper bound on the token name column. Rows shrink it to what the width leaves after the amount
// column, and the header row caps its own name part by it as well.
constexpr std::size_t kTokenNameColumn = 44;
// Smallest amount column. It grows to the widest amount shown plus one cell, so the amounts always
// keep a gap before them.
constexpr std::size_t kTokenAmountColumn = 18;



// Right-aligns by inserting spaces in front, measured in display cells through Line(text).width()
// rather than bytes. Text already `width` cells or wider comes back unchanged, never cut. Example:
// "12.5" padded to 12 gains 8 spaces.
std::string pad_left(std::string text, std::size_t width) {
  const std::size_t w = Line(text).width();
  if (w < width) text.insert(0, width - w, ' ');
  return text;
}

// A bordered, titled box in text-on-base colours shared by the Address, Balance, Sends, Settings
// and Tokens sections. Callers render it, then draw their content into its inner() rect.
Block section(std::string_view title, const Theme& t) {
  return Block::bordered().with_title(Line(std::string(title))).with_style(Style().foreground(t.text).background(t.base));
}

std::string_view protection_label(vorn_wallet::ProtectionLevel p) {
  switch (p) {
    case vorn_wallet::ProtectionLevel::Cleartext: return "CLEARTEXT (no password)";
    case vorn_wallet::ProtectionLevel::Password: return "PASSWORD";
    case vorn_wallet::ProtectionLevel::KeyFile: return "KEYFILE";
  }
  // Reached only for a value outside the three enumerators, which then reads as PASSWORD.
  return "PASSWORD";
}

// Choice rows get the " ◄►" marker when selected. An Editable row shows the live input buffer
// while it is being edited. A Readonly value stays dim even when selected.
enum class RowKind : std::uint8_t { Choice, Readonly, Editable };

// A row counts as selected when details.row equals `index`. `index` is the row's fixed slot (0 to
// 5), not its position among the lines: with no key file path, slot 4 is skipped and Key Hash
// stays 5.
Line setting_row(const WalletScreen& screen, RowKind kind, std::size_t index, std::string_view label,
                 std::string value) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const bool selected = w.details.row == index;
  const Style marker = selected ? Style().foreground(t.yellow).background(t.base).add(kBold)
                                : Style().foreground(t.overlay0).background(t.base);
  const Style name = selected ? Style().foreground(t.text).background(t.base).add(kBold)
                              : Style().foreground(t.overlay0).background(t.base);
  Style shown;
  switch (kind) {
    case RowKind::Choice:
      shown = selected ? Style().foreground(t.yellow).add(kBold) : Style().foreground(t.sapphire);
      break;
    case RowKind::Editable:
      // Only the selected Editable row shows editing. Its passed-in `value` is then replaced by
      // the input's text plus a "_" caret.
      if (selected && w.details.editing) {
        shown = Style().foreground(t.sapphire).add(kBold);
        value = std::string(w.details.input.value()) + "_";
      } else {
        shown = selected ? Style().foreground(t.yellow).add(kBold) : Style().foreground(t.text);
      }
      break;
    case RowKind::Readonly: shown = Style().foreground(t.overlay0); break;
  }
  // The marker is "> " or two spaces, so labels stay at the same column whether or not the row is
  // selected.
  std::vector<Span> spans{Span(selected ? "> " : "  ", marker), Span(std::string(label) + ": ", name),
                          Span(std::move(value), shown.background(t.base))};
  if (kind == RowKind::Choice && selected) spans.emplace_back(" ◄►", Style().foreground(t.overlay0));
  return Line(std::move(spans));
}

// Falls back in order: "name (symbol)", the name, the symbol, then the shortened mint.
std::string token_title(const vorn_wallet::TokenBalance& token) {
  if (token.name && token.symbol) return *token.name + " (" + *token.symbol + ")";
  if (token.name) return *token.name;
  if (token.symbol) return *token.symbol;
  return vorn_wallet::short_mint(token);
}

// Draws one header row, then tokens from token_scroll onward, as many as fit below the header. A
// range footer follows when the list holds more tokens than that room. Example: height 6 gives
// room 5; with scroll 3 and 12 tokens, end = min(12, 8) = 8, so tokens 3 to 7 show and the footer
// reads "(4-8 of 12)".
void draw_token_table(Frame& frame, Rect area, const WalletScreen& screen,
                      const std::vector<vorn_wallet::TokenBalance>& tokens) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const bool hide = screen.config.settings.hide_balance;
  // Fewer than two rows leave room for no token rows, only the header.
  const std::size_t room = area.height >= 2 ? area.height - 1u : 0u;
  const std::size_t end = std::min(tokens.size(), w.details.token_scroll + room);
  // Hidden balances show a fixed mask, and zero amounts show "[empty]" instead of amount_ui.
  const auto amount_of = [hide](const vorn_wallet::TokenBalance& token) {
    return hide ? std::string("******") : (token.amount != 0 ? token.amount_ui : std::string("[empty]"));
  };
  // A narrow row cuts the names, never the amounts or the key: the amount
  // column is as wide as the widest amount shown needs.
  std::size_t amount_column = kTokenAmountColumn;
  // Only the visible rows are measured, so the column can widen or narrow as the list scrolls.
  // Example: a 19-cell amount makes the column 20.
  for (std::size_t i = w.details.token_scroll; i < end; ++i) {
    amount_column = std::max(amount_column, text_width(amount_of(tokens[i])) + 1);
  }
  const std::size_t width = area.width;
  // The name takes what the amount column leaves, up to 44 cells. It is 0 when the amounts fill
  // the row, and then fit_width cuts every name away.
  const std::size_t name_column = std::min(kTokenNameColumn, width > amount_column ? width - amount_column : 0);
  // The hint in the header follows whether a token row is selected.
  const std::string key_note = w.details.token_selection ? " [t=transfer]" : " [Tab=select]";
  const std::size_t balance_header = 12;
  // The header's name part leaves room for the 12-cell "Balance" heading and the key note.
  // Example: width 60 with " [Tab=select]" (13) gives 60 - 12 - 13 = 35 cells.
  const std::size_t header_name =
      std::min(kTokenNameColumn, width > balance_header + key_note.size() ? width - balance_header - key_note.size() : 0);
  std::vector<Line> lines;
  const Style dim = Style().foreground(t.overlay0).background(t.base);
  lines.emplace_back(Span(pad_right(fit_width("Token", header_name), header_name) +
                              pad_left("Balance", balance_header) + key_note,
                          dim));
  for (std::size_t i = w.details.token_scroll; i < end; ++i) {
    const auto& token = tokens[i];
    // token_selection is optional; the comparison holds only when it is set and equals this index.
    const bool selected = w.details.token_selection == i;
    Style first;
    Style second;
    // The selected row uses the selection colours in bold. Held tokens are yellow when a symbol is
    // known, else sapphire, with green amounts. Empty ones are dimmed throughout.
    if (selected) {
      first = second = Style().foreground(t.selection_fg).background(t.selection_bg).add(kBold);
    } else if (token.amount != 0) {
      first = Style().foreground(token.symbol ? t.yellow : t.sapphire).background(t.base);
      second = Style().foreground(t.green).background(t.base);
    } else {
      first = second = dim;
    }
    // The "> " marker counts inside the name column, so fit_width trims the title after it.
    const std::string name = fit_width(std::string(selected ? "> " : "  ") + token_title(token), name_column);
    lines.emplace_back(std::vector<Span>{Span(pad_right(name, name_column), first),
                                         Span(pad_left(amount_of(token), amount_column), second)});
  }
  // The footer shows a 1-based first index and an inclusive last index.
  if (tokens.size() > room) {
    lines.emplace_back(Span(" (" + std::to_string(w.details.token_scroll + 1) + "-" + std::to_string(end) + " of " +
                                std::to_string(tokens.size()) + ")",
                            dim));
  }
  Paragraph p{Text(std::move(lines))};
  p.with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(p, area);
}

// The details' rows: name, address, balance, the sends kept, settings,
// tokens, then the keys and the status line. Where the dialog is short the
// name takes one row and the settings only their lines, and the rows are
// given out by what matters: the keys and the status, the balance, the sends
// kept, the address, the name, the settings; the tokens take what is left. A
// box is drawn whole or not at all.
struct DetailsRows {
  Rect name, address, balance, sends, settings, tokens, keys, status;
};

// `take` grants up to what is left, while `take_whole` grants all or nothing, so a box is never
// drawn with cut borders. The order of the calls below is the priority order. Example: key_rows 1
// and status 1 make bottom 3, so the roomy layout needs 2 + 6 + 10 + 9 + 3 = 30 rows.
DetailsRows details_rows(Rect inner, std::size_t setting_lines, std::size_t send_lines, std::uint16_t key_rows,
                         std::uint16_t status_height) {
  constexpr std::uint16_t kBox = 3, kRoomyName = 2, kRoomySettings = 10, kRoomyTokens = 9;
  // At least 3 rows are counted only for the roomy test; the real take below uses key_rows +
  // status_height.
  const auto bottom = static_cast<std::uint16_t>(std::max<int>(3, key_rows + status_height));
  const bool roomy = inner.height >= kRoomyName + 2 * kBox + kRoomySettings + kRoomyTokens + bottom;
  std::uint16_t left = inner.height;
  const auto take = [&left](std::uint16_t want) {
    const std::uint16_t got = std::min(want, left);
    left = static_cast<std::uint16_t>(left - got);
    return got;
  };
  const auto take_whole = [&left, &take](std::uint16_t want) { return want <= left ? take(want) : std::uint16_t{0}; };
  // Taken first and allowed to be partial, so the hints and status keep rows however short the
  // dialog is.
  const std::uint16_t keys_and_status = take(static_cast<std::uint16_t>(key_rows + status_height));
  const std::uint16_t balance = take_whole(kBox);
  // The Sends box holds at most 8 lines plus its two borders; a wallet with no send lines gets no
  // box.
  const std::uint16_t sends =
      send_lines == 0 ? 0 : take_whole(static_cast<std::uint16_t>(std::min<std::size_t>(send_lines, 8) + 2));
  const std::uint16_t address = take_whole(kBox);
  // The name is a plain line, not a box, so it may be squeezed to whatever is left.
  const std::uint16_t name = take(roomy ? kRoomyName : 1);
  const std::uint16_t settings =
      take_whole(roomy ? kRoomySettings : static_cast<std::uint16_t>(setting_lines + 2));
  // Outside the roomy layout the tokens take everything left, but only if at least 3 rows remain.
  // With 2 left, take_whole(3) yields 0 and the box disappears.
  const std::uint16_t tokens = take_whole(roomy ? kRoomyTokens : std::max<std::uint16_t>(left, kBox));
  // The heights were decided in priority order but are laid out top to bottom. The last rect is
  // then split into the hint rows above the status rows.
  auto rows = dialog_rows(inner, {name, address, balance, sends, settings, tokens, keys_and_status});
  auto bottom_rows = dialog_rows(rows[6], {key_rows, status_height});
  return {rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], bottom_rows[0], bottom_rows[1]};
}

}  // namespace

// The settings lines are built before the layout because, outside the roomy layout, their count
// sizes the settings box. The hint switches to Save/Cancel while a field is being edited.
void draw_details_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  const auto& k = screen.config.keybindings;
  const Rect inner = open_dialog(frame, screen);
  const std::string hint =
      w.details.editing ? "Enter Save | Esc Cancel"
                        : "[" + k.wallet_refresh_balance.to_string() + "] Bal | [" + k.wallet_receive.to_string() +
                              "] Recv | [" + k.wallet_transfer.to_string() + "] Xfer | [" +
                              k.wallet_airdrop.to_string() + "] Airdrop | [" + k.wallet_toggle_tokens.to_string() +
                              "] Tokens [" + k.wallet_close_empty.to_string() + "] Close empty | Esc Back";
  const std::size_t hint_rows = key_hint_rows(hint, inner.width).size();
  const StatusLine& status = screen.status();
  const std::uint16_t status_height = status_rows(status, inner.width, 6);
  const auto* wallet = screen.dialog_wallet();

  std::vector<Line> lines;
  if (wallet != nullptr) {
    // A wallet without its own cluster reads as devnet. Only "custom", in any letter case, makes
    // the RPC URL editable.
    const std::string cluster = wallet->custom_cluster.value_or("devnet");
    const bool custom = vorn_config::to_lower(cluster) == "custom";
    std::string rpc;
    if (custom) {
      rpc = wallet->custom_rpc_url.value_or("(enter URL)");
    } else {
      // The endpoint the wallet's jobs really use: a Settings override included.
      const std::string used = resolve_wallet_rpc(screen.config, *wallet).first;
      // An endpoint matching one of the three built-in URLs is marked [auto]; any other came from
      // Settings.
      const bool built_in = used == vorn_config::kDevnetRpcUrl || used == vorn_config::kTestnetRpcUrl ||
                            used == vorn_config::kMainnetRpcUrl;
      rpc = used + (built_in ? " [auto]" : " [Settings]");
    }
    lines.push_back(setting_row(screen, RowKind::Choice, 0, "Network", upper_ascii(cluster)));
    lines.push_back(setting_row(screen, custom ? RowKind::Editable : RowKind::Readonly, 1, "RPC URL", rpc));
    lines.push_back(setting_row(
        screen, RowKind::Editable, 2, "Auto-Refresh",
        wallet->auto_refresh_secs == 0 ? "Disabled" : std::to_string(wallet->auto_refresh_secs) + " seconds"));
    lines.push_back(setting_row(screen, RowKind::Choice, 3, "Protection",
                                std::string(protection_label(wallet->protection_level))));
    // Key file rows appear only under KeyFile protection. The hash row then always appears,
    // reading "unavailable" when no hash is returned.
    if (wallet->protection_level == vorn_wallet::ProtectionLevel::KeyFile) {
      if (wallet->key_file_path)
        lines.push_back(setting_row(screen, RowKind::Readonly, 4, "Key File", *wallet->key_file_path));
      const auto hash = vorn_wallet::keyfile_hash(*wallet);
      lines.push_back(setting_row(screen, RowKind::Readonly, 5, "Key Hash", hash ? "sha256:" + *hash : "unavailable"));
    }
  }
  // Inside the box's borders.
  std::vector<Line> sends =
      wallet != nullptr ? send_note_lines(screen, wallet->id, inner.width > 2 ? inner.width - 2u : 0u) : std::vector<Line>{};
  const DetailsRows rows =
      details_rows(inner, lines.size(), sends.size(), static_cast<std::uint16_t>(hint_rows), status_height);
  // Hint and status first: they show even without a wallet.
  draw_key_hints(frame, rows.keys, hint, t);
  if (auto p = wrapped_status_paragraph(status, t, t.base)) frame.render_widget(*p, rows.status);
  if (wallet == nullptr) return;
  const std::string ticker(vorn_wallet::network_ticker(wallet->network));
  // The header shows the wallet's own cluster uppercased, or else the network label from the
  // configuration.
  const std::string header_cluster = wallet->custom_cluster
                                         ? upper_ascii(*wallet->custom_cluster)
                                         : std::string(network_label(screen.config.wallet.solana.network));
  draw_centered(frame, rows.name, truncate_str(wallet->name, 25) + " (" + ticker + " - " + header_cluster + ")",
                t.sapphire, t);

  const Block address = section(" Address ", t);
  frame.render_widget(address, rows.address);
  Paragraph addr(Text(Line(Span(wallet->public_address, Style().foreground(t.yellow).background(t.base).add(kBold)))));
  addr.aligned(Alignment::Center).wrapped(Wrap{.trim = false});
  frame.render_widget(addr, address.inner(rows.address));

  const Block balance = section(" Balance ", t);
  frame.render_widget(balance, rows.balance);
  // The balance is masked when balances are hidden, with the balance note appended otherwise. It
  // is yellow while the wallet is marked in balance_not_current and green otherwise.
  draw_centered(frame, balance.inner(rows.balance),
                screen.config.settings.hide_balance
                    ? "******"
                    : vorn_wallet::format_balance(*wallet) + w.balance_note(screen.shared, wallet->id),
                screen.shared.balance_not_current.contains(wallet->id) ? t.yellow : t.green, t, true);

  // Skipped when details_rows gave the box no rows, either for lack of sends or lack of room.
  if (rows.sends.height > 0) {
    const Block kept = section(" Sends ", t);
    frame.render_widget(kept, rows.sends);
    Paragraph sent{Text(std::move(sends))};
    sent.with_style(Style().foreground(t.text).background(t.base));
    frame.render_widget(sent, kept.inner(rows.sends));
  }

  const Block settings = section(" Wallet Settings ", t);
  frame.render_widget(settings, rows.settings);
  Paragraph settings_text{Text(std::move(lines))};
  settings_text.with_style(Style().foreground(t.text).background(t.base)).wrapped(Wrap{.trim = false});
  frame.render_widget(settings_text, settings.inner(rows.settings));

  const Block tokens = section(" SPL Tokens" + w.tokens_note(wallet->id) + " ", t);
  frame.render_widget(tokens, rows.tokens);
  const Rect token_area = tokens.inner(rows.tokens);
  auto list = screen.shared.token_lists.find(wallet->id);
  // A load in progress wins over any cached list. With no cached list the user is told how to load
  // one, and an empty cached list says none were found.
  if (w.tokens_loading.contains(wallet->id)) {
    draw_centered(frame, token_area, std::string(spinner_glyph(screen.spinner)) + " Loading token accounts...",
                  t.overlay0, t);
  } else if (list == screen.shared.token_lists.end()) {
    draw_centered(frame, token_area, "Press [o] to load token accounts", t.overlay0, t);
  } else if (list->second.empty()) {
    draw_centered(frame, token_area, "No SPL token accounts found", t.overlay0, t);
  } else {
    draw_token_table(frame, token_area, screen, list->second);
  }
}

// A QR code is made only for a wallet with a non-empty address. Its line count and the terminal
// height set the dialog's frame.
void draw_receive_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto* wallet = screen.dialog_wallet();  // its own wallet, never the list's row
  std::optional<std::vector<Line>> qr;
  if (wallet && !wallet->public_address.empty()) qr = render_qr_lines(wallet->public_address, t);
  const std::uint16_t terminal_height = frame.area().height;
  const DialogFrame dialog = receive_dialog_frame(qr ? std::optional<std::size_t>(qr->size()) : std::nullopt,
                                                  terminal_height);
  const Rect inner = open_dialog(frame, t, dialog);
  // The code is drawn only when the terminal has 15 rows to spare beyond it. Example: a 25-line
  // code needs a 40-row terminal.
  const bool show_code = qr && qr->size() + 15 <= terminal_height;
  std::vector<Rect> rows;
  std::size_t next = 0;
  if (show_code) {
    // Row 1 is a spacer under the code, so the text rows start at index 2. Both layouts leave four
    // text rows at next to next + 3.
    rows = dialog_rows(inner, {static_cast<std::uint16_t>(qr->size()), 1, 2, 2, 2, 2});
    Paragraph code{Text(std::move(*qr))};
    code.aligned(Alignment::Center);
    frame.render_widget(code, rows[0]);
    next = 2;
  } else {
    rows = dialog_rows(inner, {2, 2, 3, 2});
  }
  draw_centered(frame, rows[next], "Share this address to receive funds:", t.text, t);
  // Without a wallet only the heading and the key line are drawn.
  if (wallet) {
    draw_centered(frame, rows[next + 1],
                  truncate_str(wallet->name, 25) + " (" + std::string(vorn_wallet::network_ticker(wallet->network)) + ")",
                  t.sapphire, t);
    Paragraph addr(Text(Line(Span(wallet->public_address, Style().foreground(t.yellow).background(t.base).add(kBold)))));
    addr.aligned(Alignment::Center).wrapped(Wrap{.trim = false});
    frame.render_widget(addr, rows[next + 2]);
  }
  draw_centered(frame, rows[next + 3],
                "[" + screen.config.keybindings.clipboard_copy.to_string() + "] Copy  [Esc] Close", t.overlay0, t);
}

void draw_token_details_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const auto& w = screen.wallet_state;
  // Returns before opening the dialog when there is no wallet or selection, or the selection lies
  // outside the cached list, so not even an empty box is drawn.
  if (!w.details.wallet || !w.details.token_selection) return;
  auto list = screen.shared.token_lists.find(*w.details.wallet);
  if (list == screen.shared.token_lists.end() || *w.details.token_selection >= list->second.size()) return;
  const auto& token = list->second[*w.details.token_selection];
  const Rect inner = open_dialog(frame, screen);
  const bool hide = screen.config.settings.hide_balance;
  const auto& k = screen.config.keybindings;
  const Style label = Style().foreground(t.overlay0);
  std::vector<Line> lines;
  if (token.name) lines.emplace_back(std::vector<Span>{Span("Name:    ", label), Span(*token.name, Style().foreground(t.text).add(kBold))});
  if (token.symbol) lines.emplace_back(std::vector<Span>{Span("Symbol:  ", label), Span(*token.symbol, Style().foreground(t.yellow).add(kBold))});
  lines.emplace_back(std::vector<Span>{Span("Mint:    ", label), Span(token.mint, Style().foreground(t.sapphire))});
  lines.emplace_back(std::vector<Span>{Span("Account: ", label), Span(token.token_account, Style().foreground(t.sapphire))});
  lines.emplace_back("");
  // An empty balance is dimmed; a held one is green and bold.
  Style amount = token.amount != 0 ? Style().foreground(t.green).add(kBold) : Style().foreground(t.overlay0);
  lines.emplace_back(std::vector<Span>{Span("Balance: ", label), Span(hide ? "******" : token.amount_ui, amount)});
  lines.emplace_back(std::vector<Span>{Span("Decimals:", label), Span(" " + std::to_string(token.decimals), Style().foreground(t.text))});
  // The raw amount is left out when balances are hidden, since it would show the balance.
  if (!hide) lines.emplace_back(std::vector<Span>{Span("Raw:     ", label), Span(std::to_string(token.amount), Style().foreground(t.overlay0))});
  lines.emplace_back("");
  lines.emplace_back("");
  // Transfer is offered only when the token holds a nonzero amount.
  const std::string hint = token.amount != 0 ? "[" + k.wallet_transfer.to_string() + "] Transfer  [" +
                                                   k.clipboard_copy.to_string() + "] Copy Mint  [Esc] Back"
                                             : "[" + k.clipboard_copy.to_string() + "] Copy Mint  [Esc] Back";
  lines.emplace_back(Span(hint, Style().foreground(t.overlay0)));
  Paragraph p{Text(std::move(lines))};
  p.with_style(Style().foreground(t.text).background(t.base)).wrapped(Wrap{.trim = false});
  frame.render_widget(p, inner);
}

}  // namespace vorn::tui::ui
