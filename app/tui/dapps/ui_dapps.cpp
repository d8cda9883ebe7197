// The DApps view: pairings, proposals and sessions in one list, the key hints,
// the status message on the bottom border, and the popup the tab asks for.
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/common.hpp"
#include "tui/dapps/dapps.hpp"
#include "tui/dapps/dapps_tab.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

// How one pairing status is shown: its list tag, its colour and its detail text. `color` refers to
// a member of the Theme it was taken from, so a StatusLook must not outlive that Theme.
struct StatusLook {
  std::string_view tag;
  const Color& color;
  std::string detail;
};

// A Failed pairing's detail is its own error text; the other statuses have fixed texts. A status
// value outside the five cases falls through to an empty tag in the plain text colour.
StatusLook look(const PairingInfo& p, const Theme& t) {
  switch (p.status) {
    case PairingStatus::Connecting: return {"[CONNECTING] ", t.blue, "Connecting to relay..."};
    case PairingStatus::Waiting: return {"[WAITING] ", t.blue, "Waiting for DApp proposal..."};
    case PairingStatus::Proposed: return {"[PROPOSED] ", t.yellow, "Proposal received"};
    case PairingStatus::Connected: return {"[CONNECTED] ", t.green, "Connected"};
    case PairingStatus::Failed: return {"[FAILED] ", t.red, p.error};
  }
  return {"", t.text, ""};
}

// First 5 bytes, "..." and last 4 when longer than 12 bytes.
std::string short_address(std::string_view a) {
  // Addresses of 12 bytes or fewer stay whole. A 44-byte address becomes 5 + 3 + 4 = 12 bytes: the
  // first five, "..." and the last four.
  if (a.size() <= 12) return std::string(a);
  return truncate_str(a.substr(0, 5), 5) + "..." + std::string(a.substr(a.size() - 4));
}


// One list row: the marker, the short topic, the tag, the name cut to 25, then two trailing spans
// the caller picks. Only the marker and the name take the selection colours, so the tag and the
// trailing spans keep their own colours on the selected row.
ListItem entry_row(bool selected, std::string_view topic, Span tag, std::string name, Span five, Span six, const Theme& t) {
  const Style marked = selected ? Style().foreground(t.selection_fg).background(t.selection_bg).add(kBold)
                                : Style().foreground(t.text).background(t.base);
  return ListItem(Line(std::vector<Span>{Span(selected ? "> " : "  ", marked),
                                         Span(short_topic(topic) + " ", Style().foreground(t.overlay1)), std::move(tag),
                                         Span(truncate_str(name, 25), marked), std::move(five), std::move(six)}));
}

// Declared ahead because list_rows packs its key hints with it.
std::vector<Line> hint_rows(const Line& hint, std::size_t width);

