// The frame shared by the Wallets tab's dialogs: where each popup sits, its
// size, title and border, and the dispatch to the open view's drawing.
#include <algorithm>
#include <array>

#include "term/clear.hpp"
#include "tui/wallets/qr_code.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

// Sizes a popup as `percent` of the area's width and `height` rows, each clipped to the area, and
// centres it. The product is taken in 32 bits, so a wide area times a large percent cannot wrap.
// Example: area 100x30 at (0,0), percent 60, height 12 gives width 60, left 20, top 9. A popup
// taller or wider than the area starts at the area's edge.
Rect centered_popup(Rect area, std::uint16_t percent, std::uint16_t height) {
  const std::uint32_t wanted_width = static_cast<std::uint32_t>(area.width) * percent / 100;
  const auto width = static_cast<std::uint16_t>(std::min<std::uint32_t>(wanted_width, area.width));
  const auto rows = std::min(height, area.height);
  const auto top = static_cast<std::uint16_t>(height > area.height ? 0 : (area.height - height) / 2);
  const auto left = static_cast<std::uint16_t>(wanted_width > area.width ? 0 : (area.width - width) / 2);
  return Rect{static_cast<std::uint16_t>(area.x + left), static_cast<std::uint16_t>(area.y + top), width, rows};
}

// Picks one of ten braille frames by the counter modulo ten, folded into 0..9 so that a negative
// counter still indexes in range: -1 gives 9, the last frame.
std::string_view spinner_glyph(std::int8_t spinner) {
  static constexpr std::array<std::string_view, 10> kFrames = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  const int index = ((static_cast<int>(spinner) % 10) + 10) % 10;
  return kFrames[static_cast<std::size_t>(index)];
}

// The selected token of the wallet the details view names, or of the wallet selected in the list
// when it names none. Null when no token is selected, no wallet is found, the wallet has no token
// list or the index is past its end; otherwise the pointer points into shared.token_lists.
const vorn_wallet::TokenBalance* dialog_token(const WalletState& w, const SharedData& shared) {
  if (!w.details.token_selection) return nullptr;
  std::optional<vorn_codec::Uuid> id = w.details.wallet;
  if (const auto* selected = w.selected(shared.wallets); !id && selected) id = selected->id;
  if (!id) return nullptr;
  auto list = shared.token_lists.find(*id);
  if (list == shared.token_lists.end() || *w.details.token_selection >= list->second.size()) return nullptr;
  return &list->second[*w.details.token_selection];
}

// Twelve rows by default. With a QR code of n lines the dialog takes n + 11 rows, but only if n +
// 15 rows fit the terminal. Example: n = 14 on a 30-row terminal gives 25 rows; on a 28-row
// terminal it stays 12.
DialogFrame receive_dialog_frame(std::optional<std::size_t> qr_lines, std::uint16_t terminal_height) {
  std::uint16_t height = 12;
  if (qr_lines && *qr_lines + 15 <= terminal_height) height = static_cast<std::uint16_t>(*qr_lines + 11);
  return {60, height, "Receive", PopupKind::Info};
}

namespace {

// Falls back from the token's symbol to its shortened mint, and to a plain title when no token is
// set.
std::string token_transfer_title(const WalletScreen& screen) {
  const auto& token = screen.wallet_state.transfer.token;
  if (!token) return "Transfer Token";
  if (token->symbol) return "Transfer " + *token->symbol;
  return "Transfer " + vorn_wallet::short_mint(*token);
}

// Gives "Name (SYMBOL)" when both are known, else whichever one is known, else the generic title.
std::string token_details_title(const WalletScreen& screen) {
  const auto* token = dialog_token(screen.wallet_state, screen.shared);
  if (!token) return "Token Details";
  if (token->name && token->symbol) return *token->name + " (" + *token->symbol + ")";
  if (token->name) return *token->name;
  if (token->symbol) return *token->symbol;
  return "Token Details";
}

// Counts the terminal lines the QR code takes: its module rows plus two, two rows to a line,
// rounded up, so 25 rows give 14 lines. Yields none without a wallet or an address, or when
// qr_module_rows yields nothing.
std::optional<std::size_t> receive_qr_line_count(const WalletScreen& screen) {
  const auto* wallet = screen.dialog_wallet();
  if (!wallet || wallet->public_address.empty()) return std::nullopt;
  auto rows = qr_module_rows(wallet->public_address);
  if (!rows) return std::nullopt;
  return (rows->size() + 3) / 2;
}

}  // namespace

DialogFrame select_chain_network_frame(const WalletScreen& screen, Rect) {
  return {55, 14,
          screen.wallet_state.creation.create_mode ? "Select Chain & Network (New Wallet)"
                                                   : "Select Chain & Network (Import)",
          PopupKind::Info};
}

// Adds two more rows when manual_derivation is set.
DialogFrame import_seed_frame(const WalletScreen& screen, Rect) {
  return {70, static_cast<std::uint16_t>(screen.wallet_state.creation.manual_derivation ? 19 : 17),
          "Import from Seed Phrase", PopupKind::Success};
}

