// The Keys tab's list, details with usage history, and delete question.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>

#include "core/slk_status.hpp"
#include "core/slk_usage.hpp"
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/common.hpp"
#include "tui/keys/ui_slk.hpp"
#include "tui/question.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui::slk {

namespace {

// "%Y-%m-%d %H:%M"
std::string minute_text(vorn_codec::UtcTime t) {
  // Builds the text from the broken-down UTC fields; snprintf writes at most sizeof buf bytes, so
  // output longer than the buffer is cut at its end rather than written past it.
  const auto p = utc_fields(t);
  char buf[40];
  // Field widths are minimums with zero padding, e.g. year 2024, month 3, day 7, hour 9, minute 5
  // gives "2024-03-07 09:05".
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld", p.year, p.month, p.day, p.hour, p.minute);
  return buf;
}

// "%Y-%m-%d %H:%M:%S UTC"
std::string second_text(vorn_codec::UtcTime t) { return utc_date_time_text(t); }

// "%m-%d %H:%M"
std::string usage_time_text(vorn_codec::UtcTime t) {
  // Uses the same fields as minute_text but drops the year, e.g. month 3, day 7, 9:05 gives "03-07
  // 09:05", which keeps each usage row short.
  const auto p = utc_fields(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%02u %02ld:%02ld", p.month, p.day, p.hour, p.minute);
  return buf;
}

// Each of the four statuses maps to a fixed upper-case word; a value outside them falls through to
// an empty view.
std::string_view status_word(vorn_core::SlkStatus s) {
  switch (s) {
    case vorn_core::SlkStatus::Active: return "ACTIVE";
    case vorn_core::SlkStatus::Expired: return "EXPIRED";
    case vorn_core::SlkStatus::Revoked: return "REVOKED";
    case vorn_core::SlkStatus::Pending: return "PENDING";
  }
  return {};
}

// Expired and Revoked share the failure colour, and a value outside the four cases gets the
// theme's plain text colour; the result is a reference into the theme, so it is valid only while t
// is.
const Color& status_colour(vorn_core::SlkStatus s, const Theme& t) {
  switch (s) {
    case vorn_core::SlkStatus::Active: return t.status_success;
    case vorn_core::SlkStatus::Expired:
    case vorn_core::SlkStatus::Revoked: return t.status_failure;
    case vorn_core::SlkStatus::Pending: return t.status_pending;
  }
  return t.text;
}

// Left-aligned and padded with blanks to `width` columns; longer text stays whole.

std::string centred_word(std::string_view word, std::size_t width) {
  // Counts display columns rather than bytes, so the padding is measured in cells.
  const std::size_t w = text_width(word);
  // A word as wide as or wider than the field comes back unchanged and is never cut.
  if (w >= width) return std::string(word);
  // An odd leftover column goes to the right: "ACTIVE" (6) in 7 columns gets 0 blanks before and 1
  // after, while "PENDING" fills 7 exactly.
  const std::size_t left = (width - w) / 2;
  return std::string(left, ' ') + std::string(word) + std::string(width - w - left, ' ');
}

// Joins the enabled permission tags with commas in a fixed order, e.g. balance and send on gives
// "bal,send"; with none enabled the result is "none".
std::string permission_tags(const vorn_core::SlkPermissions& p) {
  std::string out;
  // A comma goes in only before the second and later tags, so the text never starts or ends with
  // one.
  const auto add = [&out](bool on, std::string_view tag) {
    if (!on) return;
    if (!out.empty()) out += ',';
    out += tag;
  };
  add(p.can_balance, "bal");
  add(p.can_receive, "recv");
  add(p.can_send, "send");
  add(p.can_sign, "sign");
  add(p.can_send_tokens, "tok");
  add(p.can_swap, "swap");
  return out.empty() ? "none" : out;
}

// Looks up the key whose id the details view holds with a linear search over the facts; it returns
// null when no id is set or that key is no longer listed, and callers treat that as the key having
// gone.
const vorn_core::Slk* shown_key(const KeyListState& s, const KeysFacts& f) {
  if (!s.details_slk_id) return nullptr;
  for (const auto& k : f.slks) {
    if (k.id == *s.details_slk_id) return &k;
  }
  return nullptr;
}

// The tab's own status line (a copy made here) on the list's bottom border.
void draw_copy_status(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const StatusLine& status = tab.status;
  // Draws nothing when there is no status text or the area is too small to have a cell between its
  // borders (width under 4 or height under 2).
  if (!status || area.width < 4 || area.height < 2) return;
  auto p = status_paragraph(*status.text, status.kind, f.theme, f.theme.base);
  if (!p) return;
  // Writes on the area's last row, where the bottom border sits, one column in from each side, so
  // the border's corners stay visible.
  frame.render_widget(*p, Rect{static_cast<std::uint16_t>(area.x + 1), static_cast<std::uint16_t>(area.bottom() - 1),
                               static_cast<std::uint16_t>(area.width - 2), 1});
}

// A list row's pieces packed into rows of `width` columns, the rows after the
// first `indent` blanks in: a piece that does not fit beside the others starts
// a row of its own, so none is cut (one wider than a row is wrapped).
std::vector<Line> packed_row(std::vector<std::vector<Span>> pieces, std::size_t width, std::size_t indent) {
  // Starts with one empty row so the first piece always has a place; shown_widths keeps, for each
  // row, the columns up to the end of its last piece's visible text.
  std::vector<Line> rows(1);
  std::vector<std::size_t> shown_widths(1, 0);  // each row's columns without the blank after it
  std::size_t used = 0;
  for (auto& piece : pieces) {
    // wide is the piece's full width including trailing blanks; last is the width of its final
    // span, which is replaced below by that span's trimmed width.
    std::size_t wide = 0;
    std::size_t last = 0;
    for (const auto& span : piece) {
      last = span.width();
      wide += last;
    }
    // A piece counts as fitting if its text fits, even when the blank after it does not; for
    // example, with width 40 and 31 used, a piece "[bal] " (wide 6, shown 5) reaches 36 and stays
    // on the row. Every piece needs at least one span, since back() is read.
    const std::size_t shown = wide - last + text_width(trim_blanks(piece.back().content));
    // The used > 0 test keeps the first piece on row one even when it is too wide; any later piece
    // that overflows opens a new row that starts with indent blanks, and used restarts at indent.
    if (used > 0 && used + shown > width) {
      rows.emplace_back(Span(std::string(indent, ' ')));
      shown_widths.push_back(0);
      used = indent;
    }
    shown_widths.back() = used + shown;
    for (auto& span : piece) rows.back().spans.push_back(std::move(span));
    // used advances by the full width, trailing blank included, so the next piece starts after
    // that blank.
    used += wide;
  }
  std::vector<Line> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto& row = rows[r];
    // The blank after a row's last piece is no part of it: it never wraps alone.
    row.spans.back().content = std::string(trim_blanks(row.spans.back().content));
    // A row that fits is kept as it is: wrapping it would give the same cells.
    if (shown_widths[r] <= width) {
      out.push_back(std::move(row));
      continue;
    }
    // Only a row still wider than width gets here, which happens when a single piece is wider than
    // a row; wrapped_lines breaks it, with the following lines indented the same way.
    for (auto& line : wrapped_lines(row, width, indent)) out.push_back(std::move(line));
  }
  return out;
}

// One key's list row: status, name, permissions and expiry. A row too wide
// for the column goes on under its name, so the expiry is read whole.
ListItem key_row(const vorn_core::Slk& k, bool sel, vorn_codec::UtcTime now, std::size_t width, const Theme& t) {
  // The status is judged at now, which the caller takes once per frame, so every row is judged at
  // the same instant.
  const auto st = vorn_core::status(k, now);
  std::vector<std::vector<Span>> pieces;
  // Status and name form a single piece so they never split across rows; the status word is
  // centred in 7 columns and the name is padded to 20, and a selected row uses the selection
  // colour instead of the status colour.
  pieces.push_back({Span("[" + centred_word(status_word(st), 7) + "] ", fg(sel ? t.selection_fg : status_colour(st, t))),
                    Span(pad_right(k.name, 20) + " ", sel ? fg(t.selection_fg).add(kBold) : fg(t.text))});
  pieces.push_back({Span("[" + permission_tags(k.permissions) + "] ", fg(sel ? t.blue : t.sapphire))});
  pieces.push_back({Span("expires: " + minute_text(k.valid_until), fg(sel ? t.subtext1 : t.subtext0))});
  // Continuation rows are indented 10 columns, and width is the list's inner width, so packed rows
  // match the space they are drawn in.
  return ListItem(packed_row(std::move(pieces), width, 10), sel ? fg_bg(t.selection_fg, t.selection_bg) : Style{});
}

// The items on screen and the selected one's place among them.
struct RowsInView {
  // The built items, top to bottom, in the order they are drawn.
  std::vector<ListItem> items;
  // The selected item's index within items; it is empty when no selected item was built, i.e. the
  // list is empty, selected is out of range, or height is zero.
  std::optional<std::size_t> selected;
};

// What a list scrolled from its top shows of `count` items in `height` rows
// so that `selected` is in view, moved as little as possible: the selected
// item, those above it that fit with it, then those below until the rows are
// full. Only these are built (`row(i)` builds item i), so a frame costs the
// same for ten items as for thousands.
template <class Row>
RowsInView rows_in_view(std::size_t count, std::size_t selected, std::size_t height, Row&& row) {
  RowsInView out;
  std::size_t used = 0;
  std::size_t next = 0;  // the first item below those built
  if (selected < count && height > 0) {
    std::vector<ListItem> upwards;
    // The selected item goes in first and is kept even if it is taller than height, so it is never
    // scrolled out of view.
    upwards.push_back(row(selected));
    used = upwards.back().height();
    // Walks upward from the item just above the selected one and stops at the first that would
    // overflow; the items are collected bottom-up.
    for (std::size_t i = selected; i > 0; --i) {
      ListItem item = row(i - 1);
      if (used + item.height() > height) break;
      used += item.height();
      upwards.push_back(std::move(item));
    }
    // Reversing gives top-down order with the selected item last. Example: height 5, items 2 rows
    // each, selected 3 collects items 3 and 2 (4 rows), rejects item 1 (6 rows), and leaves
    // selected at index 1.
    out.items.assign(std::make_move_iterator(upwards.rbegin()), std::make_move_iterator(upwards.rend()));
    out.selected = out.items.size() - 1;
    next = selected + 1;
  }
  // Fills below while any row is left, so the last item added may run past height; for example,
  // with 4 of 5 rows used, a 2-row item 4 is still added. If selected is out of range, filling
  // starts at item 0.
  for (std::size_t i = next; i < count && used < height; ++i) {
    out.items.push_back(row(i));
    used += out.items.back().height();
  }
  return out;
}

void draw_list(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.list;
  const auto now = vorn_codec::utc_now();
  // The inner size after the two border cells on each axis; an area two cells or less across gives
  // zero.
  const std::size_t width = area.width > 2 ? area.width - 2u : 0u;
  const std::size_t height = area.height > 2 ? area.height - 2u : 0u;
  RowsInView shown = rows_in_view(f.slks.size(), s.selected, height, [&](std::size_t i) {
    return key_row(f.slks[i], i == s.selected, now, width, t);
  });
  // The placeholder row appears only with no keys, in which case rows_in_view built nothing and
  // selected stays empty.
  if (f.slks.empty()) {
    shown.items.emplace_back(Line(Span("No SLKs created yet. Press [n] to create one.", fg(t.overlay0))));
  }
  Block b = Block::bordered();
  b.title = Line(" Keys (" + std::to_string(f.slks.size()) + ") - [n]ew | [c]opy | [Enter] details | [" +
                 f.config.keybindings.quit.to_string() + "]uit ");
  b.with_style(fg_bg(t.text, t.base));
  List list(std::move(shown.items));
  list.with_block(std::move(b)).with_style(fg_bg(t.text, t.base));
  // The offset is 0 because rows_in_view already chose the window; the list must not scroll it
  // again.
  ListState state{.offset = 0, .selected = shown.selected};
  frame.render_stateful_widget(list, area, state);
  // The status is drawn after the list so it lies over the list's bottom border.
  draw_copy_status(frame, tab, f, area);
}

}  // namespace