// Rows are built in the order `selected` counts them: pairings, then proposals, then sessions.
// `position` counts only those rows, so it matches the selection index.
std::vector<ListItem> list_rows(const DappsTab& w, const Theme& t, std::size_t width) {
  // Read once, so every pairing's age on this frame is measured from the same moment.
  const auto now = unix_now();
  std::vector<ListItem> rows;
  std::size_t position = 0;
  for (const auto& p : w.pairings) {
    const auto l = look(p, t);
    // Only a failed pairing shows its error after a dash, cut to 30; the others leave this span
    // empty.
    Span five = p.status == PairingStatus::Failed ? Span(truncate_str(" - " + p.error, 30), Style().foreground(t.subtext0))
                                                  : Span("");
    rows.push_back(entry_row(w.selected == position++, p.topic, Span(std::string(l.tag), Style().foreground(l.color).add(kBold)),
                             p.peer_name.value_or("Pairing..."), std::move(five),
                             Span("  " + PairingInfo::age_display(p.created_at, now), Style().foreground(t.overlay0)), t));
  }
  for (const auto& p : w.proposals) {
    rows.push_back(entry_row(w.selected == position++, p.topic, Span("[PROPOSAL] ", Style().foreground(t.yellow).add(kBold)),
                             p.name, Span(" - ", Style().foreground(t.overlay0)),
                             Span(truncate_str(p.url, 35), Style().foreground(t.subtext0)), t));
  }
  for (const auto& s : w.sessions) {
    rows.push_back(entry_row(w.selected == position++, s.topic, Span("[ACTIVE] ", Style().foreground(t.green).add(kBold)),
                             s.peer_name, Span(" - ", Style().foreground(t.overlay0)),
                             Span(short_address(s.wallet_address), Style().foreground(t.subtext0)), t));
  }
  // Signing requests refused for a DApp, newest first, as the web page lists them.
  for (const auto& r : w.refused) {
    // Refused requests come after the sessions and do not advance `position`, so no refused row
    // can ever be selected. They have no "> " marker, only its two blanks. An empty reason falls
    // back to a fixed explanation.
    rows.emplace_back(Line(std::vector<Span>{
        Span("  " + short_topic(r.topic) + " ", Style().foreground(t.overlay1)),
        Span("[REFUSED] ", Style().foreground(t.red).add(kBold)),
        Span(truncate_str(r.peer_name, 25) + " asked " + truncate_str(r.method, 32), Style().foreground(t.text)),
        Span(" - " + truncate_str(r.reason.empty() ? "DApps cannot ask this wallet for signatures" : r.reason, 50),
             Style().foreground(t.subtext0))}));
  }
  // A blank row keeps the key hints apart from the last item.
  rows.emplace_back(Line(""));
  const Style key = Style().foreground(t.sapphire);
  // The keys break between keys over as many rows as the list is narrow.
  std::vector<Line> keys = hint_rows(Line(std::vector<Span>{Span("[p]", key), Span(" Pair  "), Span("[Enter]", key),
                                                            Span(" Details  "), Span("[y]", key), Span(" Approve  "),
                                                            Span("[n]", key), Span(" Reject  "), Span("[d]", key),
                                                            Span(" Disconnect")}),
                                     width);
  // hint_rows centres its rows; the list's hints are set back to the left.
  for (auto& row : keys) row.alignment = Alignment::Left;
  // All hint rows go in as a single list item spanning several rows, after the items.
  rows.emplace_back(std::move(keys));
  return rows;
}

// Width is 80% of the area, at least `min_width`, but never more than the area width less 2. For
// example, width 100 with min 50 gives max(50, 80) = 80, placed at x + 10; width 40 with min 50
// gives min(38, 50) = 38. Height is capped at the area's height, and the popup is centred both
// ways.
Rect popup_area(Rect area, std::uint16_t min_width, std::uint16_t height) {
  const std::uint16_t w = area.width;
  const auto width = static_cast<std::uint16_t>(std::min<int>(w > 2 ? w - 2 : 0, std::max<int>(min_width, w * 8 / 10)));
  height = std::min(height, area.height);
  return Rect{static_cast<std::uint16_t>(area.x + (w - width) / 2), static_cast<std::uint16_t>(area.y + (area.height - height) / 2),
              width, height};
}

// 80% of the height, at least 10, but at most two rows less than the area and never below zero.
// Height 30 gives 24; height 11 gives min(9, 10) = 9; height 1 gives 0.
std::uint16_t detail_height(Rect area) {
  const int h = area.height;
  return static_cast<std::uint16_t>(std::max(0, std::min(h - 2, std::max(10, h * 8 / 10))));
}

// Clears the popup, draws its block and returns the inner area.
Rect open_popup(Frame& frame, Rect rect, std::string_view title, const Color& color, const Theme& t) {
  // Cleared first so the list beneath does not show through cells the block leaves untouched.
  frame.render_widget(Clear{}, rect);
  Block block = Block::bordered().with_title(Line(std::string(title))).with_style(Style().foreground(color).background(t.base));
  frame.render_widget(block, rect);
  return block.inner(rect);
}

// Pieces are (text, colour) pairs; a piece with no colour keeps the default style. The line is
// centred.
Line hint_line(std::vector<std::pair<std::string, std::optional<Color>>> pieces) {
  std::vector<Span> spans;
  for (auto& [text, color] : pieces) spans.emplace_back(std::move(text), color ? Style().foreground(*color) : Style());
  return Line(std::move(spans)).aligned(Alignment::Center);
}