DialogFrame receive_frame(const WalletScreen& screen, Rect area) {
  return receive_dialog_frame(receive_qr_line_count(screen), area.height);
}

// Three rows per candidate plus eight, capped at 24: two candidates give 14, and six give 24
// rather than 26.
DialogFrame import_select_candidate_frame(const WalletScreen& screen, Rect) {
  const std::size_t n = screen.wallet_state.creation.derivation_candidates.size();
  return {70, static_cast<std::uint16_t>(std::min<std::size_t>(3 * n + 8, 24)), "Select Account", PopupKind::Info};
}

DialogFrame token_transfer_frame(const WalletScreen& screen, Rect) {
  return {60, 20, token_transfer_title(screen), PopupKind::Success};
}

DialogFrame token_details_frame(const WalletScreen& screen, Rect) {
  return {65, 18, token_details_title(screen), PopupKind::Info};
}

DialogFrame history_frame(const WalletScreen& screen, Rect area) {
  // `area.height - 4` is computed as int, so a short area gives a small or negative value and the
  // floor of 10 applies: 40 rows give 36, and 12 rows give 10.
  const auto height = static_cast<std::uint16_t>(std::max(area.height - 4, 10));
  std::string title = "Transaction History";
  if (screen.wallet_state.history.loading) title += " (" + std::string(spinner_glyph(screen.spinner)) + " loading...)";
  return {90, height, std::move(title), PopupKind::Info};
}

namespace {

// The most rows a question's own line takes inside its dialog.
constexpr std::uint16_t kQuestionLineRows = 4;

// The rows a question's line takes, wrapped whole, in a dialog `inner_width`
// wide: what a key was answered (above all a refusal of one that came too
// soon) is said inside the question itself, as the status line under the
// dialog may lie hidden by it on a small terminal. None for other views.
std::uint16_t question_line_rows(const WalletScreen& screen, std::size_t inner_width) {
  // Zero unless the open view asks a question; otherwise the status wrapped to the width, at most
  // kQuestionLineRows rows.
  if (!wallet_view_facts(screen.wallet_state.view).question.asked()) return 0;
  return status_rows(screen.status(), inner_width, kQuestionLineRows);
}

}  // namespace

// Yields nothing for a view without a draw function. The base size comes from the view's own
// frame_for when it has one, else from its fixed facts; the question line is then added on top.
std::optional<DialogFrame> dialog_frame(const WalletScreen& screen, Rect area) {
  const auto& facts = wallet_view_facts(screen.wallet_state.view);
  if (!facts.draw) return std::nullopt;
  DialogFrame dialog = facts.frame_for ? facts.frame_for(screen, area)
                                       : DialogFrame{facts.percent, facts.height, std::string(facts.title), facts.kind};
  // The question grows for its line (taken from the bottom of a dialog that
  // cannot grow any more).
  const std::uint16_t width = centered_popup(area, dialog.percent, dialog.height).width;
  // The line is measured at the popup's inner width, which is its width less the two border
  // columns (0 when two or fewer). If the area is too short, centered_popup later clips the added
  // rows.
  dialog.height = static_cast<std::uint16_t>(dialog.height + question_line_rows(screen, width > 2 ? width - 2u : 0u));
  return dialog;
}

Rect open_dialog(Frame& frame, const Theme& theme, const DialogFrame& dialog) {
  // Clearing first wipes whatever the tab drew underneath, so it cannot show through the popup's
  // blank cells.
  const Rect area = centered_popup(frame.area(), dialog.percent, dialog.height);
  frame.render_widget(Clear{}, area);
  const Block block = popup_block(dialog.title, dialog.kind, theme);
  frame.render_widget(block, area);
  return block.inner(area);
}

// Recomputes this view's frame and opens it, returning an empty rect when the view draws nothing.
// The question's status is drawn in the bottom rows of the inner area, and those rows are taken
// off what is returned so the caller's layout cannot draw over them.
Rect open_dialog(Frame& frame, const WalletScreen& screen) {
  auto dialog = dialog_frame(screen, frame.area());
  if (!dialog) return Rect{};
  Rect inner = open_dialog(frame, screen.theme, *dialog);
  // Capped at the inner height so the line never starts above the inner area.
  const std::uint16_t rows = std::min(question_line_rows(screen, inner.width), inner.height);
  if (rows > 0) {
    const Rect line{inner.x, static_cast<std::uint16_t>(inner.bottom() - rows), inner.width, rows};
    if (auto said = wrapped_status_paragraph(screen.status(), screen.theme, screen.theme.base))
      frame.render_widget(*said, line);
    inner.height = static_cast<std::uint16_t>(inner.height - rows);
  }
  return inner;
}

// Dispatches to the open view's draw function, if it has one.
void draw_wallet_overlay(Frame& frame, const WalletScreen& screen) {
  const auto& facts = wallet_view_facts(screen.wallet_state.view);
  if (facts.draw) facts.draw(frame, screen);
}

}  // namespace vorn::tui::ui
