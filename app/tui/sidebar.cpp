// The sidebar's rows, kept in step with the current tab, and its keys.
#include "core/slk_status.hpp"
#include "tui/app.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using Kind = SidebarItem::Kind;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;

// A tab's own row carries only its kind; its label, id and both indexes keep their defaults.
SidebarItem row_of(SidebarItem::Kind kind) {
  SidebarItem item;
  item.kind = kind;
  return item;
}
}  // namespace

// The rows are rebuilt whole in a fixed order, and group children appear only while their group is
// expanded. Only pinned wallets get a row, but `source` is the index in the full wallet list. With
// wallets [A unpinned, B pinned], B's row gets source 1.
void App::rebuild_sidebar_state() {
  std::vector<SidebarItem> rows;
  rows.push_back(row_of(Kind::Dashboard));
  rows.push_back(row_of(Kind::WalletsGroup));
  if (sidebar.wallets_expanded) {
    for (std::size_t at = 0; at < shared.wallets.size(); ++at) {
      const auto& w = shared.wallets[at];
      if (!w.pinned) continue;
      rows.push_back({Kind::Wallet, wallet_network(w, config), w.id, 0, at});
      if (!sidebar.expanded_wallets.contains(w.id)) continue;
      // A wallet's tokens show only once it is expanded and its list has been loaded; until then
      // it has no token rows.
      auto tokens = shared.token_lists.find(w.id);
      if (tokens == shared.token_lists.end()) continue;
      for (std::size_t i = 0; i < tokens->second.size(); ++i) {
        rows.push_back({Kind::Token, tokens->second[i].symbol.value_or("Unknown"), w.id, i});
      }
    }
  }
  rows.push_back(row_of(Kind::Contacts));
  rows.push_back(row_of(Kind::KeysGroup));
  if (sidebar.keys_expanded) {
    // The clock is read once per rebuild, so every key is judged active or not at the same
    // instant.
    const auto now = vorn_codec::utc_now();
    const auto& keys = shared.slks;
    for (std::size_t at = 0; at < keys.size(); ++at) {
      if (vorn_core::is_active(keys[at], now)) {
        rows.push_back({Kind::SlkItem, {}, keys[at].id, 0, at});
      }
    }
  }
  rows.push_back(row_of(Kind::DApps));
  rows.push_back(row_of(Kind::Requests));
  rows.push_back(row_of(Kind::Logs));
  rows.push_back(row_of(Kind::Settings));
  sidebar.items = std::move(rows);
}

// The first row of the current tab's kind is selected; when none exists, the selection is left
// unchanged.
void App::sync_sidebar_to_tab() {
  const Kind wanted = sidebar_row_of(current_tab);
  for (std::size_t i = 0; i < sidebar.items.size(); ++i) {
    if (sidebar.items[i].kind == wanted) {
      sidebar.selected = i;
      return;
    }
  }
}

void App::open_from_sidebar(const SidebarItem& item) {
  for_each_tab_row([this, &item]<class Row>(Row) {
    if (!Row::opened_from(item.kind)) return;
    current_tab = Row::id;
    with_tab(Row::member, [&item](auto& tab, const auto& uses) { tab.open_from_sidebar(item, uses); });
  });
  // Focus moves to the content even when no tab row matched the item's kind.
  content_focused = true;
}

void App::handle_sidebar_key(const KeyEvent& key) {
  // A key that makes no combo is ignored before anything is read.
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& s = sidebar;
  const std::size_t n = s.items.size();
  if (is_char(key, U'j') || key.code == KeyCode::Down) {
    if (n > 0 && s.selected + 1 < n) ++s.selected;
  } else if (is_char(key, U'k') || key.code == KeyCode::Up) {
    if (s.selected > 0) --s.selected;
  } else if (is_char(key, U'g') || key.code == KeyCode::Home) {
    s.selected = 0;
  } else if (is_char(key, U'G') || key.code == KeyCode::End) {
    if (n > 0) s.selected = n - 1;
  }
  // The selection can lie past the end after a rebuild shrank the list; a default item then stands
  // in, and the branches below check `in_range`.
  const bool in_range = s.selected < n;
  const SidebarItem item = in_range ? s.items[s.selected] : SidebarItem{};

  const auto expand_wallet = [this](const vorn_codec::Uuid& id) {
    sidebar.expanded_wallets.insert(id);
    // Tokens are asked for only when none are held for the wallet; an expansion that is already
    // loaded reuses the list.
    if (!shared.token_lists.contains(id)) start_token_refresh(id);
  };

  if (key.code == KeyCode::Enter) {
    if (in_range) open_from_sidebar(item);
    return;
  }
  if (is_char(key, U' ')) {
    if (!in_range) return;
    if (item.kind == Kind::WalletsGroup) {
      s.wallets_expanded = !s.wallets_expanded;
    } else if (item.kind == Kind::KeysGroup) {
      s.keys_expanded = !s.keys_expanded;
    } else if (item.kind == Kind::Wallet) {
      if (s.expanded_wallets.contains(item.id)) {
        s.expanded_wallets.erase(item.id);
      } else {
        expand_wallet(item.id);
      }
    } else {
      // Space on any other kind of row does nothing, and the rows are not rebuilt.
      return;
    }
    rebuild_sidebar_state();
    return;
  }
  // Right first expands a collapsed group or wallet; once it is expanded, or when the selection is
  // out of range, Right hands focus to the content.
  if (is_char(key, U'l') || key.code == KeyCode::Right) {
    if (!in_range) {
      content_focused = true;
    } else if (item.kind == Kind::WalletsGroup && !s.wallets_expanded) {
      s.wallets_expanded = true;
      rebuild_sidebar_state();
    } else if (item.kind == Kind::KeysGroup && !s.keys_expanded) {
      s.keys_expanded = true;
      rebuild_sidebar_state();
    } else if (item.kind == Kind::Wallet && !s.expanded_wallets.contains(item.id)) {
      expand_wallet(item.id);
      rebuild_sidebar_state();
    } else {
      content_focused = true;
    }
    return;
  }
  if (is_char(key, U'h') || key.code == KeyCode::Left) {
    if (!in_range) return;
    if (item.kind == Kind::WalletsGroup && s.wallets_expanded) {
      s.wallets_expanded = false;
    } else if (item.kind == Kind::KeysGroup && s.keys_expanded) {
      s.keys_expanded = false;
    } else if (item.kind == Kind::Wallet && s.expanded_wallets.contains(item.id)) {
      s.expanded_wallets.erase(item.id);
    } else {
      // Left only collapses; on a collapsed or leaf row it leaves everything as it is.
      return;
    }
    rebuild_sidebar_state();
  }
}

}  // namespace vorn::tui