// The hint's keys, each with the meaning after it, packed into centred rows of
// `width` columns: a narrow popup breaks between keys and cuts none.
std::vector<Line> hint_rows(const Line& hint, std::size_t width) {
  // Starts with one empty row so the first key always has a row. Spans are taken two at a time, a
  // key and its meaning. A pair is only placed whole, and it is moved to a new row when it would
  // pass `width`. The meaning's own blanks are not counted for the fit, but the full width is
  // added to `used` afterwards. With an odd span count, the last "pair" is one span.
  std::vector<Line> rows(1);
  std::size_t used = 0;
  for (std::size_t i = 0; i < hint.spans.size(); i += 2) {
    const std::size_t end = std::min(i + 2, hint.spans.size());
    std::size_t wide = 0;
    for (std::size_t k = i; k < end; ++k) wide += hint.spans[k].width();
    const std::size_t shown = text_width(trim_blanks(hint.spans[end - 1].content));
    const std::size_t needed = wide - hint.spans[end - 1].width() + shown;
    // The `used > 0` check puts a pair wider than the whole row on a row of its own, rather than
    // leaving an empty row before it.
    if (used > 0 && used + needed > width) {
      rows.emplace_back();
      used = 0;
    }
    for (std::size_t k = i; k < end; ++k) rows.back().spans.push_back(hint.spans[k]);
    used += wide;
  }
  for (auto& row : rows) row.alignment = Alignment::Center;
  return rows;
}

// The body takes the rows above and the keys take exactly as many rows as hint_rows packs them
// into. The body gets at least one row. The scroll is capped at UINT16_MAX, the most the paragraph
// can take.
void draw_detail(Frame& frame, const DappsTab& w, const Theme& t, Rect inner, std::vector<Line> lines, Line hint) {
  std::vector<Line> keys = hint_rows(hint, inner.width);
  auto parts = split_vertical(inner, {Constraint::min(1), Constraint::length(static_cast<std::uint16_t>(keys.size()))});
  Paragraph body{Text(std::move(lines))};
  body.wrapped(Wrap{false})
      .with_style(Style().foreground(t.text).background(t.base))
      .scrolled(static_cast<std::uint16_t>(std::min<std::size_t>(w.detail_scroll, UINT16_MAX)), 0);
  frame.render_widget(body, parts[0]);
  frame.render_widget(Paragraph(Text(std::move(keys))), parts[1]);
}

// The label is in sapphire; the value is in the style the caller gives.
Line labelled(std::string label, std::string value, Style value_style, const Theme& t) {
  return Line(std::vector<Span>{Span(std::move(label), Style().foreground(t.sapphire)), Span(std::move(value), value_style)});
}

// The popup of a view whose item left the list since it was opened: it says so.
void draw_gone(Frame& frame, const Theme& t, Rect area, std::string_view what) {
  // Five rows: two borders, a blank row, the message and the Esc hint.
  const Rect inner = open_popup(frame, popup_area(area, 40, 5), " Gone ", t.red, t);
  Paragraph gone(Text(std::vector<Line>{Line(""), Line(Span("That " + std::string(what) + " is gone.", Style().foreground(t.text))),
                                        hint_line({{"[Esc]", t.sapphire}, {" Back", {}}})}));
  gone.aligned(Alignment::Center).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(gone, inner);
}

// A proposal's detail: its DApp and URL first (what the human decides on), then what it asks.
std::vector<Line> proposal_lines(const PendingWcProposal& p, const Theme& t) {
  // The short topic is added after the DApp's name, as the list shows it.
  Line dapp = labelled("DApp: ", p.name, Style().foreground(t.text).add(kBold), t);
  dapp.spans.emplace_back("  [" + short_topic(p.topic) + "]", Style().foreground(t.overlay1));
  return {std::move(dapp), labelled("URL:  ", p.url, Style().foreground(t.blue), t), Line(""),
          labelled("Description: ", p.description, Style().foreground(t.subtext0), t), Line(""),
          labelled("Required methods: ", join(p.required_methods, ", "), Style().foreground(t.text), t),
          labelled("Required chains:  ", join(p.required_chains, ", "), Style().foreground(t.text), t),
          labelled("Optional methods: ", p.optional_methods.empty() ? "none" : join(p.optional_methods, ", "),
                   Style().foreground(t.subtext0), t)};
}
// Must stay equal to the number of leading lines of proposal_lines that are the facts.
// detail_shortfall measures only these lines, and draw_popup inserts the refusal right after them.
constexpr std::size_t kProposalFactLines = 2;  // the DApp and its URL

// Shared by drawing and measuring, so the key rows measured in detail_shortfall match the ones
// drawn.
Line proposal_hint(const Theme& t) {
  return hint_line({{"[↑↓]", t.sapphire}, {" Scroll  ", {}}, {"[y]", t.green}, {" Approve  ", {}}, {"[n]", t.red},
                    {" Reject  ", {}}, {"[Esc]", t.sapphire}, {" Back", {}}});
}