// The delete or revoke question about the key whose details are shown; none
// once that key has gone (the question closes at once).
void draw_key_question(Frame& frame, const KeysTab& tab, const KeysFacts& f) {
  // When the key is gone, no question is drawn.
  const auto* k = shown_key(tab.list, f);
  if (k == nullptr) return;
  const std::string name = k->name;
  // The first 8 characters of the id's text tell apart keys that share a name.
  const std::string short_id = vorn_codec::to_string(k->id).substr(0, 8);
  // Any view other than ConfirmDelete gets the revoke wording.
  const bool deleting = tab.view == SlkView::ConfirmDelete;
  ui::draw_question(frame, f.theme, f.config.keybindings,
                    deleting ? QuestionText{" Confirm Delete ", "Delete SLK: " + name + " [" + short_id + "]?",
                                            "This action cannot be undone."}
                             : QuestionText{" Confirm Revoke ", "Revoke SLK: " + name + " [" + short_id + "]?",
                                            "Its agent can no longer use it."},
                    tab.question.refusal());
}

namespace {

// The label is drawn in subtext0 and the value spans follow as given, keeping their own styles.
Line labelled(std::string_view label, std::vector<Span> value, const Theme& t) {
  std::vector<Span> spans;
  spans.emplace_back(std::string(label), fg(t.subtext0));
  for (auto& v : value) spans.push_back(std::move(v));
  return Line(std::move(spans));
}


std::vector<Line> details_lines(const KeysTab& tab, const KeysFacts& f, const vorn_core::Slk& k) {
  const auto& t = f.theme;
  const auto& s = tab.list;
  // Uses the one-argument status overload, unlike the list rows, which pass the frame's time.
  const auto st = vorn_core::status(k);
  std::vector<Line> out;
  out.push_back(labelled("Name: ", {Span(k.name, fg(t.text))}, t));
  out.push_back(labelled("Status: ", {Span(std::string(status_word(st)), fg(status_colour(st, t)))}, t));
  // A hidden token shows its first 20 characters followed by "..."; a shorter token shows whole,
  // still followed by "...".
  std::string token = s.show_token ? k.token : k.token.substr(0, 20) + "...";
  out.push_back(labelled("Token: ",
                         {Span(std::move(token), fg(t.sapphire)),
                          Span(s.show_token ? " [s] hide | [c] copy" : " [s] show | [c] copy", fg(t.overlay0))},
                         t));
  // No wallet ids means every wallet; ids are named by their wallet where it still exists.
  std::string wallets;
  for (const auto& id : k.wallet_ids) {
    if (!wallets.empty()) wallets += ", ";
    const auto& list = f.wallets;
    // This is a linear search for each id; an id with no matching wallet shows the first 8
    // characters of its text.
    const auto it = std::find_if(list.begin(), list.end(), [&id](const auto& w) { return w.id == id; });
    wallets += it != list.end() ? it->name : vorn_codec::to_string(id).substr(0, 8);
  }
  out.push_back(labelled("Wallets: ", {Span(k.wallet_ids.empty() ? "All wallets" : wallets, fg(t.text))}, t));
  out.emplace_back("");
  out.push_back(labelled("Valid from: ", {Span(second_text(k.valid_from), fg(t.text))}, t));
  out.push_back(labelled("Valid until: ", {Span(second_text(k.valid_until), fg(t.text))}, t));
  if (k.revoked_at) out.push_back(labelled("Revoked at: ", {Span(second_text(*k.revoked_at), fg(t.red))}, t));
  out.emplace_back("");
  out.emplace_back(Span("Permissions:", fg(t.sapphire).add(kBold)));
  const auto yes_no = [&t](bool on) { return on ? Span("Yes", fg(t.green)) : Span("No", fg(t.red)); };
  const auto& p = k.permissions;
  out.emplace_back(std::vector<Span>{Span("  Balance: ", fg(t.subtext0)), yes_no(p.can_balance),
                                     Span("  Receive: ", fg(t.subtext0)), yes_no(p.can_receive),
                                     Span("  Send: ", fg(t.subtext0)), yes_no(p.can_send),
                                     Span("  Sign: ", fg(t.subtext0)), yes_no(p.can_sign)});
  out.emplace_back(std::vector<Span>{Span("  Send Tokens: ", fg(t.subtext0)), yes_no(p.can_send_tokens),
                                     Span("  Swap: ", fg(t.subtext0)), yes_no(p.can_swap)});
  const auto& c = k.constraints;
  // The Constraints heading appears only when at least one constraint is set, so a key without
  // limits shows no empty section.
  if (c.max_amount_per_tx || c.total_amount || !c.whitelist.empty() || c.max_slippage_bps ||
      !c.token_constraints.empty()) {
    out.emplace_back("");
    out.emplace_back(Span("Constraints:", fg(t.sapphire).add(kBold)));
    if (c.max_amount_per_tx)
      out.push_back(labelled("  Max per TX: ", {Span(*c.max_amount_per_tx + " (native)", fg(t.text))}, t));
    if (c.total_amount)
      out.push_back(
          labelled("  Budget: ", {Span(k.amount_used + " / " + *c.total_amount + " used (native)", fg(t.yellow))}, t));
    if (!c.whitelist.empty()) out.push_back(labelled("  Whitelist: ", {Span(join(c.whitelist, ", "), fg(t.text))}, t));
    if (c.max_slippage_bps)
      out.push_back(labelled("  Max slippage: ", {Span(std::to_string(*c.max_slippage_bps) + " BPS", fg(t.text))}, t));
    // Each token's live budget: what the key has spent of it so far.
    for (const auto& [mint, tc] : c.token_constraints) {
      // An empty spent amount shows as "0", and a missing total budget shows as "no limit".
      const std::string used = tc.amount_used.empty() ? "0" : tc.amount_used;
      std::string text = used + " / " + tc.total_budget.value_or("no limit") + " used";
      if (tc.max_amount_per_tx) text += ", max per TX " + *tc.max_amount_per_tx;
      // The mint is shortened in the middle to 13 columns so each label stays short.
      out.push_back(labelled("  " + shorten_middle(mint, 13) + ": ", {Span(text, fg(t.yellow))}, t));
    }
  }
  if (!p.allowed_tokens.empty() || !p.denied_tokens.empty()) {
    out.emplace_back("");
    out.emplace_back(Span("Token Filters:", fg(t.sapphire).add(kBold)));
    if (!p.allowed_tokens.empty())
      out.push_back(labelled("  Allowed: ", {Span(join(p.allowed_tokens, ", "), fg(t.text))}, t));
    if (!p.denied_tokens.empty()) out.push_back(labelled("  Denied: ", {Span(join(p.denied_tokens, ", "), fg(t.text))}, t));
  }
  out.emplace_back("");
  // A key dated in the future can be revoked as well.
  const bool revocable = st == vorn_core::SlkStatus::Active || st == vorn_core::SlkStatus::Pending;
  const auto& keys = f.config.keybindings;
  // The delete and copy labels come from the configured keybindings, so they follow any rebinding;
  // the revoke and Esc labels are fixed text.
  out.emplace_back(std::vector<Span>{Span("[r] revoke ", fg(revocable ? t.yellow : t.overlay0)),
                                     Span("[" + keys.wallet_delete.to_string() + "] delete ", fg(t.red)),
                                     Span("[" + keys.clipboard_copy.to_string() + "] copy token ", fg(t.sapphire)),
                                     Span("[Esc] back", fg(t.overlay0))});
  return out;
}

std::string short_tx(const std::string& id) {
  // Ids of up to 12 characters show whole; a longer id keeps its first 6 and last 4 characters
  // around "..", e.g. a 20-character id becomes 12.
  if (id.size() <= 12) return id;
  return id.substr(0, 6) + ".." + id.substr(id.size() - 4);
}

// A use that sent a transaction whose landing is not known is no failure:
// its budget was kept, so it is marked apart.
Span usage_mark(const vorn_core::SlkUsage& u, const Theme& t) {
  // Any outcome other than succeeded or unknown is shown as [ERR].
  const std::string_view outcome = vorn_core::use_outcome(u);
  if (outcome == vorn_core::kUseSucceeded) return Span("[OK] ", fg(t.green));
  if (outcome == vorn_core::kUseUnknown) return Span("[?] ", fg(t.yellow));
  return Span("[ERR] ", fg(t.red));
}

void draw_usage(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.list;
  std::vector<ListItem> rows;
  // The placeholder row appears when there is no history; the bordered block is still drawn around
  // it.
  if (s.usage_history.empty()) rows.emplace_back(Line(Span("No usage history", fg(t.overlay0))));
  // Shows at most 10 entries starting at the selected one, so the selected entry is always the top
  // row and scrolling moves the window down with it.
  for (std::size_t i = s.usage_selected; i < s.usage_history.size() && i < s.usage_selected + 10; ++i) {
    const auto& u = s.usage_history[i];
    const bool cur = i == s.usage_selected;
    std::vector<Span> spans;
    spans.push_back(usage_mark(u, t));
    spans.emplace_back(usage_time_text(u.timestamp) + " ", fg(t.overlay0));
    spans.emplace_back(pad_right(u.operation, 8), fg(cur ? t.blue : t.sapphire));
    if (u.amount) spans.emplace_back(" " + *u.amount, fg(cur ? t.selection_fg : t.yellow));
    // The recipient shows its first 8 characters followed by "...", whatever its length.
    if (u.recipient) spans.emplace_back(" -> " + u.recipient->substr(0, 8) + "...", fg(cur ? t.selection_fg : t.text));
    if (u.tx_id) spans.emplace_back(" [" + short_tx(*u.tx_id) + "]", fg(cur ? t.blue : t.mauve));
    rows.emplace_back(Line(std::move(spans)), cur ? fg_bg(t.selection_fg, t.selection_bg) : Style{});
  }
  // The explorer hint appears only when the selected entry has a transaction id; the bounds test
  // comes first so an empty history is never indexed.
  const bool hint = s.usage_selected < s.usage_history.size() && s.usage_history[s.usage_selected].tx_id;
  Block b = Block::bordered();
  b.title = Line(" Usage History (" + std::to_string(s.usage_history.size()) + ") - [↑↓/jk] scroll" +
                 (hint ? " | [e] explorer" : "") + " ");
  b.with_style(fg_bg(t.text, t.base));
  List list(std::move(rows));
  list.with_block(std::move(b)).with_style(fg_bg(t.text, t.base));
  frame.render_widget(list, area);
}

}  // namespace

