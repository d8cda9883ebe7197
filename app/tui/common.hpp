// Drawing helpers shared by the terminal interface's screens: the popup block,
// centring, byte-length truncation, the status line, the text and password
// input boxes, one wallet row for pickers, and the colouring of detail lines.
// They work only on their arguments and keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/block.hpp"
#include "term/frame.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "term/text_input.hpp"
#include "tui/status_line.hpp"
#include "tui/theme.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui::ui {

// A popup's kind sets its border colour: Info sapphire, Warning yellow,
// Danger red, Success green.
enum class PopupKind : std::uint8_t { Info, Warning, Danger, Success };

using ::vorn::tui::StatusKind;

struct WalletItemOptions {
  std::size_t max_address_len = 0;  // 0: whole address; else shortened in the middle (never 1 or 2)
  bool selected = false;
  bool ticked = false;
  bool show_checkbox = false;
  bool show_balance = false;
  bool hide_balance = false;
  bool balance_not_current = false;  // the last refresh could not read it from the chain
};

const Color& popup_border_color(PopupKind kind, const Theme& theme);

// All borders, the title padded with one blank each side at the top left,
// `text` on `base` over the whole popup, the border in the kind's colour.
// Callers clear the area first.
vorn_term::Block popup_block(std::string_view title, PopupKind kind, const Theme& theme);

// The rectangle of those percentages of `area`, centred: vertical percentages
// (100 - h) / 2, h, (100 - h) / 2, then the same across the middle row.
vorn_term::Rect centered_rect(std::uint16_t percent_x, std::uint16_t percent_y, vorn_term::Rect area);

// At most `max_len` bytes: unchanged when it fits, else its first max_len - 3
// bytes (0 when max_len <= 3), moved back to a character boundary, and "...".
std::string truncate_str(std::string_view text, std::size_t max_len);

// The first and last bytes of `text` around "...": k = (max_len - 3) / 2 bytes
// each side, cut at character boundaries (the head back, the tail forward).
// Unchanged when max_len is 0 or the text fits.
std::string shorten_middle(std::string_view text, std::size_t max_len);

// None without a message; else the kind's prefix and the message, centred, not
// wrapped, in the kind's colour on `background`.
std::optional<vorn_term::Paragraph> status_paragraph(std::optional<std::string_view> message, StatusKind kind,
                                                     const Theme& theme, Color background);
// The rows `status` takes word-wrapped into `width` columns with its prefix
// (0 without a message), at most `most`: a refusal the human must act on is
// read whole, not cut before the part that says what to do.
std::uint16_t status_rows(const StatusLine& status, std::size_t width, std::uint16_t most);
// As status_paragraph, wrapped over its rows (see status_rows); what still
// does not fit ends in an ellipsis.
std::optional<vorn_term::Paragraph> wrapped_status_paragraph(const StatusLine& status, const Theme& theme,
                                                             Color background);

// Key hints ("[Tab] Switch field  [Esc] Cancel") packed into rows of `width`
// columns, broken only between keys (at a double blank or " | "), so no key is
// cut from its meaning; a single key wider than the row is cut.
std::vector<std::string> key_hint_rows(std::string_view hints, std::size_t width);
// One row of hints as spans: each "[...]" in `key`, the rest in `rest`.
vorn_term::Line key_hint_line(std::string_view hints, vorn_term::Style key, vorn_term::Style rest);

// `line` word-wrapped into rows of `width` columns (a word wider than a row
// carried on to the next), the rows after the first `indent` blanks in, each
// glyph in its own style: a list row too wide for a narrow column keeps its
// value and keys whole.
std::vector<vorn_term::Line> wrapped_lines(const vorn_term::Line& line, std::size_t width, std::size_t indent = 0);
// The rows `line` takes in a paragraph wrapped (untrimmed) into `width` columns; at least one.
std::size_t wrapped_rows(const vorn_term::Line& line, std::size_t width);

// The bordered input box (border `green` focused, `overlay0` not), the value
// scrolled so the cursor stays visible; a focused input places the cursor.
void render_text_input(vorn_term::Frame& frame, vorn_term::Rect area, const vorn_term::TextInput& input,
                       std::string_view title, bool focused, const Theme& theme);

// "> ", one "*" per byte of the value, "▌", `yellow` on `base`, in a bordered
// block whose borders take `text`. The value itself is never drawn.
vorn_term::Paragraph render_password_field(const vorn_term::TextInput& input, std::string_view title, const Theme& theme);

// One wallet row for pickers: marker or tick box, "[short id] ", the name cut to
// 16 bytes and padded to 16 columns, the address, and the balance.
vorn_term::ListItem render_wallet_item(const vorn_wallet::Wallet& wallet, const WalletItemOptions& options,
                                       const Theme& theme);

// One line of pretty-printed JSON: punctuation, key and value coloured.
vorn_term::Line highlight_json_line(std::string_view line, const Theme& theme);
// One line of the labelled form: section rules, known labels and plain text.
vorn_term::Line highlight_human_line(std::string_view line, const Theme& theme);

}  // namespace vorn::tui::ui