// The size inside a one-cell border on each side; 0 when the outer size is 2 or less.
std::size_t inner_of(std::uint16_t outer) { return outer > 2 ? outer - 2u : 0u; }

// The rows of `lines` wrapped into `width` columns.
std::size_t rows_of(const std::vector<Line>& lines, std::size_t width) {
  // Each line counts as the rows it wraps into at `width`, so a long URL can take several rows.
  std::size_t rows = 0;
  for (const auto& line : lines) rows += wrapped_rows(line, width);
  return rows;
}

// How much a popup lacks to show a proposal's facts: rows, columns.
struct Shortfall {
  std::size_t rows = 0;
  std::size_t columns = 0;
  bool whole() const { return rows == 0 && columns == 0; }
};

// A difference that stops at zero: needed 5 with 3 there gives 2; needed 3 with 5 there gives 0.
std::size_t lacking(std::size_t needed, std::size_t there) { return needed > there ? needed - there : 0; }

// The wallet chooser's rows: what it is for (the DApp and its URL), the
// wallets (the chosen one always in view), what a key was refused, its keys.
struct ChooserLayout {
  // The popup rect is computed for the given room; head_rows and refusal_rows are the heights its
  // first and third parts get.
  Rect popup;
  std::vector<Line> head;
  std::uint16_t head_rows = 0;
  std::uint16_t refusal_rows = 0;
  Shortfall short_of;
};

// A wallet without a custom cluster is labelled "devnet".
Line wallet_row(const vorn_wallet::Wallet& wallet, bool on, const Theme& t) {
  const Style marked = on ? Style().foreground(t.selection_fg).background(t.selection_bg).add(kBold)
                          : Style().foreground(t.text).background(t.base);
  return Line(std::vector<Span>{Span(on ? "> " : "  ", marked), Span(wallet.name, marked),
                                Span(" (" + wallet.custom_cluster.value_or("devnet") + ") ", Style().foreground(t.subtext0)),
                                Span(short_address(wallet.public_address), Style().foreground(t.overlay0))});
}

// The width is taken from a height-1 popup, since popup_area's width does not depend on height;
// the final popup has the same width. The wanted height is 2 borders + head rows + 1 to 10 wallet
// rows (1 even with no wallets) + refusal rows + 1 key row. For example, a 2-row head, 3 wallets
// and no refusal give 8, capped at the room's height.
ChooserLayout chooser_layout(const DappsTab& w, const PendingWcProposal& p, const std::vector<vorn_wallet::Wallet>& wallets,
                             const Theme& t, Rect room) {
  ChooserLayout out;
  const std::size_t width = inner_of(popup_area(room, 50, 1).width);
  out.head = {Line(Span("Choose a wallet to connect to " + p.name + ":", Style().foreground(t.text))),
              labelled("URL: ", p.url, Style().foreground(t.blue), t)};
  out.head_rows = static_cast<std::uint16_t>(std::min<std::size_t>(rows_of(out.head, width), UINT16_MAX));
  const std::size_t listed = std::clamp<std::size_t>(wallets.size(), 1, 10);
  const std::size_t refusal = w.refusal.empty() ? 0 : wrapped_rows(Line(w.refusal), width);
  const std::size_t wanted = 2 + out.head_rows + listed + refusal + 1;
  out.popup = popup_area(room, 50, static_cast<std::uint16_t>(std::min<std::size_t>(wanted, room.height)));
  const std::size_t inner = inner_of(out.popup.height);
  // The facts first: the DApp, its URL, the chosen wallet's row and the keys.
  const std::size_t least = out.head_rows + 1 + 1;
  out.short_of.rows = lacking(least, inner);
  // The refusal only gets rows left over beyond `least`, so it never pushes the facts out. With 6
  // inner rows, least 4 and a 3-row refusal, it gets 2 rows.
  out.refusal_rows = static_cast<std::uint16_t>(std::min(inner > least ? inner - least : 0, refusal));
  // Columns are measured only for the chosen wallet's row. With no chosen wallet, or one not in
  // `wallets`, the column shortfall stays 0.
  for (const auto& wallet : wallets) {
    if (w.chosen_wallet && wallet.id == *w.chosen_wallet) out.short_of.columns = lacking(wallet_row(wallet, true, t).width(), width);
  }
  return out;
}

