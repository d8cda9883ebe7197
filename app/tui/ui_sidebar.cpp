// The sidebar: tabs, pinned wallets with their tokens, active keys, badges.
#include <array>
#include <optional>

#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "tui/common.hpp"
#include "tui/ui.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

using Kind = SidebarItem::Kind;

namespace {

// One frame per spinner step, taken modulo 10.
constexpr std::array<std::string_view, 10> kSpinner = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

// The list items built for one sidebar section. selected holds the selected item's position among
// those items, if it falls inside the section's window.
struct Rows {
  std::vector<ListItem> items;
  std::optional<std::size_t> selected;
};

// Repeats the one-cell box-drawing glyph width times, so the result spans exactly width columns.
std::string separator(std::uint16_t width) {
  std::string out;
  for (std::uint16_t i = 0; i < width; ++i) out += "─";
  return out;
}

// Builds the text of one sidebar row. A selected row gets a yellow bar marker, yellow bold text,
// and a highlighted background, the background only while the sidebar rather than the content has
// focus. Unselected rows start with a blank cell so all rows line up.
Line item_line(const App& app, const SidebarItem& item, bool selected) {
  const auto& t = app.theme;
  const bool focused = !app.content_focused;
  // Built in place: g++ 12 at -O2 wrongly warns about copying a temporary Style here.
  Style entry;
  entry.fg = selected ? t.yellow : t.overlay0;
  Style group;
  group.fg = selected ? t.yellow : t.subtext0;
  if (selected) {
    entry.add(kBold);
    group.add(kBold);
    if (focused) {
      entry.background(t.surface2);
      group.background(t.surface2);
    }
  }
  std::vector<Span> spans;
  spans.emplace_back(selected ? "▎" : " ", selected ? Style().foreground(t.yellow) : Style());
  // Returns the entry style with only the foreground changed, so a selected row keeps its bold and
  // background in every span.
  const auto with = [&entry](Color c) {
    Style s = entry;
    s.foreground(c);
    return s;
  };
  const auto group_header = [&spans, &group](bool expanded, std::string_view name) {
    Style g = group;
    g.add(kBold);
    spans.emplace_back(expanded ? " ▼ " : " ▶ ", g);
    spans.emplace_back(std::string(name), g);
  };
  switch (item.kind) {
    case Kind::Dashboard: spans.emplace_back(" Dashboard", entry); break;
    case Kind::WalletsGroup: group_header(app.sidebar.wallets_expanded, "Wallets"); break;
    case Kind::Wallet: {
      const auto& wallets = app.shared.wallets;
      const vorn_wallet::Wallet* wallet = item.source < wallets.size() && wallets[item.source].id == item.id
                                              ? &wallets[item.source]
                                              : app.shared.wallet(item.id);
      spans.emplace_back("   ", entry);
      spans.emplace_back(std::string(app.sidebar.expanded_wallets.contains(item.id) ? "▼" : "▶") + " ", with(t.blue));
      spans.emplace_back(wallet ? truncate_str(wallet->name, 20) : "???", entry);
      spans.emplace_back(" (" + item.label + ")", with(t.overlay0));
      std::string balance;
      if (app.shared.balance_refreshing.contains(item.id)) {
        // The modulo is applied twice so the index stays in 0..9 even for a negative spinner. For
        // example, -3 % 10 is -3, plus 10 gives 7.
        balance = " " + std::string(kSpinner[static_cast<std::size_t>((app.spinner % 10 + 10) % 10)]);
      } else if (app.config.settings.hide_balance) {
        balance = " ****";
      } else if (wallet) {
        balance = " " + vorn_wallet::format_balance_compact(*wallet) +
                  (app.shared.balance_not_current.contains(item.id) ? " (not current)" : "");
      }
      if (!balance.empty()) spans.emplace_back(balance, with(t.subtext0));
      break;
    }
    case Kind::Token:
      spans.emplace_back("     ", entry);
      spans.emplace_back(item.label, with(t.yellow));
      break;
    case Kind::Contacts: spans.emplace_back(" Contacts", entry); break;
    case Kind::KeysGroup: group_header(app.sidebar.keys_expanded, "Keys (SLK)"); break;
    case Kind::SlkItem: {
      std::string name = "???";
      const auto& keys = app.shared.slks;
      // The same index hint is checked for keys. Otherwise every key is scanned, and the last one
      // with a matching id supplies the name.
      if (item.source < keys.size() && keys[item.source].id == item.id) {
        name = truncate_str(keys[item.source].name, 20);
      } else {
        for (const auto& k : keys) {
          if (k.id == item.id) name = truncate_str(k.name, 20);
        }
      }
      spans.emplace_back("   ", entry);
      spans.emplace_back(name, entry);
      break;
    }
    case Kind::DApps: spans.emplace_back(" DApps", entry); break;
    case Kind::Requests:
      spans.emplace_back(" Requests", entry);
      if (app.shared.pending_requests > 0) {
        spans.emplace_back(" ! (" + std::to_string(app.shared.pending_requests) + ")",
                           Style().foreground(t.red).add(kBold));
      }
      break;
    case Kind::Logs:
      spans.emplace_back(" Logs", entry);
      if (app.shared.unseen_alerts > 0) {
        spans.emplace_back(" (" + std::to_string(app.shared.unseen_alerts) + ")", Style().foreground(t.red));
      }
      break;
    case Kind::Settings: spans.emplace_back(" Settings", entry); break;
  }
  return Line(std::move(spans));
}

// Logs and Settings make up the bottom section, which is six rows high.
bool in_bottom(Kind k) { return k == Kind::Logs || k == Kind::Settings; }
// These kinds have a separator row drawn above them, so each takes two rows.
bool has_separator(Kind k) {
  return k == Kind::WalletsGroup || k == Kind::Contacts || k == Kind::KeysGroup || k == Kind::DApps ||
         k == Kind::Requests;
}

}  // namespace

