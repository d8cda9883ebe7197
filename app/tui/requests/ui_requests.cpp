// The Requests view: the list window, the detail pane, the detail popup and
// the delete question.
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/common.hpp"
#include "tui/detail_text.hpp"
#include "tui/requests/request_display.hpp"
#include "tui/requests/requests_tab.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"
#include "core/landing.hpp"

namespace vorn::tui::ui {

std::optional<std::string> extract_quoted(std::string_view text) {
  const auto first = text.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(first + 1, second - first - 1));
}

std::string request_summary(const ListedRequest& r) {
  if (auto effect = request_effect_summary(r); !effect.empty()) return effect;
  const std::string_view d = r.description;
  std::vector<std::string> parts;
  if (r.action == "wallet_send") {
    if (d.starts_with("Send ")) {
      const auto blank = d.find(' ', 5);
      if (blank != std::string_view::npos) parts.push_back(std::string(d.substr(5, blank - 5)) + " SOL");
    }
    const auto to = d.rfind(" to ");
    if (to != std::string_view::npos) {
      std::string recipient(trim_blanks(d.substr(to + 4)));
      if (const auto paren = recipient.find(" ("); paren != std::string::npos) recipient.resize(paren);
      if (recipient.size() > 14) recipient = recipient.substr(0, 6) + "..." + recipient.substr(recipient.size() - 4);
      parts.push_back("-> " + recipient);
    }
  } else if (r.action == "wallet_swap") {
    if (d.starts_with("Swap ")) {
      std::string_view rest = d.substr(5);
      if (const auto from = rest.find(" from "); from != std::string_view::npos) {
        rest = rest.substr(0, from);
      } else if (const auto paren = rest.find(" ("); paren != std::string_view::npos) {
        rest = rest.substr(0, paren);
      }
      if (!rest.empty()) parts.emplace_back(cut_free_text(rest, kNameColumns));
    }
  }
  // A quoted name from the description is free text: last, and cut.
  if (const auto quoted = extract_quoted(d)) parts.push_back("\"" + cut_free_text(*quoted, kNameColumns) + "\"");
  return join(parts, "  ");
}

namespace {

std::string pad(std::string s, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : s) chars += (c & 0xC0) == 0x80 ? 0 : 1;
  if (chars < width) s.append(width - chars, ' ');
  return s;
}

// The detail text of a request from its line `first` on, as styled lines.
Text detail_text(const RequestsTab& r, const vorn_config::Config& config, const Theme& theme,
                 const ListedRequest& request, std::size_t first) {
  std::optional<std::string> explorer;
  if (request.tx_signature) explorer = config.wallet.solana.explorer_tx_url(*request.tx_signature);
  const std::string text = r.raw ? request_to_json_pretty(request) : request_to_human_readable(request, explorer);
  return detail_lines(text, r.raw, first, theme);
}

void draw_detail(Frame& frame, const RequestsTab& r, const vorn_config::Config& config, const Theme& theme,
                 const ListedRequest& request, Rect area) {
  Paragraph p(detail_text(r, config, theme, request, r.detail_scroll));
  if (r.wrap) p.wrapped(Wrap{false});
  frame.render_widget(p, area);
}

// A request's facts (what it does, down to its action) in its detail text,
// and what they take of a box.
struct Facts {
  Text text;  // the whole detail text, unscrolled
  std::size_t lines = 0;
  bool wrap = true;

  Facts(const RequestsTab& r, const vorn_config::Config& config, const Theme& theme, const ListedRequest& request)
      : text(detail_text(r, config, theme, request, 0)), lines(request_fact_lines(request, r.raw)), wrap(r.wrap) {}

  // The rows they take in `width` columns; none when one is cut (unwrapped, wider than a row).
  std::optional<std::size_t> rows(std::size_t width) const {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < lines && i < text.lines.size(); ++i) {
      if (wrap) {
        rows += wrapped_rows(text.lines[i], width);
      } else if (text.lines[i].width() > width) {
        return std::nullopt;
      } else {
        ++rows;
      }
    }
    return rows;
  }
  // Whether they fit inside the borders of `box`, below `kept` rows of its own.
  bool fit(Rect box, std::size_t kept = 0) const {
    const auto needed = rows(box.width > 2 ? box.width - 2u : 0u);
    return needed && *needed + kept + 2 <= box.height;
  }
  // Why they are not all in view in `box` (drawn from line `scroll`, below
  // `kept` rows) on a screen of `screen`, with the size of terminal that holds
  // them; empty when they are.
  std::string off_screen(Rect box, std::size_t kept, std::size_t scroll, Rect screen) const {
    if (scroll > 0) return "its facts are scrolled out of view, scroll back up";
    if (fit(box, kept)) return {};
    const std::size_t inner_width = box.width > 2 ? box.width - 2u : 0u;
    const std::size_t inner_height = box.height > 2 + kept ? box.height - 2u - kept : 0u;
    std::size_t width = screen.width;
    std::size_t height = 0;
    if (wrap) {
      height = rows(inner_width).value_or(lines);
    } else {
      std::size_t longest = 0;
      for (std::size_t i = 0; i < lines && i < text.lines.size(); ++i) longest = std::max(longest, text.lines[i].width());
      width += longest > inner_width ? longest - inner_width : 0;
      height = lines;
    }
    height = screen.height + (height > inner_height ? height - inner_height : 0);
    return "its facts need a terminal of " + std::to_string(width) + "x" + std::to_string(height) + " or more";
  }
};

