// The sidebar: tabs, pinned wallets with their tokens, active keys, badges.
#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "tui/common.hpp"
#include "tui/ui.hpp"

namespace vorn::tui::ui {

using namespace vorn_term;
using Kind = SidebarItem::Kind;

namespace {

constexpr std::array<std::string_view, 10> kSpinner = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

struct Rows {
  std::vector<ListItem> items;
  std::optional<std::size_t> selected;
};

std::string separator(std::uint16_t width) {
  std::string out;
  for (std::uint16_t i = 0; i < width; ++i) out += "─";
  return out;
}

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
      const vorn_wallet::Wallet* wallet = nullptr;
      for (const auto& w : app.wallet_state.wallets) {
        if (w.id == item.id) {
          wallet = &w;
          break;
        }
      }
      spans.emplace_back("   ", entry);
      spans.emplace_back(std::string(app.sidebar.expanded_wallets.contains(item.id) ? "▼" : "▶") + " ", with(t.blue));
      spans.emplace_back(wallet ? truncate_str(wallet->name, 20) : "???", entry);
      spans.emplace_back(" (" + item.label + ")", with(t.overlay0));
      std::string balance;
      if (app.wallet_state.balance_refreshing.contains(item.id)) {
        balance = " " + std::string(kSpinner[static_cast<std::size_t>((app.spinner % 10 + 10) % 10)]);
      } else if (app.config.settings.hide_balance) {
        balance = " ****";
      } else if (wallet) {
        balance = " " + vorn_wallet::format_balance_compact(*wallet);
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
      for (const auto& k : app.keys_state.list.slks) {
        if (k.id == item.id) name = truncate_str(k.name, 20);
      }
      spans.emplace_back("   ", entry);
      spans.emplace_back(name, entry);
      break;
    }
    case Kind::DApps: spans.emplace_back(" DApps", entry); break;
    case Kind::Requests:
      spans.emplace_back(" Requests", entry);
      if (app.requests_state.pending_count > 0) {
        spans.emplace_back(" ! (" + std::to_string(app.requests_state.pending_count) + ")",
                           Style().foreground(t.red).add(kBold));
      }
      break;
    case Kind::Logs:
      spans.emplace_back(" Logs", entry);
      if (app.logs_state.unseen_alerts > 0) {
        spans.emplace_back(" (" + std::to_string(app.logs_state.unseen_alerts) + ")", Style().foreground(t.red));
      }
      break;
    case Kind::Settings: spans.emplace_back(" Settings", entry); break;
  }
  return Line(std::move(spans));
}

bool in_bottom(Kind k) { return k == Kind::Logs || k == Kind::Settings; }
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
  if (area.width == 0 || area.height == 0) return;
  const std::uint16_t edge = static_cast<std::uint16_t>(area.x + area.width - 1);
  for (std::uint16_t y = area.y; y < area.y + area.height; ++y) buf.set_string(edge, y, "│", frame_style);
  buf.set_stringn(area.x, area.y, " Explorer ", area.width - 1u, frame_style);
  const Rect inner{area.x, static_cast<std::uint16_t>(area.y + 1), static_cast<std::uint16_t>(area.width - 1),
                   static_cast<std::uint16_t>(area.height - 1)};
  auto sections = split_vertical(inner, {Constraint::min(0), Constraint::length(6)});
  Rows top, bottom;
  for (std::size_t i = 0; i < app.sidebar.items.size(); ++i) {
    const auto& item = app.sidebar.items[i];
    Rows& rows = in_bottom(item.kind) ? bottom : top;
    const std::uint16_t width = in_bottom(item.kind) ? sections[1].width : sections[0].width;
    if (in_bottom(item.kind) || has_separator(item.kind)) {
      rows.items.emplace_back(Line(Span(separator(width), Style().foreground(t.yellow))));
    }
    const bool selected = i == app.sidebar.selected;
    if (selected) rows.selected = rows.items.size();
    rows.items.emplace_back(item_line(app, item, selected));
  }
  ListState top_state{0, top.selected};
  frame.render_stateful_widget(List(std::move(top.items)), sections[0], top_state);
  ListState bottom_state{0, bottom.selected};
  frame.render_stateful_widget(List(std::move(bottom.items)), sections[1], bottom_state);
}

}  // namespace vorn::tui::ui
