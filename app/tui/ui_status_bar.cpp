// The status bar: the pending-request count or the keys that work right now,
// named by the user's bindings, and the latest notice beside them.
#include <algorithm>
#include <chrono>

#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/glyphs.hpp"
#include "term/paragraph.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

// The tab's own keys first: a short row cuts the global ones, which the help lists.
std::string status_hints(const App& app) {
  const auto& k = app.config.keybindings;
  const std::string nav = app.config.settings.vim_mode ? "[↑↓/jk]" : "[↑↓]";
  std::string own;
  visit_tab(app.current_tab, [&]<class Row>(Row) { own = (app.*Row::member).hints(k, nav); });
  if (!own.empty() && own.front() == ' ') own.erase(0, 1);
  return own + (own.empty() ? "" : " ") + "[Space/" + k.toggle_palette.to_string() + "]Cmd [" +
         k.toggle_sidebar.to_string() + "]Focus Sidebar [" + k.collapse_sidebar.to_string() + "]Toggle Sidebar [" +
         k.show_help.to_string() + "]Help";
}

namespace {

// The hint text as spans: each "[...]" a key in yellow and bold, the rest plain.
Line hint_line(const std::string& hints, const Theme& t) {
  return key_hint_line(hints, Style().foreground(t.yellow).add(kBold), Style().foreground(t.text));
}

// Narrower than this, a notice beside the pending count is left out.
constexpr std::size_t kShortestNotice = 8;

// The hints that fit `width` cells whole, cut before the first "[" that does
// not fit (a key without its meaning says nothing).
std::string fit_hints(const std::string& hints, std::size_t width) {
  if (text_width(hints) <= width) return hints;
  std::size_t cut = 0;
  for (std::size_t at = hints.find('[', 1); at != std::string::npos; at = hints.find('[', at + 1)) {
    if (text_width(std::string_view(hints).substr(0, at)) > width) break;
    cut = at;
  }
  std::string out = hints.substr(0, cut);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? fit_width(hints, width) : out;
}

}  // namespace

// One line shared by rule: the pending count, whenever requests wait, on the
// right and never covered; long work under way and the latest notice (the
// answer to what the human just did) on the left, cut with an ellipsis where
// the row is short; the key hints on the right only when no request waits and
// they fit beside the rest whole.
void draw_status_bar(Frame& frame, const App& app, Rect area) {
  const auto& t = app.theme;
  Block block = Block::bordered().with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(block, area);
  const Rect inner = block.inner(area);
  // Nothing of an earlier line may show through a shorter one.
  frame.render_widget(Clear{}, inner);
  frame.buffer().set_style(inner, Style().foreground(t.text).background(t.base));
  const std::size_t width = inner.width;

  // Long work under way comes first: a spinner, what it is and its seconds so far.
  std::string work;
  if (!app.working.empty()) {
    const auto& newest = app.working.back();
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - newest.since).count();
    work = " " + std::string(spinner_glyph(app.spinner)) + " " + newest.what + (newest.queued ? " (queued)" : "") +
           "... " + std::to_string(took) + "s ";
  }
  std::string notice;
  if (app.notice && !app.notice->text.empty()) notice = " " + app.notice->text + " ";
  const std::string said = work + notice;
  // While the daemon is away the last count is no longer known: not shown as current.
  const std::size_t pending = app.daemon_link == DaemonLinkState::Connected ? app.shared.pending_requests : 0;
  Line right;
  std::size_t room = width;  // for the work and the notice, from the left
  if (pending > 0) {
    const std::string count = fit_width(" " + std::to_string(pending) + " pending request" + (pending == 1 ? "" : "s") +
                                            " - [Space/" + app.config.keybindings.toggle_palette.to_string() +
                                            "] Cmd to review ",
                                        width);
    const std::size_t right_width = text_width(count);
    right = Line(Span(count, Style().foreground(t.selection_fg).background(t.yellow)));
    room = width > right_width + 1 ? width - right_width - 1 : 0;
    if (room < kShortestNotice) room = 0;
  } else {
    // The hints take what the work and the notice leave, cut at their end:
    // the tab's own keys, which come first, stay.
    const std::size_t said_width = said.empty() ? 0 : text_width(said) + 1;
    if (said_width + kShortestNotice <= width) {
      const std::string hints = fit_hints(status_hints(app), width - said_width);
      right = hint_line(hints, t);
    }
  }
  Paragraph p(Text(std::move(right)));
  p.aligned(Alignment::Right).with_style(Style().foreground(t.text).background(t.base));
  frame.render_widget(p, inner);
  if (said.empty() || room == 0) return;
  std::vector<Span> spans;
  work = fit_width(work, room);
  const std::size_t work_width = text_width(work);
  if (!work.empty()) spans.emplace_back(work, Style().foreground(t.sapphire).background(t.base).add(kBold));
  notice = fit_width(notice, room - work_width);
  if (!notice.empty()) {
    Color colour = t.green;
    switch (app.notice->kind) {
      case Notice::Kind::Info: colour = t.green; break;
      case Notice::Kind::Warning: colour = t.yellow; break;
      case Notice::Kind::Error: colour = t.red; break;
    }
    spans.emplace_back(notice, Style().foreground(colour).background(t.base).add(kBold));
  }
  const auto used = static_cast<std::uint16_t>(std::min<std::size_t>(work_width + text_width(notice), width));
  Paragraph left(Text(Line(std::move(spans))));
  frame.render_widget(left, Rect{inner.x, inner.y, used, inner.height});
}

}  // namespace vorn::tui::ui