// The rows a whole-screen view keeps at its top for what a key was refused or
// why the facts are not whole (the status bar is under it): as many as the
// longest such text takes, whether one is said or not, so that saying one
// never moves the facts.
std::size_t said_rows(Rect screen) {
  static const Line longest(std::string("Nothing is decided here: its facts are scrolled out of view, scroll back up"));
  return wrapped_rows(longest, screen.width > 2 ? screen.width - 2u : 0u);
}

void draw_requests(Frame& frame, RequestsTab& r, const vorn_config::Config& config, const Theme& t, Rect area,
                   bool covered) {
  const auto& k = config.keybindings;
  const ListedRequest* selected = r.selection();
  std::optional<Facts> facts;
  if (selected) facts.emplace(r, config, t, *selected);
  auto parts = selected || r.went ? split_vertical(area, {Constraint::percentage(35), Constraint::percentage(65)})
                                  : split_vertical(area, {Constraint::percentage(100), Constraint::length(0)});
  // The detail takes the rows its facts need; the list keeps what is left, if
  // that still holds a row.
  if (facts && !facts->fit(parts[1])) {
    const auto needed = facts->rows(area.width > 2 ? area.width - 2u : 0u);
    const auto detail = static_cast<std::uint16_t>(std::min<std::size_t>(area.height, needed ? *needed + 2 : area.height));
    const auto list = static_cast<std::uint16_t>(area.height - detail >= 3 ? area.height - detail : 0);
    parts = split_vertical(area, {Constraint::length(list), Constraint::min(0)});
  }
  const Rect list_area = parts[0];
  r.page_rows = list_area.height > 2 ? list_area.height - 2u : 0u;
  const std::size_t n = r.requests.size();
  // Newest first: following shows the top page. The selected row is always in the window.
  std::size_t start = r.follow ? 0 : r.scroll;
  if (r.selected < start) start = r.selected;
  if (r.page_rows > 0 && r.selected >= start + r.page_rows) start = r.selected + 1 - r.page_rows;
  if (!r.follow) r.scroll = start;
  const std::size_t end = std::min(start + r.page_rows, n);
  // What y, n and d act on until the next frame, read only while its facts
  // are all in view: in the popup when it is open, else in the pane; where
  // neither holds them, over the whole screen.
  r.shown_id = selected ? std::optional<std::string>(selected->id) : std::nullopt;
  r.facts_off.clear();
  r.whole_screen = false;
  if (facts) {
    r.detail_box = r.overlay == RequestsOverlay::Detail ? centered_rect(80, 80, frame.area()) : parts[1];
    // The list view gives up the screen only for a request that waits for a decision.
    const bool decides = r.overlay == RequestsOverlay::Detail ||
                         (r.overlay == RequestsOverlay::NoOverlay && selected->status == vorn_db::RequestStatus::Pending);
    if (decides && !facts->fit(r.detail_box)) {
      r.whole_screen = true;
      r.detail_box = frame.area();
    }
    r.facts_off = facts->off_screen(r.detail_box, r.whole_screen ? said_rows(frame.area()) : 0, r.detail_scroll,
                                    frame.area());
  }
  r.reading.shown(r.facts_off.empty() ? r.shown_id : std::nullopt, covered, r.clock());
  if (r.took_place && r.reading.readable(*r.took_place, r.clock())) r.took_place.reset();

  std::vector<ListItem> items;
  for (std::size_t i = start; i < end; ++i) {
    const auto& q = r.requests[i];
    const bool is_selected = selected != nullptr && i == r.selected;
    static constexpr std::array<std::string_view, 3> kGlyphs = {"●", "✓", "✗"};
    // The mark follows the outcome: an approval whose execution failed is a failure.
    // One that may have landed is not known yet, and is marked as waiting.
    const bool unsure = q.status == vorn_db::RequestStatus::Approved && q.outcome && vorn_core::may_have_landed(*q.outcome);
    const bool failed = q.status == vorn_db::RequestStatus::Approved && q.outcome && !q.outcome->success && !unsure;
    const auto position = failed   ? static_cast<std::size_t>(vorn_db::RequestStatus::Denied)
                          : unsure ? static_cast<std::size_t>(vorn_db::RequestStatus::Pending)
                                   : static_cast<std::size_t>(q.status);
    std::vector<Span> spans;
    spans.emplace_back(" " + std::string(kGlyphs[position]) + " ", Style().foreground(t.status(position)).background(t.base));
    Style action = is_selected ? Style().foreground(t.selection_fg).background(t.selection_bg).add(kBold)
                               : Style().foreground(t.text).background(t.base);
    spans.emplace_back(pad(cut_free_text(q.action, 20), 20), action);
    // A decision on its way is said first, where a narrow list still shows it;
    // one that has not gone out to the daemon yet is queued, not "approving".
    if (const auto on_way = r.deciding.find(q.id); on_way != r.deciding.end()) {
      const bool approving = on_way->second.decision == RequestsTab::Decision::Approving;
      const char* said = on_way->second.sent ? (approving ? "  approving..." : "  denying...")
                                             : (approving ? "  approve queued" : "  deny queued");
      spans.emplace_back(said, Style().foreground(t.yellow).background(t.base).add(kBold));
    }
    const std::string summary = request_summary(q);
    if (!summary.empty()) {
      Style s = is_selected ? Style().foreground(t.selection_fg).background(t.selection_bg)
                            : Style().foreground(t.overlay0).background(t.base);
      spans.emplace_back("  " + cut_free_text(summary, 40), s);
    }
    spans.emplace_back("  " + utc_time_of_day_text(q.received_at), Style().foreground(t.overlay0).background(t.base));
    items.emplace_back(Line(std::move(spans)));
  }
  if (n == 0) {
    items.emplace_back(Line(Span("No requests yet. Waiting for incoming authorization requests...", Style().foreground(t.overlay0))));
  }
  const std::string count = n == 0 ? std::string()
                                   : " (" + (selected ? std::to_string(r.selected + 1) : std::string("-")) + "/" +
                                         std::to_string(n) +
                                         (r.follow ? " [FOLLOW]" : "") + ") ";
  const std::string nav = config.settings.vim_mode ? "↑↓/jk=nav, g/G=top/bottom" : "↑↓=nav, Home/End=top/bottom";
  const std::string title = " Requests" + count + "(" + nav + ", " + k.approve.to_string() + "=approve, " +
                            k.deny.to_string() + "=deny, " + k.delete_request.to_string() + "=delete, " +
                            k.toggle_wrap.to_string() + "=wrap, " + k.toggle_raw.to_string() + "=raw) ";
  const Style body = Style().foreground(t.text).background(t.base);
  List list(std::move(items));
  list.with_block(Block::bordered().with_title(Line(title)).with_style(body)).with_style(body);
  if (!list_area.empty()) frame.render_widget(list, list_area);
  if (!selected && r.went) {
    // Where the request that went was: said until the human's next key.
    Paragraph went(Text(std::vector<Line>{
        Line(Span("Request " + cut_free_text(*r.went, kNameColumns) + " went: it left the list.", Style().foreground(t.yellow))),
        Line("Nothing is selected in its place until you choose one.")}));
    went.wrapped(Wrap{false}).with_block(Block::bordered().with_title(Line(" Request went ")).with_style(body)).with_style(body);
    frame.render_widget(went, parts[1]);
  }
  if (!selected) return;

  const std::string title_text = detail_title(r.raw, r.wrap, selected->tx_signature ? " [e=explorer]" : "");
  Block block = Block::bordered().with_title(Line(title_text)).with_style(body);
  frame.render_widget(block, parts[1]);
  draw_detail(frame, r, config, t, *selected, block.inner(parts[1]));
}