// The detail's rows: its facts and its keys must be in the popup (what a key
// was refused comes below the facts, and never moves them).
Shortfall detail_shortfall(const PendingWcProposal& p, const Theme& t, Rect room) {
  // The same popup size draw_popup uses for the proposal detail (min width 50, detail_height).
  // Only the two fact lines and the key rows must fit. Columns stay 0 because wrapped text shows
  // up as extra rows instead.
  const Rect popup = popup_area(room, 50, detail_height(room));
  const std::size_t width = inner_of(popup.width);
  auto lines = proposal_lines(p, t);
  lines.resize(kProposalFactLines);
  return {lacking(rows_of(lines, width) + hint_rows(proposal_hint(t), width).size(), inner_of(popup.height)), 0};
}

// The list row of a proposal is whole when its name and URL are not cut and it is within the list's rows.
bool list_row_whole(const DappsTab& w, const PendingWcProposal& p, Rect area) {
  // The row's width is counted as entry_row lays it out: the 2-cell marker, the short topic and a
  // blank, the tag, the name, " - " and the URL. The name and URL must also be within entry_row's
  // and list_rows' cuts (25 and 35 bytes). The row's index must be below the list's height,
  // counted from the top.
  const Rect inner = Block::bordered().inner(area);
  const std::size_t width = 2 + short_topic(p.topic).size() + 1 + std::string_view("[PROPOSAL] ").size() +
                            text_width(p.name) + 3 + text_width(p.url);
  return p.name.size() <= 25 && p.url.size() <= 35 && width <= inner.width && w.selected < inner.height;
}