// Forwards to the shared helper with the same arguments.
Rect centered_rect(std::uint16_t percent_x, std::uint16_t percent_y, Rect area) {
  return ui::centered_rect(percent_x, percent_y, area);
}

// Counts are truncated to whole units and the unit words are always plural, e.g. 5400 gives "1
// hours 30 minutes", 90000 gives "1 days 1 hours", and 3600 gives "1 hours"; a negative value
// takes the seconds branch.
std::string format_duration(std::int64_t secs) {
  if (secs < 60) return std::to_string(secs) + " seconds";
  if (secs < 3600) return std::to_string(secs / 60) + " minutes";
  if (secs < 86400) {
    // A zero remainder is left out, so whole hours or days show a single unit.
    const auto h = secs / 3600, m = (secs % 3600) / 60;
    return std::to_string(h) + " hours" + (m == 0 ? "" : " " + std::to_string(m) + " minutes");
  }
  const auto d = secs / 86400, h = (secs % 86400) / 3600;
  return std::to_string(d) + " days" + (h == 0 ? "" : " " + std::to_string(h) + " hours");
}

void draw_details(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto* k = shown_key(tab.list, f);
  // When the key has gone, the area shows a red "not found" box instead of details.
  if (k == nullptr) {
    Block b = Block::bordered();
    b.title = Line(" Details ");
    Paragraph p{Text(Line("SLK not found"))};
    p.with_block(std::move(b)).with_style(fg(t.red));
    frame.render_widget(p, area);
    return;
  }
  // Splits the area so the details get at least 15 rows and the usage history gets 40 percent of
  // the height.
  const auto parts = split_vertical(area, {Constraint::min(15), Constraint::percentage(40)});
  Block b = Block::bordered();
  b.title = Line(" SLK: " + k->name + " ");
  b.with_style(fg_bg(t.text, t.base));
  Paragraph p{Text(details_lines(tab, f, *k))};
  p.with_block(std::move(b));
  frame.render_widget(p, parts[0]);
  // The tab's status line is drawn over the details box's bottom border, the same way the list
  // view shows it.
  draw_copy_status(frame, tab, f, parts[0]);
  draw_usage(frame, tab, f, parts[1]);
}

void draw(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  // Both confirmation views draw the details underneath; the question itself is drawn by
  // draw_overlay.
  switch (tab.view) {
    case SlkView::List: draw_list(frame, tab, f, area); return;
    case SlkView::Create: draw_create(frame, tab, f, area); return;
    case SlkView::Details: draw_details(frame, tab, f, area); return;
    case SlkView::ConfirmDelete:
    case SlkView::ConfirmRevoke: draw_details(frame, tab, f, area); return;
  }
}

}  // namespace vorn::tui::ui::slk

namespace vorn::tui {

void KeysTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const KeysFacts& facts) const {
  // Forwards to the free draw function, which picks the view from the tab's state.
  ui::slk::draw(frame, *this, facts, area);
}

void KeysTab::draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const {
  // The overlay is drawn only while the tab is asking; draw_key_question looks the key up again
  // and draws nothing if it has gone.
  if (!asking()) return;
  ui::slk::draw_key_question(frame, *this, facts_of(scene));
}

}  // namespace vorn::tui