void draw_sidebar(Frame& frame, const App& app, Rect area) {
  const auto& t = app.theme;
  frame.render_widget(Clear{}, area);
  // Only a right border, with the title on the first row.
  const Style frame_style = Style().foreground(app.content_focused ? t.border_unfocused : t.border_focused).background(t.base);
  auto& buf = frame.buffer();
  buf.set_style(area, frame_style);
  // With zero width, the border column and width - 1 below would wrap around. So nothing is drawn
  // beyond the style.
  if (area.width == 0 || area.height == 0) return;
  const std::uint16_t edge = static_cast<std::uint16_t>(area.x + area.width - 1);
  for (std::uint16_t y = area.y; y < area.y + area.height; ++y) buf.set_string(edge, y, "│", frame_style);
  // The title is limited to width - 1 cells so it never covers the border column.
  buf.set_stringn(area.x, area.y, " Explorer ", area.width - 1u, frame_style);
  const Rect inner{area.x, static_cast<std::uint16_t>(area.y + 1), static_cast<std::uint16_t>(area.width - 1),
                   static_cast<std::uint16_t>(area.height - 1)};
  auto sections = split_vertical(inner, {Constraint::min(0), Constraint::length(6)});
  // Each section shows a window of its rows (separators included) that holds
  // the selected row, as a list scrolled from the top would. Only the rows in
  // that window are built: thousands of wallets and keys cost what ten do.
  struct Section {
    Rect area;
    std::size_t rows = 0;                 // rows counted so far
    std::optional<std::size_t> selected;  // the selected item's row
  };
  std::array<Section, 2> parts{Section{sections[0], 0, std::nullopt}, Section{sections[1], 0, std::nullopt}};
  const auto section_of = [](Kind k) { return in_bottom(k) ? std::size_t{1} : std::size_t{0}; };
  // Every bottom-section item counts two rows, matching the separator each one gets in the build
  // pass. Top items count two rows only when has_separator says so.
  const auto rows_of = [&section_of](Kind k) { return section_of(k) == 1 || has_separator(k) ? 2u : 1u; };
  // The first pass only counts rows. It records, per section, the row of the selected item itself,
  // which is the last of its rows, below any separator.
  for (std::size_t i = 0; i < app.sidebar.items.size(); ++i) {
    const Kind k = app.sidebar.items[i].kind;
    auto& part = parts[section_of(k)];
    part.rows += rows_of(k);
    if (i == app.sidebar.selected) part.selected = part.rows - 1;
  }
  std::array<std::size_t, 2> first{};
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const std::size_t height = parts[p].area.height;
    // If the selected row lies beyond the section's height, the window scrolls so that row becomes
    // the last visible one. For example, height 6 and selected row 8 give first = 3, showing rows
    // 3 to 8.
    if (parts[p].selected && height > 0 && *parts[p].selected >= height) first[p] = *parts[p].selected + 1 - height;
    // The counters are reset so the build pass can reuse them as running row positions.
    parts[p].rows = 0;
  }
  std::array<Rows, 2> built;
  for (std::size_t i = 0; i < app.sidebar.items.size(); ++i) {
    const auto& item = app.sidebar.items[i];
    const std::size_t p = section_of(item.kind);
    auto& part = parts[p];
    const std::size_t row = part.rows;
    part.rows += rows_of(item.kind);
    // An item is skipped when all its rows lie above the window or it starts at or past the
    // window's end. An item whose separator is just above the window is still kept.
    if (part.rows <= first[p] || row >= first[p] + part.area.height) continue;
    // The separator is built only when its own row is inside the window.
    if (rows_of(item.kind) == 2 && row >= first[p]) {
      built[p].items.emplace_back(Line(Span(separator(part.area.width), Style().foreground(t.yellow))));
    }
    const bool selected = i == app.sidebar.selected;
    // This is the position in the built list, counted after any separator just added.
    if (selected) built[p].selected = built[p].items.size();
    built[p].items.emplace_back(item_line(app, item, selected));
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // The offset is 0 because the items are already cut to the window.
    ListState state{0, built[p].selected};
    frame.render_stateful_widget(List(std::move(built[p].items)), parts[p].area, state);
  }
}

}  // namespace vorn::tui::ui