// The detail popup, or the selected request over the whole screen where it
// needs that room: there, what a key was refused or why its facts are not
// whole comes first, in rows kept for it.
void draw_detail_overlay(Frame& frame, const RequestsTab& r, const vorn_config::Config& config, const Theme& t) {
  const auto* selected = r.selection();
  if (!selected) return;
  const Rect area = r.detail_box;
  frame.render_widget(Clear{}, area);
  const std::string title = r.overlay == RequestsOverlay::Detail ? " Request Details (press Esc to close) " : " Request Details ";
  Block block = Block::bordered().with_title(Line(title)).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(block, area);
  Rect inner = block.inner(area);
  if (r.whole_screen) {
    const auto kept = static_cast<std::uint16_t>(std::min<std::size_t>(said_rows(frame.area()), inner.height));
    const std::string& said = !r.refusal.empty() ? r.refusal : r.facts_off;
    if (!said.empty()) {
      Paragraph warning(Line(Span(r.refusal.empty() ? "Nothing is decided here: " + said : said, Style().foreground(t.yellow))));
      warning.wrapped(Wrap{false}).with_style(Style().background(t.base));
      frame.render_widget(warning, Rect{inner.x, inner.y, inner.width, kept});
    }
    inner = Rect{inner.x, static_cast<std::uint16_t>(inner.y + kept), inner.width, static_cast<std::uint16_t>(inner.height - kept)};
  }
  draw_detail(frame, r, config, t, *selected, inner);
}

