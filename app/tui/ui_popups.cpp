// The command palette, the help popup, and the notice of a daemon not used.
#include <utility>

#include "core/shell_word.hpp"
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/ui.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

// Builds one palette row. The first nine entries get a "[n] " number (index 0 shows "[1]"); later
// ones get four spaces so the categories line up. The category is padded to ten columns, and
// longer categories are left as they are. Then come the bold name, the description, and the
// shortcut if the command has one.
ListItem command_item(const PaletteCommand& c, std::size_t index, const Theme& t) {
  std::vector<Span> spans;
  spans.emplace_back(index < 9 ? "[" + std::to_string(index + 1) + "] " : std::string("    "), Style().foreground(t.yellow));
  std::string category(c.category);
  if (category.size() < 10) category.resize(10, ' ');
  spans.emplace_back(category + " ", Style().foreground(t.sapphire));
  spans.emplace_back(std::string(c.name), Style().foreground(t.overlay0).add(kBold));
  spans.emplace_back("  " + std::string(c.description), Style().foreground(t.overlay0));
  if (c.shortcut) spans.emplace_back(" [" + std::string(*c.shortcut) + "]", Style().foreground(t.subtext0));
  return ListItem(Line(std::move(spans)));
}

}  // namespace

void draw_palette(Frame& frame, const App& app) {
  const auto& t = app.theme;
  const Rect area = frame.area();
  // The width is 60% of the terminal, held between 40 and 80 columns. For example, 100 columns
  // gives 60 and 200 gives 80.
  const std::uint16_t width = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(area.width * 60 / 100), 40, 80);
  // The height is four rows less than the terminal, at most 15. The first two rows above the popup
  // come from the split below.
  const std::uint16_t height = std::min<std::uint16_t>(static_cast<std::uint16_t>(area.height - 4), 15);
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::length(height), Constraint::min(0)});
  // A left column of half the spare width centres the popup. For example, a terminal 100 wide with
  // a popup 60 wide gets 20 columns on the left.
  auto cols = split_horizontal(rows[1], {Constraint::length(static_cast<std::uint16_t>((area.width - width) / 2)),
                                         Constraint::length(width), Constraint::min(0)});
  const Rect popup = cols[1];
  frame.render_widget(Clear{}, popup);
  Block block = Block::bordered().with_title(Line(" Command Palette ")).with_style(Style().foreground(t.text).background(t.palette_bg));
  frame.render_widget(block, popup);
  // Inside the border, the rows are: the query row, a one-row rule, then the command list in the
  // rest.
  auto parts = split_vertical(block.inner(popup), {Constraint::length(1), Constraint::length(1), Constraint::min(0)});
  frame.render_widget(Paragraph(Text(Line(Span("> " + app.palette.query, Style().foreground(t.text).add(kBold))))), parts[0]);
  std::string rule;
  // The rule repeats the box-drawing glyph once per column. The glyph is several bytes but one
  // cell wide, so the loop counts columns, not bytes.
  for (std::uint16_t i = 0; i < parts[1].width; ++i) rule += "─";
  frame.buffer().set_string(parts[1].x, parts[1].y, rule, Style());
  if (app.palette.filtered.empty()) {
    Paragraph none(Text(Line(Span("No matching commands", Style().foreground(t.overlay0)))));
    none.aligned(Alignment::Center);
    frame.render_widget(none, parts[2]);
    return;
  }
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < app.palette.filtered.size(); ++i) items.push_back(command_item(app.palette.filtered[i], i, t));
  List list(std::move(items));
  list.with_highlight_style(Style().foreground(t.text).background(t.palette_selection_bg).add(kBold));
  // The list starts at offset 0. The selected index counts positions in the filtered list, the
  // same positions the "[n]" numbers are taken from.
  ListState state{0, app.palette.selected};
  frame.render_stateful_widget(list, parts[2], state);
}

namespace {

// One help row: the key in green, then its description in the paragraph's own style.
Line entry(const std::string& key, std::string_view description, const Theme& t) {
  return Line(std::vector<Span>{Span(key, Style().foreground(t.green)), Span(std::string(description))});
}


// A box `w` by `h` in the middle of the screen, cleared, its border and title in `accent`.
std::pair<Rect, Block> popup_box(Frame& frame, std::uint16_t w, std::uint16_t h, std::string title, Color accent,
                                 const Theme& t) {
  const Rect area = frame.area();
  // The box is centred by halving the spare width and height, measured from the frame's origin.
  // Both callers here cap w and h to the frame size first.
  const Rect popup{static_cast<std::uint16_t>((area.width - w) / 2), static_cast<std::uint16_t>((area.height - h) / 2), w, h};
  frame.render_widget(Clear{}, popup);
  return {popup, Block::bordered()
                     .with_title(Line(Span(std::move(title), Style().foreground(accent).add(kBold))))
                     .with_style(Style().foreground(t.text).background(t.base))
                     .with_border_style(Style().foreground(accent))};
}

}  // namespace

