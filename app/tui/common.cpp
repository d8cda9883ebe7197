/*
 * Builds the interface's shared widgets and text helpers on top of the vorn_term layout and glyph
 * layer, all taking colours from a Theme. Byte-limited shortening steps around UTF-8 continuation
 * bytes so no character is split. Status messages get a kind prefix and colour, and status_rows
 * measures the same prefixed text that wrapped_status_paragraph draws, so a caller can size the
 * area before drawing into it. Wrapping helpers measure or split a Line into rows, optionally with
 * a hanging indent. Key-hint helpers colour bracketed keys or pack hints into rows, and the
 * remaining helpers draw inputs, password fields, wallet list rows, and JSON or labelled text
 * lines.
 */
#include "tui/common.hpp"

#include <algorithm>
#include <array>

#include "term/glyphs.hpp"
#include "term/layout.hpp"
#include "tui/text.hpp"

namespace vorn::tui::ui {

using vorn_term::Alignment;
using vorn_term::Block;
using vorn_term::Constraint;
using vorn_term::Line;
using vorn_term::Paragraph;
using vorn_term::Rect;
using vorn_term::Span;
using vorn_term::Style;
using vorn_term::fg;
using vorn_term::fg_bg;

namespace {

// UTF-8 bytes of the form 10xxxxxx; stepping back past them lands on the first byte of a
// character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }


std::string_view trim_start(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}


// One blank each side; an empty title is no title.
std::optional<Line> padded_title(std::string_view title) {
  if (title.empty()) return std::nullopt;
  std::string t;
  t.reserve(title.size() + 2);
  t += ' ';
  t += title;
  t += ' ';
  return Line(std::move(t));
}

}  // namespace

// The final return covers values outside the enum, which fall back to the Info colour.
const Color& popup_border_color(PopupKind kind, const Theme& theme) {
  switch (kind) {
    case PopupKind::Info: return theme.sapphire;
    case PopupKind::Warning: return theme.yellow;
    case PopupKind::Danger: return theme.red;
    case PopupKind::Success: return theme.green;
  }
  return theme.sapphire;
}

Block popup_block(std::string_view title, PopupKind kind, const Theme& theme) {
  Block b = Block::bordered();
  b.title = padded_title(title);
  b.with_style(fg_bg(theme.text, theme.base)).with_border_style(fg(popup_border_color(kind, theme)));
  return b;
}

// Margins take half of what the percentage leaves on each side: 60 gives 20/60/20, and 75 gives
// 12/75/12 because of integer division.
Rect centered_rect(std::uint16_t percent_x, std::uint16_t percent_y, Rect area) {
  const auto py = static_cast<std::uint16_t>((100 - percent_y) / 2);
  const auto rows = vorn_term::split_vertical(
      area, {Constraint::percentage(py), Constraint::percentage(percent_y), Constraint::percentage(py)});
  const auto px = static_cast<std::uint16_t>((100 - percent_x) / 2);
  const auto cols = vorn_term::split_horizontal(
      rows[1], {Constraint::percentage(px), Constraint::percentage(percent_x), Constraint::percentage(px)});
  return cols[1];
}

// Counts bytes, not columns. With max_len 8, "abcdefghij" keeps 5 bytes and gives "abcde...". If
// byte 5 is inside a multibyte character, the cut moves back to that character's start. A max_len
// of 3 or less gives "..." alone.
std::string truncate_str(std::string_view text, std::size_t max_len) {
  if (text.size() <= max_len) return std::string(text);
  std::size_t keep = max_len > 3 ? max_len - 3 : 0;
  while (keep > 0 && is_continuation(text[keep])) --keep;
  std::string out(text.substr(0, keep));
  out += "...";
  return out;
}

// Keeps k = (max_len - 3) / 2 bytes from each end. A 20-byte text with max_len 11 gives 4 + "..."
// + 4 = 11 bytes. The head cut moves back and the tail cut moves forward off continuation bytes,
// so the result can be shorter. A max_len of 0 means no limit.
std::string shorten_middle(std::string_view text, std::size_t max_len) {
  if (max_len == 0 || text.size() <= max_len) return std::string(text);
  const std::size_t k = max_len > 3 ? (max_len - 3) / 2 : 0;
  std::size_t head = k;
  while (head > 0 && is_continuation(text[head])) --head;
  std::size_t tail = text.size() - k;
  while (tail < text.size() && is_continuation(text[tail])) ++tail;
  std::string out(text.substr(0, head));
  out += "...";
  out += text.substr(tail);
  return out;
}

namespace {

// The kind's prefix and the message.
std::string status_text(StatusKind kind, std::string_view message) {
  std::string_view prefix;
  switch (kind) {
    case StatusKind::Success: prefix = "[OK] "; break;
    case StatusKind::Warning: prefix = "[!] "; break;
    case StatusKind::Error: prefix = "[ERR] "; break;
  }
  return std::string(prefix) + std::string(message);
}

}  // namespace

// Returns nothing when there is no message, so callers can skip drawing the status line.
std::optional<Paragraph> status_paragraph(std::optional<std::string_view> message, StatusKind kind, const Theme& theme,
                                          Color background) {
  if (!message) return std::nullopt;
  const Color* colour = nullptr;
  switch (kind) {
    case StatusKind::Success: colour = &theme.green; break;
    case StatusKind::Warning: colour = &theme.yellow; break;
    case StatusKind::Error: colour = &theme.red; break;
  }
  Paragraph p{vorn_term::Text(Line(status_text(kind, *message)))};
  // A message wider than its line ends in an ellipsis, never in half a word.
  p.with_style(fg_bg(*colour, background)).aligned(Alignment::Center).cut_with_ellipsis();
  return p;
}

// Counts the rows the prefixed message wraps into at this width, clamped to at least 1 and at most
// `most`: five wrapped rows with most = 3 give 3. A status that tests false, or a width of 0,
// needs no rows.
std::uint16_t status_rows(const StatusLine& status, std::size_t width, std::uint16_t most) {
  if (!status || width == 0) return 0;
  const auto rows = vorn_term::wrap_glyphs(vorn_term::line_glyphs(Line(status_text(status.kind, *status.text)), Style()), width, true);
  return static_cast<std::uint16_t>(std::clamp<std::size_t>(rows.size(), 1, most));
}

std::optional<Paragraph> wrapped_status_paragraph(const StatusLine& status, const Theme& theme, Color background) {
  auto p = status_paragraph(status.text, status.kind, theme, background);
  // The same colour and prefix as the one-line form, but wrapped, so its height matches
  // status_rows.
  if (p) p->wrapped(vorn_term::Wrap{true});
  return p;
}

std::size_t wrapped_rows(const Line& line, std::size_t width) {
  // A width of 0 is measured as 1, and an empty line still takes one row.
  return std::max<std::size_t>(1, vorn_term::wrap_glyphs(vorn_term::line_glyphs(line, Style()), std::max<std::size_t>(width, 1), false).size());
}

std::vector<Line> wrapped_lines(const Line& line, std::size_t width, std::size_t indent) {
  // Turns one wrapped row back into a Line, led by `blanks` spaces.
  const auto as_line = [](const vorn_term::GlyphRow& row, std::size_t blanks) {
    std::vector<vorn_term::Span> spans;
    if (blanks > 0) spans.emplace_back(std::string(blanks, ' '));
    for (const auto& g : row) {
      // Neighbouring glyphs of one style stay one span.
      if (!spans.empty() && spans.back().style == g.style) {
        spans.back().content += g.glyph.symbol.view();
      } else {
        spans.emplace_back(std::string(g.glyph.symbol.view()), g.style);
      }
    }
    return Line(std::move(spans));
  };
  const auto glyphs = vorn_term::line_glyphs(line, Style());
  // The first row uses the full width; the rest follow an indent. With width 20 and indent 4,
  // later rows are 4 blanks plus at most 16 glyphs.
  auto first = vorn_term::wrap_glyphs(glyphs, std::max<std::size_t>(width, 1), false);
  std::vector<Line> lines;
  if (first.empty()) return lines;
  lines.push_back(as_line(first.front(), 0));
  if (first.size() == 1) return lines;
  // What the first row left, without the blank it broke at, wrapped again
  // beside the indent.
  std::size_t taken = first.front().size();
  while (taken < glyphs.size() && glyphs[taken].glyph.blank()) ++taken;
  const vorn_term::GlyphRow rest(glyphs.begin() + static_cast<std::ptrdiff_t>(taken), glyphs.end());
  // The indent is dropped when it would leave one column or none: width 5 with indent 4 wraps
  // later rows at width 5 with no indent.
  const std::size_t hang = width > indent + 1 ? indent : 0;
  for (const auto& row : vorn_term::wrap_glyphs(rest, std::max<std::size_t>(width - hang, 1), false)) {
    lines.push_back(as_line(row, hang));
  }
  return lines;
}

// "[q] quit [h] help" gives the key spans "[q]" and "[h]" and the rest spans " quit " and " help".
// A '[' with no ']' after it runs to the end of the text as a key span.
Line key_hint_line(std::string_view hints, Style key, Style rest) {
  std::vector<vorn_term::Span> spans;
  std::size_t at = 0;
  while (at < hints.size()) {
    const bool is_key = hints[at] == '[';
    const std::size_t end = is_key ? std::min(hints.find(']', at), hints.size() - 1) + 1
                                   : std::min(hints.find('[', at), hints.size());
    spans.emplace_back(std::string(hints.substr(at, end - at)), is_key ? key : rest);
    at = end;
  }
  return Line(std::move(spans));
}

std::vector<std::string> key_hint_rows(std::string_view hints, std::size_t width) {
  // The hints split into keys, each with the separator that followed it.
  struct Key {
    std::string text;
    std::string_view gap;
  };
  std::vector<Key> keys;
  // "a | bb  c" splits into "a" followed by " | ", "bb" followed by two blanks, and "c" with no
  // gap. Adjacent separators yield no empty key, and spaces left after a separator are skipped.
  for (std::size_t at = 0; at < hints.size();) {
    const std::size_t pipe = hints.find(" | ", at);
    const std::size_t blanks = hints.find("  ", at);
    const std::size_t end = std::min(pipe, blanks);
    if (end == std::string_view::npos) {
      keys.push_back({std::string(hints.substr(at)), {}});
      break;
    }
    const std::string_view gap = end == pipe ? std::string_view(" | ") : std::string_view("  ");
    if (end > at) keys.push_back({std::string(hints.substr(at, end - at)), gap});
    at = end + gap.size();
    while (at < hints.size() && hints[at] == ' ') ++at;
  }
  std::vector<std::string> rows;
  std::string row;
  std::string_view pending_gap;
  for (const auto& key : keys) {
    // Packs greedily by display columns. At width 6 the example above gives "a | bb", because 1 +
    // 3 + 2 = 6 fits, and then "c", because 9 does not. A key wider than the row starts its own
    // row and is cut by fit_width.
    if (!row.empty() && vorn_term::text_width(row) + pending_gap.size() + vorn_term::text_width(key.text) <= width) {
      row += std::string(pending_gap) + key.text;
    } else {
      if (!row.empty()) rows.push_back(std::move(row));
      row = vorn_term::fit_width(key.text, width);
    }
    pending_gap = key.gap;
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

// Focus turns the border green and places the terminal cursor. The cursor column is taken relative
// to the input's scroll offset and never goes below the inner left edge.
void render_text_input(vorn_term::Frame& frame, Rect area, const vorn_term::TextInput& input, std::string_view title,
                       bool focused, const Theme& theme) {
  Block b = Block::bordered();
  b.title = padded_title(title);
  b.with_style(fg_bg(theme.text, theme.base)).with_border_style(fg(focused ? theme.green : theme.overlay0));
  frame.render_widget(b, area);
  const Rect inner = b.inner(area).intersection(frame.area());
  // Nothing is drawn inside when the border leaves no room or the area lies off the frame.
  if (inner.empty()) return;
  const std::size_t scroll = input.visual_scroll(inner.width);
  const Style style = fg_bg(theme.text, theme.base);
  frame.buffer().set_style(inner, style);
  frame.render_widget(vorn_term::InputLine{input, style, scroll, false}, inner);
  if (focused) {
    const std::size_t cur = input.visual_cursor();
    const std::size_t col = cur > scroll ? cur - scroll : 0;
    frame.set_cursor(static_cast<std::uint16_t>(inner.x + col), inner.y);
  }
}

Paragraph render_password_field(const vorn_term::TextInput& input, std::string_view title, const Theme& theme) {
  std::string shown = "> ";
  // One '*' per byte of the value, so a multibyte character shows as several stars. The trailing
  // block stands in for a cursor.
  shown.append(input.value().size(), '*');
  shown += "▌";
  Block b = Block::bordered();
  b.title = padded_title(title);
  b.with_style(fg_bg(theme.text, theme.base));
  Paragraph p{vorn_term::Text(Line(std::move(shown)))};
  p.with_block(std::move(b)).with_style(fg_bg(theme.yellow, theme.base));
  return p;
}

// Row layout: checkbox or selection marker, the short id, the name padded to 16 columns, the
// middle-shortened address, and optionally the balance or "******".
vorn_term::ListItem render_wallet_item(const vorn_wallet::Wallet& wallet, const WalletItemOptions& o, const Theme& theme) {
  std::vector<Span> spans;
  const Style bold_sel = fg(theme.selection_fg).add(vorn_term::kBold);
  if (o.show_checkbox) {
    const Color& c = o.ticked ? (o.selected ? theme.selection_fg : theme.green) : theme.overlay0;
    spans.emplace_back(o.ticked ? "[x] " : "[ ] ", fg(c));
  } else {
    spans.emplace_back(o.selected ? "> " : "  ", fg(o.selected ? theme.selection_fg : theme.text));
  }
  spans.emplace_back("[" + vorn_wallet::short_id(wallet) + "] ", o.selected ? bold_sel : fg(theme.sapphire));
  std::string name = truncate_str(wallet.name, 16);
  const std::size_t w = vorn_term::text_width(name);
  // The name is truncated by bytes but padded by columns: "Main" is 4 columns wide and gets 12
  // blanks.
  if (w < 16) name.append(16 - w, ' ');
  spans.emplace_back(std::move(name), o.selected ? bold_sel : fg(theme.text));
  spans.emplace_back(" " + shorten_middle(wallet.public_address, o.max_address_len) + " ", fg(theme.overlay0));
  if (o.show_balance)
    spans.emplace_back(o.hide_balance ? std::string("******")
                                      : vorn_wallet::format_balance(wallet) +
                                            (o.balance_not_current ? " (not current)" : ""),
                       fg(o.selected ? theme.overlay0 : theme.green));
  vorn_term::ListItem item{Line(std::move(spans))};
  if (o.selected) item.style = fg_bg(theme.selection_fg, theme.selection_bg);
  return item;
}

// Colours one line of pretty-printed JSON. Lines opening with a bracket or brace are punctuation.
// Otherwise the text up to the first colon is the key, and the value's colour is picked from its
// start: a quote, null, true or false, and anything else as a number. For example, `  "fee": 12,`
// splits into `  "fee":` and ` 12,`.
Line highlight_json_line(std::string_view line, const Theme& theme) {
  const std::string_view t = trim_start(line);
  if (!t.empty() && (t[0] == '[' || t[0] == ']' || t[0] == '{' || t[0] == '}'))
    return Line(Span(std::string(line), fg(theme.json_punctuation)));
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return Line(Span(std::string(line), fg(theme.text)));
  std::string key(line.substr(0, colon + 1));
  const std::string_view value = line.substr(colon + 1);
  const std::string_view v = trim_blanks(value);
  const Color* c = &theme.json_number;
  if (!v.empty() && v[0] == '"')
    c = &theme.json_string;
  else if (v == "null" || v == "null,")
    c = &theme.json_null;
  else if (v.starts_with("true") || v.starts_with("false"))
    c = &theme.json_boolean;
  return Line(std::vector<Span>{Span(std::move(key), fg(theme.json_key)), Span(std::string(value), fg(*c))});
}

// A line containing "───" is drawn as a bold rule. A line whose text before its first colon,
// trimmed, equals one of the listed labels gets that label part in sapphire. A blank line becomes
// an empty Line.
Line highlight_human_line(std::string_view line, const Theme& theme) {
  static constexpr std::array<std::string_view, 18> kLabels = {
      "ID",       "SLK",      "Time",     "Level",     "Action",    "Wallet",      "Amount",      "Status",
      "Message",  "Request",  "Decided",  "Category",  "Received",  "Explorer",    "Recipient",   "Signature",
      "Description", "Transaction"};
  if (trim_start(line).find("───") != std::string_view::npos)
    return Line(Span(std::string(line), fg(theme.mauve).add(vorn_term::kBold)));
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view label = trim_blanks(line.substr(0, colon));
    for (const auto l : kLabels) {
      if (l != label) continue;
      return Line(std::vector<Span>{Span(std::string(line.substr(0, colon + 1)), fg(theme.sapphire)),
                                    Span(std::string(line.substr(colon + 1)), fg(theme.text))});
    }
  }
  if (trim_blanks(line).empty()) return Line(std::vector<Span>{});
  return Line(Span(std::string(line), fg(theme.text)));
}

}  // namespace vorn::tui::ui