void draw_popup(Frame& frame, const DappsTab& w, const Theme& t, const std::vector<vorn_wallet::Wallet>& wallets,
                Rect area) {
  // One moment for every age and timestamp in this popup.
  const auto now = unix_now();
  switch (w.view) {
    case DappsView::List: return;
    // The width is measured at height 7, then the popup is drawn at 6 + key rows with the same
    // width, so the measured key rows fit. Rows: blank, prompt, blank, input, keys. One key row
    // gives height 7 and 5 inner rows.
    case DappsView::Pair: {
      const Line hint = hint_line({{"[Enter]", t.sapphire}, {" Connect  ", {}}, {"[Esc]", t.sapphire},
                                   {" Cancel  ", {}}, {"[Ctrl+v]", t.sapphire}, {" Paste", {}}});
      const Rect popup = popup_area(area, 40, 7);
      // Taller by the rows its keys need beyond one.
      std::vector<Line> keys = hint_rows(hint, popup.width > 2 ? popup.width - 2u : 0u);
      const Rect inner = open_popup(frame, popup_area(area, 40, static_cast<std::uint16_t>(6 + keys.size())),
                                    " Pair with DApp ", t.sapphire, t);
      auto rows = split_vertical(inner, {Constraint::length(1), Constraint::length(1), Constraint::length(1),
                                         Constraint::length(1), Constraint::min(0)});
      frame.render_widget(Paragraph(Line(Span("Paste WalletConnect URI:", Style().foreground(t.text)))), rows[1]);
      const std::string_view uri = w.uri_input.value();
      // An empty input shows a dim "wc:..." placeholder; the trailing "_" marks where typing goes.
      frame.render_widget(Paragraph(Line(std::vector<Span>{
                              Span("> ", Style().foreground(t.sapphire)),
                              uri.empty() ? Span("wc:...", Style().foreground(t.overlay0)) : Span(std::string(uri), Style().foreground(t.text)),
                              Span("_", Style().foreground(t.sapphire))})),
                          rows[3]);
      frame.render_widget(Paragraph(Text(std::move(keys))), rows[4]);
      return;
    }
    case DappsView::PairingDetail: {
      const auto* shown = w.opened_pairing();
      // The pairing the detail was opened for is no longer listed.
      if (shown == nullptr) return draw_gone(frame, t, area, "pairing");
      const auto& p = *shown;
      const auto l = look(p, t);
      const Rect inner = open_popup(frame, popup_area(area, 40, detail_height(area)), " Pairing Details ", l.color, t);
      draw_detail(frame, w, t, inner,
                  {labelled("ID:     ", short_topic(p.topic), Style().foreground(t.text), t),
                   labelled("DApp:   ", p.peer_name.value_or("Pairing..."), Style().foreground(t.text).add(kBold), t),
                   labelled("Status: ", l.detail, Style().foreground(l.color), t),
                   labelled("Age:    ", PairingInfo::age_display(p.created_at, now), Style().foreground(t.subtext0), t)},
                  hint_line({{"[↑↓]", t.sapphire}, {" Scroll  ", {}}, {"[d]", t.red}, {" Remove  ", {}}, {"[Esc]", t.sapphire}, {" Close", {}}}));
      return;
    }
    case DappsView::ProposalDetail: {
      const auto* shown = w.opened_proposal();
      if (shown == nullptr) return draw_gone(frame, t, area, "proposal");
      const Rect inner = open_popup(frame, popup_area(area, 50, detail_height(area)), " Session Proposal ", t.yellow, t);
      auto lines = proposal_lines(*shown, t);
      // What a key was refused, right below the facts, so the scroll never hides it.
      if (!w.refusal.empty()) lines.insert(lines.begin() + kProposalFactLines, Line(Span(w.refusal, Style().foreground(t.yellow))));
      draw_detail(frame, w, t, inner, std::move(lines), proposal_hint(t));
      return;
    }
    case DappsView::WalletSelection: {
      const auto* shown = w.opened_proposal();
      if (shown == nullptr) return draw_gone(frame, t, area, "proposal");
      // Laid out from the same room proposal_shortfall measured, so what is drawn is what was
      // judged whole.
      auto layout = chooser_layout(w, *shown, wallets, t, area);
      const Rect inner = open_popup(frame, layout.popup, " Select Wallet ", t.sapphire, t);
      // With no wallets, only this message is drawn, without the DApp head.
      if (wallets.empty()) {
        Paragraph none(Line(Span("No wallets available. Create a wallet first.", Style().foreground(t.overlay0))));
        none.aligned(Alignment::Center);
        frame.render_widget(none, inner);
        return;
      }
      // Head, wallets (at least one row), refusal, keys: the heights chooser_layout worked out.
      auto rows = split_vertical(inner, {Constraint::length(layout.head_rows), Constraint::min(1),
                                         Constraint::length(layout.refusal_rows), Constraint::length(1)});
      // The DApp it is for and its URL, whole, so the choice is made for the proposal on screen.
      Paragraph head{Text(std::move(layout.head))};
      head.wrapped(Wrap{false}).with_style(Style().foreground(t.text).background(t.base));
      frame.render_widget(head, rows[0]);
      // The chosen wallet is always among the rows shown.
      std::size_t first = 0;
      // The chosen wallet is scrolled to the last visible row when its index would fall below the
      // area. With 4 rows and the chosen wallet at index 6, `first` is 3 and wallets 3 to 6 are
      // shown.
      for (std::size_t i = 0; i < wallets.size(); ++i) {
        if (w.chosen_wallet && wallets[i].id == *w.chosen_wallet && i >= rows[1].height) first = i + 1 - rows[1].height;
      }
      std::vector<ListItem> items;
      for (std::size_t i = first; i < wallets.size(); ++i) {
        items.emplace_back(wallet_row(wallets[i], w.chosen_wallet && wallets[i].id == *w.chosen_wallet, t));
      }
      List list(std::move(items));
      list.with_style(Style().background(t.base));
      frame.render_widget(list, rows[1]);
      Paragraph refused(Line(Span(w.refusal, Style().foreground(t.yellow))));
      refused.wrapped(Wrap{false}).with_style(Style().background(t.base));
      frame.render_widget(refused, rows[2]);
      frame.render_widget(Paragraph(Text(hint_line({{"[Enter]", t.sapphire}, {" Select  ", {}}, {"[Esc]", t.sapphire}, {" Cancel", {}}}))), rows[3]);
      return;
    }
    case DappsView::SessionDetail: {
      const auto* shown = w.opened_session();
      if (shown == nullptr) return draw_gone(frame, t, area, "session");
      const auto& s = *shown;
      const Rect inner = open_popup(frame, popup_area(area, 50, detail_height(area)), " Session Details ", t.green, t);
      Line peer = labelled("Peer:    ", s.peer_name, Style().foreground(t.text).add(kBold), t);
      peer.spans.emplace_back("  [" + short_topic(s.topic) + "]", Style().foreground(t.overlay1));
      // Only the first 16 bytes of a longer topic are shown, followed by "...".
      const std::string topic = s.topic.size() > 16 ? truncate_str(s.topic.substr(0, 16), 16) + "..." : s.topic;
      draw_detail(frame, w, t, inner,
                  {std::move(peer), labelled("URL:     ", s.peer_url, Style().foreground(t.blue), t),
                   labelled("Wallet:  ", s.wallet_address, Style().foreground(t.text), t),
                   labelled("Topic:   ", topic, Style().foreground(t.subtext0), t),
                   labelled("Created: ", format_unix_timestamp(s.created_at, now), Style().foreground(t.subtext0), t),
                   labelled("Expiry:  ", format_unix_timestamp(s.expiry, now), Style().foreground(t.subtext0), t)},
                  hint_line({{"[↑↓]", t.sapphire}, {" Scroll  ", {}}, {"[d]", t.red}, {" Disconnect  ", {}}, {"[Esc]", t.sapphire}, {" Close", {}}}));
      return;
    }
    case DappsView::DisconnectConfirm: {
      // What an early key was refused is said inside, above the keys, wrapped
      // (a row more than its length needs: words wrap whole).
      const std::string& refused = w.disconnect_question.refusal();
      // The width is measured at height 7 and does not change with height. inner_width is at least
      // 1 so the division below cannot be by zero.
      const std::uint16_t width = popup_area(area, 40, 7).width;
      const std::uint16_t inner_width = width > 2 ? width - 2 : 1;
      // The rows are ceil(bytes / inner width) + 2: one spare row for whole-word wrapping and one
      // blank row after. For example, 90 bytes at width 38 give 3 + 2 = 5 rows, so the popup is 12
      // high.
      const auto refused_rows = static_cast<std::uint16_t>(
          refused.empty() ? 0 : 2 + (refused.size() + inner_width - 1) / inner_width);
      const Rect inner = open_popup(frame, popup_area(area, 40, static_cast<std::uint16_t>(7 + refused_rows)),
                                    " Disconnect ", t.red, t);
      // Shown when the topic is not set or is no longer among the sessions.
      std::string name = "unknown";
      if (w.disconnect_topic) {
        for (const auto& s : w.sessions) {
          if (s.topic == *w.disconnect_topic) {
            name = s.peer_name;
            break;
          }
        }
      }
      const Style text = Style().foreground(t.text);
      Paragraph question(Text(std::vector<Line>{
          Line(""),
          Line(std::vector<Span>{Span("Disconnect from ", text), Span(name, Style().foreground(t.text).add(kBold)), Span("?", text)}).aligned(Alignment::Center),
          Line("")}));
      // The refusal and a blank row go just before the keys.
      if (!refused.empty()) {
        question.text.lines.emplace_back(Span(refused, Style().foreground(t.yellow)));
        question.text.lines.emplace_back("");
      }
      question.text.lines.push_back(hint_line({{"[y/Enter]", t.red}, {" Yes  ", {}}, {"[n/Esc]", t.sapphire}, {" No", {}}}));
      question.with_style(Style().foreground(t.text).background(t.base)).wrapped(Wrap{false});
      frame.render_widget(question, inner);
      return;
    }
  }
}