void draw_global_help(Frame& frame, const App& app) {
  const auto& t = app.theme;
  const auto& k = app.config.keybindings;
  const Rect area = frame.area();
  // The help popup is 80% of the terminal each way, held to 60–100 columns and 20–40 rows. For
  // example, a 120x30 terminal gives 96x24, and an 80x20 terminal gives 64x20.
  std::uint16_t w = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(area.width * 80 / 100), 60, 100);
  std::uint16_t h = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(area.height * 80 / 100), 20, 40);
  // Kept inside the terminal when it is smaller than the clamped popup.
  w = std::min(w, area.width);
  h = std::min(h, area.height);
  const auto [popup, block] = popup_box(frame, w, h, " Help ", t.sapphire, t);
  std::vector<Line> lines;
  lines.emplace_back("");
  lines.emplace_back(Span("VORN - Human-in-the-Loop Wallet Authorization", Style().foreground(t.sapphire).add(kBold)));
  lines.emplace_back("");
  lines.emplace_back("VORN provides secure wallet management with human approval for");
  lines.emplace_back("AI agent operations. All sensitive actions require your explicit consent.");
  lines.emplace_back("");
  const auto header = [&](std::string_view text) {
    lines.emplace_back(Span(std::string(text), Style().foreground(t.yellow).add(kBold)));
    lines.emplace_back("");
  };
  header("Global");
  // Space is listed beside the configured palette key, matching the status bar hint.
  lines.push_back(entry("[Space/" + k.toggle_palette.to_string() + "] ", "Command Palette", t));
  lines.push_back(entry(help_key(k.toggle_sidebar), "Focus Sidebar", t));
  lines.push_back(entry(help_key(k.collapse_sidebar), "Hide/Show Sidebar", t));
  lines.push_back(entry(help_key(k.show_help), "This help", t));
  lines.push_back(entry(help_key(k.quit), "Quit", t));
  lines.emplace_back("");
  // Only the current tab's section follows the global keys. It appears under that tab's heading,
  // with its keys in green.
  visit_tab(app.current_tab, [&]<class Row>(Row) {
    const TabHelp help = (app.*Row::member).help(k);
    header(help.heading);
    for (const auto& e : help.entries) lines.push_back(entry(e.key, e.description, t));
  });
  lines.emplace_back("");
  lines.emplace_back(Span("Press Esc or ? to close", Style().foreground(t.overlay0)));
  Paragraph p{Text(std::move(lines))};
  p.with_block(block).with_style(Style().foreground(t.text).background(t.base)).wrapped(Wrap{false});
  frame.render_widget(p, popup);
}

void draw_other_database(Frame& frame, const App& app) {
  const auto& t = app.theme;
  const Rect area = frame.area();
  // The width is 80% of the terminal held to 60–110 columns, then capped at the terminal width.
  // For example, 200 columns gives 110 and 50 columns gives 50.
  const std::uint16_t w = std::min<std::uint16_t>(area.width, std::clamp<std::uint16_t>(area.width * 80 / 100, 60, 110));
  // The way out stands on a line of its own, as printed, apart from the words.
  const auto said = vorn_core::split_commands(app.other_database->text);
  // The text without its commands is split into lines first. Each command then gets a line of its
  // own below it.
  std::vector<Line> lines = Text::raw(said.text).lines;
  for (const auto& command : said.commands) lines.emplace_back(Span(command, Style().foreground(t.text)));
  lines.emplace_back("");
  lines.emplace_back(Span("Nothing of that daemon is shown or sent to it; waiting for the right one...",
                          Style().foreground(t.overlay0)));
  // As tall as the wrapped text, inside the borders; a row more for each wrapped
  // line, since breaking at words leaves rows short.
  const std::size_t inner = std::max<std::size_t>(w, 3) - 2;
  // The count starts at 2 for the top and bottom borders.
  std::size_t rows = 2;
  for (const auto& line : lines) {
    const std::size_t full = (line.width() + inner - 1) / inner;
    rows += full <= 1 ? 1 : full + 1;
  }
  // The height is never taller than the terminal. Rows beyond that are left for the paragraph to
  // cut.
  const std::uint16_t h = static_cast<std::uint16_t>(std::min<std::size_t>(area.height, rows));
  const auto [popup, block] = popup_box(frame, w, h, " Daemon not used ", t.red, t);
  Paragraph p{Text(std::move(lines))};
  p.with_block(block).with_style(Style().foreground(t.text).background(t.base)).wrapped(Wrap{false});
  frame.render_widget(p, popup);
}

}  // namespace vorn::tui::ui
