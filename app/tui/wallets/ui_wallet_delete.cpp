// The delete question: which wallet, what deleting it does, what it holds
// (read through the daemon), the name typed under it when it holds anything,
// and its keys. As tall and wide as that needs, over the whole frame; on a
// short screen the blank rows give way first, then the least needed words,
// never what it holds, the name or the keys.
#include <cstdint>
#include <string>
#include <vector>

#include "tui/common.hpp"
#include "tui/term_names.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/ui_wallet_rows.hpp"

namespace vorn::tui::ui {

namespace {

enum class PieceKind : std::uint8_t { Text, Name, Keys };

// One piece of the question: a text's rows at the dialog's width, and how
// many rows it takes and gives way (see RankedRow).
struct Piece {
  PieceKind kind = PieceKind::Text;
  std::vector<Line> lines;
  RankedRow size;
};

constexpr std::uint8_t kBlankRank = 9;
constexpr std::uint16_t kNameBoxRows = 3;

std::string keys_text(const WalletScreen& screen) {
  // While a name is typed, the letters are the name's: only Enter and Esc answer.
  if (screen.wallet_state.delete_question.asks_name()) return "[Enter] Yes, delete  [Esc] Cancel";
  const auto& keys = screen.config.keybindings;
  return "[" + keys.approve.to_string() + "/Enter] Yes, delete  [" + keys.deny.to_string() + "/Esc] Cancel";
}

std::vector<Piece> pieces_of(const WalletScreen& screen, std::size_t width) {
  const auto& t = screen.theme;
  const auto& q = screen.wallet_state.delete_question;
  const auto on_base = [&t](Color c) { return fg_bg(c, t.base); };
  std::vector<Piece> pieces;
  const auto text = [&](std::string words, Style style, std::uint8_t rank) {
    auto lines = wrapped_lines(Line(Span(std::move(words), style)), width);
    for (auto& line : lines) line.alignment = Alignment::Center;
    const auto rows = static_cast<std::uint16_t>(lines.size());
    pieces.push_back({PieceKind::Text, std::move(lines), {rows, rows, rank}});
  };
  const auto blank = [&pieces] { pieces.push_back({PieceKind::Text, {Line("")}, {1, 1, kBlankRank}}); };
  const auto* wallet = screen.dialog_wallet();
  text("Delete wallet \"" + (wallet ? wallet->name : std::string("Unknown")) + "\"?", on_base(t.text), 1);
  blank();
  text("This will remove the wallet and its encrypted keys.", on_base(t.text), 5);
  blank();
  if (!q.holdings) {
    text("Balance: reading...", on_base(t.overlay0), 3);
  } else if (!*q.holdings) {
    text("What it holds could not be read", on_base(t.yellow).add(kBold), 3);
    text("(" + q.holdings->error() + ")", on_base(t.overlay0), 7);
  } else {
    text("Balance: " + sol_held_text(**q.holdings), on_base(t.yellow).add(kBold), 3);
    if (!(*q.holdings)->tokens.empty()) text("Tokens: " + tokens_held_text(**q.holdings), on_base(t.yellow), 3);
  }
  if (q.note) {
    blank();
    text(*q.note, on_base(t.yellow), 2);
  }
  blank();
  text("This cannot be undone!", on_base(t.red).add(kBold), 6);
  if (q.asks_name()) {
    blank();
    text("Type its name to delete it:", on_base(t.text), 4);
    pieces.push_back({PieceKind::Name, {}, {kNameBoxRows, 1, 2}});
  }
  blank();
  const auto key_rows = static_cast<std::uint16_t>(std::max<std::size_t>(key_hint_rows(keys_text(screen), width).size(), 1));
  pieces.push_back({PieceKind::Keys, {}, {key_rows, key_rows, 0}});
  return pieces;
}

// The name's input: boxed where it has the rows, else "> " and the name on one.
void draw_name(Frame& frame, Rect area, const vorn_term::TextInput& input, const Theme& t) {
  if (area.height >= kNameBoxRows) {
    render_text_input(frame, Rect{area.x, area.y, area.width, kNameBoxRows}, input, "Wallet name", true, t);
    return;
  }
  constexpr std::uint16_t kPrompt = 2;
  if (area.width <= kPrompt) return;
  frame.buffer().set_stringn(area.x, area.y, "> ", kPrompt, fg_bg(t.green, t.base));
  const Rect value{static_cast<std::uint16_t>(area.x + kPrompt), area.y, static_cast<std::uint16_t>(area.width - kPrompt), 1};
  const Style style = fg_bg(t.text, t.surface0);
  frame.buffer().set_style(value, style);
  const std::size_t scroll = input.visual_scroll(value.width);
  frame.render_widget(vorn_term::InputLine{input, style, scroll, false}, value);
  const std::size_t cursor = input.visual_cursor();
  frame.set_cursor(static_cast<std::uint16_t>(value.x + (cursor > scroll ? cursor - scroll : 0)), value.y);
}

}  // namespace

DialogFrame delete_confirm_frame(const WalletScreen& screen, Rect area) {
  const std::uint16_t percent = area.width < 80 ? 100 : 60;
  const std::uint16_t width = centered_popup(area, percent, 1).width;
  std::size_t rows = 2;
  for (const auto& piece : pieces_of(screen, width > 2 ? width - 2u : 1u)) rows += piece.size.rows;
  return {percent, static_cast<std::uint16_t>(std::min<std::size_t>(rows, UINT16_MAX)), "Confirm Delete",
          PopupKind::Danger};
}

void draw_delete_confirm_dialog(Frame& frame, const WalletScreen& screen) {
  const auto& t = screen.theme;
  const Rect inner = open_dialog(frame, screen);
  if (inner.width == 0) return;
  auto pieces = pieces_of(screen, inner.width);
  std::vector<RankedRow> sizes;
  sizes.reserve(pieces.size());
  for (const auto& piece : pieces) sizes.push_back(piece.size);
  const auto areas = ranked_rows(inner, sizes);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (areas[i].height == 0) continue;
    switch (pieces[i].kind) {
      case PieceKind::Text: {
        Paragraph p{Text(std::move(pieces[i].lines))};
        p.with_style(fg_bg(t.text, t.base));
        frame.render_widget(p, areas[i]);
        break;
      }
      case PieceKind::Name: draw_name(frame, areas[i], screen.wallet_state.delete_question.typed_name, t); break;
      case PieceKind::Keys: draw_key_hints(frame, areas[i], keys_text(screen), t); break;
    }
  }
}

}  // namespace vorn::tui::ui