// The popup is drawn here over the tab, unless it must take the whole screen; then draw_overlay
// draws it from popup_room.
void draw_dapps(Frame& frame, const DappsTab& w, const Theme& t, const std::vector<vorn_wallet::Wallet>& wallets,
                Rect area) {
  const Style body = Style().foreground(t.text).background(t.base);
  Block block = Block::bordered().with_title(Line(" DApps (WalletConnect) ")).with_style(body);
  // With nothing listed at all, pairing instructions are shown instead of the list. Refused rows
  // alone do not count toward total().
  if (w.total() == 0) {
    const Style muted = Style().foreground(t.overlay0);
    Paragraph empty(Text(std::vector<Line>{
        Line(""), Line(Span("No active DApp connections.", muted)), Line(""),
        Line(std::vector<Span>{Span("Press ", muted), Span("[p]", Style().foreground(t.sapphire).add(kBold)),
                               Span(" to pair with a DApp.", muted)}),
        Line(""), Line(Span("Paste a WalletConnect URI from any Solana DApp", muted)),
        Line(Span("to connect your wallet.", muted))}));
    empty.with_block(block).aligned(Alignment::Center).wrapped(Wrap{true});
    frame.render_widget(empty, area);
  } else {
    frame.render_widget(block, area);
    // The hints are packed to the list's inner width.
    List list(list_rows(w, t, block.inner(area).width));
    list.with_style(Style().background(t.base));
    frame.render_widget(list, block.inner(area));
  }
  // The status message is written over the bottom border, between its corners. The width guard
  // keeps `width - 2` from wrapping below zero.
  if (w.status_message && area.width > 2 && area.height > 0) {
    const Rect row{static_cast<std::uint16_t>(area.x + 1), static_cast<std::uint16_t>(area.y + area.height - 1),
                   static_cast<std::uint16_t>(area.width - 2), 1};
    Paragraph status(Line(Span(*w.status_message, Style().foreground(t.sapphire).background(t.base))));
    frame.render_widget(status, row);
  }
  if (!w.popup_whole_screen) draw_popup(frame, w, t, wallets, area);
}