// The question names the request it was opened for, never the one selected now.
void draw_delete_confirm(Frame& frame, const RequestsTab& r, const vorn_config::Config& config, const Theme& t) {
  if (!r.delete_target) return;
  const auto* asked = r.delete_question_request();
  const auto& k = config.keybindings;
  const std::string asking = asked ? "Delete request \"" + cut_free_text(asked->action, 30) + "\"?"
                                   : std::string("The request asked about is gone.");
  std::vector<Line> lines{Line(asking), Line(cut_free_text(*r.delete_target, 40)),
                          Line(asked ? "This cannot be undone." : "Nothing will be deleted.")};
  const Rect screen = frame.area();
  Rect area = centered_rect(50, 30, screen);
  // A narrow screen gives the question its whole width, so that its words,
  // its keys and a refusal fit in its rows.
  if (const auto wide = std::min<std::uint16_t>(screen.width, 44); area.width < wide) {
    area.width = wide;
    area.x = static_cast<std::uint16_t>(screen.x + (screen.width - wide) / 2);
  }
  const std::size_t inner = area.width > 2 ? area.width - 2u : 1u;
  // What an early key was refused, inside the question: the box grows to hold
  // it, without the blank above it where the screen is short.
  if (const auto& refused = r.delete_question.refusal(); !refused.empty()) {
    std::size_t before = 2 + 2 + wrapped_rows(Line(refused), inner);  // the borders and the answer's rows
    for (const auto& line : lines) before += wrapped_rows(line, inner);
    if (before < screen.height) lines.emplace_back("");
    lines.emplace_back(Span(refused, Style().foreground(t.yellow)));
  }
  std::size_t rows = 2 + 2;  // the borders and the answer's rows
  for (const auto& line : lines) rows += wrapped_rows(line, inner);
  // The answer keeps a blank row above it only where there is room.
  const std::uint16_t answer_rows = rows > screen.height ? 1 : 2;
  rows -= 2 - answer_rows;
  if (rows > area.height) {
    const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(screen.height, rows));
    area = Rect{area.x, static_cast<std::uint16_t>(screen.y + (screen.height - height) / 2), area.width, height};
  }
  frame.render_widget(Clear{}, area);
  Block block = Block::bordered()
                    .with_title(Line(" Confirm Delete "))
                    .with_style(Style().foreground(t.text).background(t.base))
                    .with_border_style(Style().foreground(t.red));
  frame.render_widget(block, area);
  auto parts = split_vertical(block.inner(area), {Constraint::min(1), Constraint::length(answer_rows)});
  Paragraph question{Text(std::move(lines))};
  question.aligned(Alignment::Center).wrapped(Wrap{false}).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(question, parts[0]);
  Paragraph answer(Text(Line("[" + k.approve.to_string() + "] Yes, delete  [" + k.deny.to_string() + "/Esc] Cancel")));
  answer.aligned(Alignment::Center).with_style(Style().foreground(t.overlay0).background(t.base));
  frame.render_widget(answer, parts[1]);
}

}  // namespace

}  // namespace vorn::tui::ui

namespace vorn::tui {

void RequestsTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
  delete_question.drawn(overlay == RequestsOverlay::DeleteConfirm, scene.covered, clock());
  // The delete question lies over the request: no time under it counts as read.
  ui::draw_requests(frame, *this, scene.config, scene.theme, area,
                    scene.covered || overlay == RequestsOverlay::DeleteConfirm);
}

void RequestsTab::draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const {
  const auto& config = scene.config;
  const auto& theme = scene.theme;
  switch (overlay) {
    case RequestsOverlay::Detail: ui::draw_detail_overlay(frame, *this, config, theme); return;
    case RequestsOverlay::DeleteConfirm: ui::draw_delete_confirm(frame, *this, config, theme); return;
    case RequestsOverlay::NoOverlay:
      // Under the palette or the help, the tab shows its list: the whole-screen view waits.
      if (whole_screen && !scene.covered) ui::draw_detail_overlay(frame, *this, config, theme);
      return;
  }
}

}  // namespace vorn::tui