// What the view on screen lacks to show the proposal on it whole, drawn in `room`.
Shortfall proposal_shortfall(const DappsTab& w, const Theme& t, const std::vector<vorn_wallet::Wallet>& wallets, Rect room) {
  // Views with no proposal on screen never lack anything.
  switch (w.view) {
    case DappsView::List: {
      const auto item = w.selected_item();
      // Only a selected proposal row is measured.
      if (!item || item->kind != WcSelection::Kind::Proposal) return {};
      // Not a size the screen lacks: the detail (Enter) shows them whole.
      return list_row_whole(w, w.proposals[item->index], room) ? Shortfall{} : Shortfall{0, 1};
    }
    case DappsView::ProposalDetail:
    case DappsView::WalletSelection: {
      const auto* shown = w.opened_proposal();
      if (shown == nullptr) return {};
      return w.view == DappsView::ProposalDetail ? detail_shortfall(*shown, t, room)
                                                 : chooser_layout(w, *shown, wallets, t, room).short_of;
    }
    case DappsView::Pair:
    case DappsView::PairingDetail:
    case DappsView::SessionDetail:
    case DappsView::DisconnectConfirm: return {};
  }
  return {};
}

}  // namespace

}  // namespace vorn::tui::ui

namespace vorn::tui {

// Order matters: close_gone runs first, so a proposal or chosen wallet that went is closed before
// measuring. Then the room is chosen, then the clocks are told what is readable, and then the tab
// is drawn.
void DappsTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const Theme& theme,
                    const std::vector<vorn_wallet::Wallet>& wallets, bool covered) {
  close_gone(wallets);
  // The open proposal's popup takes the whole screen where the tab cannot
  // hold its facts; the proposal counts as read only while they are in view.
  popup_room = area;
  popup_whole_screen = false;
  facts_off.clear();
  const auto item = shown();
  if (item) {
    // Measured first in the tab's area. If the facts do not fit and a popup is open, it is
    // measured again on the whole frame and drawn there.
    auto missing = ui::proposal_shortfall(*this, theme, wallets, area);
    if (!missing.whole() && view != DappsView::List) {
      popup_room = frame.area();
      popup_whole_screen = true;
      missing = ui::proposal_shortfall(*this, theme, wallets, popup_room);
    }
    // The first matching reason wins. In the list, the row is cut. In the detail, any scroll hides
    // the facts, even when they would fit. Otherwise the size still missing on the whole screen is
    // given: 3 rows short on an 80x20 frame reads "80x23 or more".
    if (view == DappsView::List && !missing.whole()) {
      facts_off = "its name and URL are not whole in the list, open it (Enter) to read them";
    } else if (view == DappsView::ProposalDetail && detail_scroll > 0) {
      facts_off = "its DApp and URL are scrolled out of view, scroll back up";
    } else if (!missing.whole()) {
      facts_off = "its facts need a terminal of " + std::to_string(frame.area().width + missing.columns) + "x" +
                  std::to_string(frame.area().height + missing.rows) + " or more";
    }
  }
  // While any reason is set, the clock gets no proposal, so the time spent with unreadable facts
  // does not count as reading it.
  reading.shown(facts_off.empty() ? item : std::nullopt, covered, clock());
  // The disconnect question's clock runs only while that view is drawn and not covered.
  disconnect_question.drawn(view == DappsView::DisconnectConfirm, covered, clock());
  ui::draw_dapps(frame, *this, theme, wallets, area);
}

void DappsTab::draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const {
  // Under the palette or the help, the tab shows its list: the popup waits.
  if (popup_whole_screen && !scene.covered) ui::draw_popup(frame, *this, scene.theme, scene.shared.wallets, popup_room);
}

}  // namespace vorn::tui
