// The key creation wizard: one popup over the Keys tab showing the current step.
#include <algorithm>
#include <cstdio>

#include "term/block.hpp"
#include "term/clear.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/common.hpp"
#include "tui/keys/slk_create_request.hpp"
#include "tui/keys/ui_slk.hpp"
#include "tui/text.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui::slk {

namespace {

// Indexed in draw_create by the step's numeric value, so this order must follow SlkCreateStep:
// Name, Scope, Permissions, TokenScope, Limits, Duration, Review (shown as "Confirm") and Password
// (shown as "Unlock Wallets").
constexpr std::string_view kStepTitles[] = {"Name",     "Scope",   "Permissions", "Token Scope",
                                            "Limits",   "Duration", "Confirm",     "Unlock Wallets"};


// Renders one unbordered line as a Paragraph over the whole area. Prompts, notices and fixed hints
// use it.
void text_row(Frame& frame, Rect area, Line line) {
  Paragraph p{Text(std::move(line))};
  frame.render_widget(p, area);
}

// The question line at the top of each step, always in the theme's sapphire.
void prompt(Frame& frame, Rect area, std::string text, const Theme& t) {
  text_row(frame, area, Line(Span(std::move(text), fg(t.sapphire))));
}

// Broken between keys over the area's rows, so a narrow step cuts no key.
void hint(Frame& frame, Rect area, std::string text, const Theme& t) {
  // Each string from key_hint_rows becomes its own Line, so the Paragraph never has to wrap a hint
  // itself.
  const std::vector<std::string> rows = key_hint_rows(text, area.width);
  Paragraph p{Text(std::vector<Line>(rows.begin(), rows.end()))};
  p.with_style(fg(t.overlay0));
  frame.render_widget(p, area);
}

// A bordered box with one line: the value, or the placeholder when it is empty.
void input_box(Frame& frame, Rect area, std::string_view title, std::string_view value, std::string_view placeholder,
               bool focused, const Theme& t) {
  // The title is padded with one space on each side. The border turns yellow only for the focused
  // field, which is how steps with two fields show where typing goes.
  Block b = Block::bordered();
  b.title = Line(" " + std::string(title) + " ");
  b.with_border_style(fg(focused ? t.yellow : t.overlay0));
  // An empty value shows the placeholder dimmed in overlay0. Passing an empty placeholder, as the
  // name step does, leaves the box blank.
  Line line = value.empty() ? Line(Span(std::string(placeholder), fg(t.overlay0)))
                            : Line(Span(std::string(value), fg(t.text)));
  Paragraph p{Text(std::move(line))};
  p.with_block(std::move(b));
  frame.render_widget(p, area);
}

// tick marks independent toggles and radio marks one-of choices. Both prefixes are four columns
// wide, so the labels after them line up.
Span tick(bool on, const Theme& t) { return Span(on ? "[x] " : "[ ] ", fg(on ? t.green : t.overlay0)); }
Span radio(bool on, const Theme& t) { return Span(on ? "(x) " : "( ) ", fg(on ? t.green : t.overlay0)); }

// selected_row colours the whole cursor row; label_style also makes the selected label bold.
Style selected_row(const Theme& t) { return fg_bg(t.selection_fg, t.selection_bg); }
Style label_style(bool selected, const Theme& t) {
  return selected ? fg(t.selection_fg).add(kBold) : fg(t.text);
}

// A list drawn so that the cursor row stays visible; rows carry their own styles.
void cursor_list(Frame& frame, Rect area, std::vector<ListItem> rows, std::optional<std::size_t> cursor,
                 Block block) {
  // `cursor` is an index into `rows`, not a logical row number. Callers that insert heading rows
  // must translate, and nullopt draws no highlight.
  List list(std::move(rows));
  list.with_block(std::move(block));
  ListState state;
  state.selected = cursor;
  frame.render_stateful_widget(list, area, state);
}

// The trailing return gives an empty label for a value outside the four presets.
std::string_view preset_label(SlkPermissionPreset p) {
  switch (p) {
    case SlkPermissionPreset::None: return "None — configure manually";
    case SlkPermissionPreset::ReadOnly: return "Read-only — balance + receive only";
    case SlkPermissionPreset::Trader: return "Trader — read + swap (no transfers)";
    case SlkPermissionPreset::Full: return "Full — all permissions enabled";
  }
  return {};
}

std::string_view mode_label(TokenScopeMode m) {
  switch (m) {
    case TokenScopeMode::AllTokens: return "All tokens";
    case TokenScopeMode::OnlyThese: return "Only these";
    case TokenScopeMode::AllExcept: return "All except";
  }
  return {};
}

// Text of 12 characters or fewer is shown whole. Longer text keeps its first 6 and last 4
// characters around "..", for example a 20-character address becomes 6 + 2 + 4 = 12 characters.
std::string short_address(const std::string& a) {
  if (a.size() <= 12) return a;
  return a.substr(0, 6) + ".." + a.substr(a.size() - 4);
}

// Five bands: prompt, a 3-row name box, the preset prompt, the preset list, and the hint. The name
// box is always drawn focused because it is the only field on this step.
void draw_name(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::length(3), Constraint::length(2),
                                    Constraint::min(4), Constraint::length(2)});
  prompt(frame, rows[0], "Enter a name for this SLK:", t);
  input_box(frame, rows[1], "Name", s.create_name.value(), "", true, t);
  prompt(frame, rows[2], "Quick preset (Tab to cycle):", t);
  std::vector<ListItem> items;
  for (auto p : {SlkPermissionPreset::None, SlkPermissionPreset::ReadOnly, SlkPermissionPreset::Trader,
                 SlkPermissionPreset::Full}) {
    const bool chosen = p == s.create_preset;
    // Each preset shows a radio and a label. Only the chosen preset gets the selected row style,
    // so the list highlight follows the preset rather than a separate cursor.
    items.emplace_back(Line(std::vector<Span>{radio(chosen, t), Span(std::string(preset_label(p)), label_style(chosen, t))}),
                       chosen ? selected_row(t) : Style{});
  }
  // The list cursor is the preset's enum value cast to an index. This works only while the loop
  // above lists presets in enum order with no heading rows.
  cursor_list(frame, rows[3], std::move(items), static_cast<std::size_t>(s.create_preset), Block::bordered());
  hint(frame, rows[4], "[Tab] Cycle preset | [Enter] Next | [Esc] Cancel", t);
}

// Logical cursor rows are: 0 = ALL wallets, 1..n = the wallets, n+1 = No access, n+2 = All
// contacts, then n+3.. = contacts. The two headings are extra list items with no logical row. For
// example, with n = 2, scope_cursor 4 (All contacts) sits at list index 6: heading, ALL, wallet,
// wallet, heading, No access, All contacts.
void draw_scope(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  const auto& wallets = f.wallets;
  const auto& contacts = f.contacts;
  const std::size_t n = wallets.size();
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::min(5), Constraint::length(2)});
  prompt(frame, rows[0], "Select wallets and address book access:", t);
  std::vector<ListItem> items;
  std::optional<std::size_t> cursor_item;
  const auto heading = [&](std::string text) { items.emplace_back(Line(Span(std::move(text), fg(t.sapphire).add(kBold)))); };
  // Records the list index of the row whose logical number matches the cursor, which absorbs the
  // heading offset described above.
  const auto row = [&](std::size_t r, std::vector<Span> spans) {
    const bool sel = r == s.scope_cursor;
    if (sel) cursor_item = items.size();
    items.emplace_back(Line(std::move(spans)), sel ? selected_row(t) : Style{});
  };
  heading(" WALLETS");
  row(0, {Span("  "), tick(s.create_all_wallets, t), Span("ALL wallets", label_style(s.scope_cursor == 0, t))});
  for (std::size_t i = 0; i < n; ++i) {
    const auto& w = wallets[i];
    // While ALL wallets is ticked, every single-wallet box shows empty even if its id is still in
    // create_wallet_ids.
    const bool ticked = !s.create_all_wallets &&
                        std::find(s.create_wallet_ids.begin(), s.create_wallet_ids.end(), w.id) != s.create_wallet_ids.end();
    WalletItemOptions o;
    o.selected = s.scope_cursor == i + 1;
    o.ticked = ticked;
    o.show_checkbox = true;
    o.show_balance = true;
    o.hide_balance = f.config.settings.hide_balance;
    // A null set means no balance is flagged as out of date.
    o.balance_not_current = f.balance_not_current != nullptr && f.balance_not_current->contains(w.id);
    // Wallet rows bypass `row`, so they record the list index themselves.
    if (o.selected) cursor_item = items.size();
    items.push_back(render_wallet_item(w, o, t));
  }
  heading(" ADDRESS BOOK");
  // The two radios and the contact ticks together show three states: no access, all contacts, or
  // the picked contacts. When contacts are picked, neither radio is set.
  const bool no_access = !s.create_all_contacts && s.create_contact_ids.empty();
  row(n + 1, {Span("  "), radio(no_access, t), Span("No access", label_style(s.scope_cursor == n + 1, t))});
  row(n + 2, {Span("  "), radio(s.create_all_contacts, t), Span("All contacts", label_style(s.scope_cursor == n + 2, t))});
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const auto& c = contacts[i];
    const bool ticked = std::find(s.create_contact_ids.begin(), s.create_contact_ids.end(), c.id) != s.create_contact_ids.end();
    // Contact rows continue the logical numbering after All contacts, so contact i is row n + 3 +
    // i.
    const std::size_t r = n + 3 + i;
    row(r, {Span("  "), tick(ticked, t), Span(pad_right(c.name, 16), label_style(s.scope_cursor == r, t)),
            Span(" (" + short_address(c.address) + ")", fg(t.subtext0))});
  }
  cursor_list(frame, rows[1], std::move(items), cursor_item, Block::bordered());
  // The hint counts picked ids, or shows ALL, so the user sees the scope before pressing Enter.
  const std::string count = s.create_all_wallets ? "ALL" : std::to_string(s.create_wallet_ids.size());
  hint(frame, rows[2], "[Space] Toggle | [Enter] Next (" + count + " wallets) | [Esc] Back", t);
}

// permission_cursor runs 0..4 over `switches`. A group heading is inserted whenever the group
// changes, so cursor 2 (Transfer) lands at list index 4: READ, Balance, Receive, TRANSACT,
// Transfer.
void draw_permissions(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::min(9), Constraint::length(2)});
  prompt(frame, rows[0], "Select permissions (Space to toggle):", t);
  struct Switch {
    std::string_view group, label, description;
    bool on;
  };
  const Switch switches[] = {{"READ", "Balance", "Check wallet balances", s.perm_balance},
                             {"READ", "Receive", "Get deposit addresses", s.perm_receive},
                             {"TRANSACT", "Transfer", "Send tokens to addresses", s.perm_transfer},
                             {"TRANSACT", "Swap", "Swap tokens via DEX", s.perm_swap},
                             {"SIGN", "Sign", "Sign messages (danger)", s.perm_sign}};
  std::vector<ListItem> items;
  std::optional<std::size_t> cursor_item;
  std::string_view group;
  // The bound of 5 is the length of `switches`; adding a switch needs both changed.
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& sw = switches[i];
    // Works because same-group switches are adjacent. `group` starts empty, so the first switch
    // always opens a heading.
    if (sw.group != group) {
      group = sw.group;
      items.emplace_back(Line(Span("  " + std::string(group), fg(t.sapphire).add(kBold))));
    }
    const bool sel = i == s.permission_cursor;
    if (sel) cursor_item = items.size();
    // Labels are padded to 12 columns so the descriptions form a column. Only index 4, Sign, has
    // its description in red.
    items.emplace_back(Line(std::vector<Span>{Span("    "), tick(sw.on, t),
                                              Span(pad_right(sw.label, 12), label_style(sel, t)),
                                              Span(std::string(sw.description), fg(i == 4 ? t.red : t.overlay0))}),
                       sel ? selected_row(t) : Style{});
  }
  cursor_list(frame, rows[1], std::move(items), cursor_item, Block::bordered());
  hint(frame, rows[2], "[Space] Toggle | [Enter] Next | [Esc] Back", t);
}

// token_scope_cursor 0 is the Mode box and 1.. are the configured tokens. With AllTokens there is
// no token list, so the hint moves up to rows[2] and the function returns early.
void draw_token_list_focus(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  const bool all = s.token_scope_mode == TokenScopeMode::AllTokens;
  std::vector<Rect> rows =
      all ? split_vertical(area, {Constraint::length(2), Constraint::length(3), Constraint::length(2), Constraint::min(1)})
          : split_vertical(area, {Constraint::length(2), Constraint::length(3), Constraint::min(3), Constraint::length(2)});
  prompt(frame, rows[0], "Which tokens can this SLK move?", t);
  std::vector<Span> modes;
  for (auto m : {TokenScopeMode::AllTokens, TokenScopeMode::OnlyThese, TokenScopeMode::AllExcept}) {
    if (m == s.token_scope_mode) {
      modes.emplace_back(" [" + std::string(mode_label(m)) + "] ", fg(t.green).add(kBold));
    } else {
      modes.emplace_back("  " + std::string(mode_label(m)) + "  ", fg(t.overlay0));
    }
  }
  Block mode_block = Block::bordered();
  mode_block.title = Line(" Mode ");
  // The Mode box border lights up yellow only while the cursor is on it (cursor 0).
  mode_block.with_border_style(fg(s.token_scope_cursor == 0 ? t.yellow : t.overlay0));
  Paragraph mode{Text(Line(std::move(modes)))};
  mode.with_block(std::move(mode_block));
  frame.render_widget(mode, rows[1]);
  if (all) {
    hint(frame, rows[2], "[Space/←→] Change mode | [Enter] Next step", t);
    return;
  }
  const auto& budgets = s.create_token_budgets;
  // has_native and the notice below depend only on the entered budgets, not on the wallets.
  const bool has_native = std::any_of(budgets.begin(), budgets.end(), [](const TokenBudgetEntry& e) { return e.is_native; });
  // The fee notice appears only in OnlyThese mode with at least one token listed and none of them
  // native.
  const bool notice = s.token_scope_mode == TokenScopeMode::OnlyThese && !budgets.empty() && !has_native;
  // When there is no notice, parts[1] gets zero height and the token list takes the whole band.
  auto parts = split_vertical(rows[2], {Constraint::min(3), Constraint::length(notice ? 2 : 0)});
  if (!budgets.empty()) {
    std::vector<ListItem> items;
    std::optional<std::size_t> cursor_item;
    for (std::size_t i = 0; i < budgets.size(); ++i) {
      const auto& e = budgets[i];
      const bool sel = s.token_scope_cursor == i + 1;
      // This list has no heading rows, so the list index is the entry index, one less than the
      // cursor value.
      if (sel) cursor_item = i;
      // Symbols are padded to 6 columns and max/tx to 10 so entries line up. An empty limit text
      // reads as "unlimited".
      std::vector<Span> spans{Span("  " + pad_right(e.symbol, 6), fg(t.sapphire)),
                              Span("max/tx: " + pad_right(e.max_per_tx.empty() ? "unlimited" : e.max_per_tx, 10) +
                                       " budget: " + (e.total_budget.empty() ? "unlimited" : e.total_budget),
                                   fg(t.text))};
      if (e.is_native) spans.emplace_back(" native", fg(t.yellow));
      items.emplace_back(Line(std::move(spans)), sel ? selected_row(t) : Style{});
    }
    Block b = Block::bordered();
    b.title = Line(" Configured Tokens (" + std::to_string(budgets.size()) + ") ");
    b.with_border_style(fg(t.sapphire));
    cursor_list(frame, parts[0], std::move(items), cursor_item, std::move(b));
  } else {
    Block b = Block::bordered();
    b.title = Line(" Configured Tokens ");
    b.with_border_style(fg(t.overlay0));
    Paragraph p{Text(Line(Span("No tokens configured — press [a] to add", fg(t.overlay0))))};
    p.with_block(std::move(b));
    frame.render_widget(p, parts[0]);
  }
  if (notice)
    text_row(frame, parts[1],
             Line(Span("  ℹ Fees are always paid in the native token regardless of which tokens are listed.",
                       fg(t.yellow))));
  hint(frame, rows[3], "[Space/←→] Mode | [a] Add token | [d] Delete | [↑↓] Navigate | [Enter] Next", t);
}

// picker_cursor 0..size-1 selects a token and size selects the Custom row. The loading row sits
// between the tokens and Custom and is never selectable. While custom input is active no row is
// highlighted and rows[2] gets the 3-row input box; otherwise that band has zero height.
void draw_token_picker(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::min(3),
                                    Constraint::length(s.custom_token_active ? 3 : 0), Constraint::length(2)});
  prompt(frame, rows[0], "Select a token:", t);
  std::vector<ListItem> items;
  std::optional<std::size_t> cursor_item;
  for (std::size_t i = 0; i < s.token_picker_items.size(); ++i) {
    const auto& it = s.token_picker_items[i];
    const bool sel = !s.custom_token_active && i == s.picker_cursor;
    if (sel) cursor_item = items.size();
    // Non-native tokens get an empty span, keeping the span layout the same for every row.
    std::vector<Span> spans{Span("  " + pad_right(it.symbol, 8), fg(t.sapphire)), Span(it.name, fg(t.text)),
                            Span(it.is_native ? " (native)" : "", fg(t.yellow))};
    if (!it.balance.empty()) spans.emplace_back("  " + it.balance, fg(t.green));
    items.emplace_back(Line(std::move(spans)), sel ? selected_row(t) : Style{});
  }
  if (s.picker_pending_loads > 0)
    items.emplace_back(
        Line(Span("  Loading tokens from " + std::to_string(s.picker_pending_loads) + " wallet(s)...", fg(t.yellow))));
  // Custom's list index is taken from items.size(), so it stays correct whether or not the loading
  // row was added.
  const bool custom_sel = !s.custom_token_active && s.picker_cursor == s.token_picker_items.size();
  if (custom_sel) cursor_item = items.size();
  // The Custom row uses the default style when selected, so the selected row style shows, and is
  // dimmed otherwise.
  items.emplace_back(Line(Span("  Custom (type ticker or mint)...", custom_sel ? Style{} : fg(t.overlay0))),
                     custom_sel ? selected_row(t) : Style{});
  Block b = Block::bordered();
  b.title = Line(s.picker_pending_loads > 0 ? " Available Tokens (loading...) " : " Available Tokens ");
  b.with_border_style(fg(t.sapphire));
  cursor_list(frame, rows[1], std::move(items), cursor_item, std::move(b));
  if (s.custom_token_active)
    input_box(frame, rows[2], "Custom Token", s.custom_token_input.value(), "type ticker (e.g. BONK) or mint address",
              true, t);
  hint(frame, rows[3],
       s.custom_token_active ? "[Enter] Confirm | [↑] Back to list | [Esc] Cancel"
                             : "[↑↓] Navigate | [Enter] Select | [Esc] Cancel",
       t);
}

// budget_field 0 focuses Max per TX and 1 focuses Total budget. A non-native token is labelled
// with at most the first 8 characters of its mint; substr copes with a shorter mint.
void draw_token_budget(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::length(3), Constraint::length(3),
                                    Constraint::length(2), Constraint::min(1)});
  const std::string label =
      s.budget_is_native ? s.budget_symbol + " (native)" : s.budget_symbol + " (" + s.budget_mint.substr(0, 8) + ")";
  prompt(frame, rows[0], "Set budget for " + label + ":", t);
  input_box(frame, rows[1], "Max per TX", s.budget_max_per_tx_input.value(),
            "max amount per transaction (empty = unlimited)", s.budget_field == 0, t);
  input_box(frame, rows[2], "Total budget", s.budget_total_input.value(), "total spend limit (empty = unlimited)",
            s.budget_field == 1, t);
  hint(frame, rows[3], "[Tab/↑↓] Navigate | [Enter] Confirm | [Esc] Back to token list", t);
}

// "0.50" for 50 basis points, when the text reads as an unsigned 16-bit number.
std::optional<std::string> percent_of_bps(std::string_view text) {
  // At most five digits keeps v at or below 99999, so the loop cannot overflow `unsigned`. Values
  // above 65535 are then rejected. Signs, blanks and empty text give nullopt.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  char buf[32];
  // For example, "50" gives 0.50 and "12345" gives 123.45.
  std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
  return std::string(buf);
}

// Field 0 is the whitelist. Field 1, slippage, is drawn only when swap permission is on; otherwise
// that band holds a note.
void draw_limits(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::length(3), Constraint::length(3),
                                    Constraint::length(2)});
  prompt(frame, rows[0], "Additional limits (optional, leave empty to skip):", t);
  input_box(frame, rows[1], "Recipient Whitelist", s.create_whitelist.value(),
            "comma-separated addresses (or leave empty for any)", s.limits_field == 0, t);
  if (s.perm_swap) {
    std::string value(s.create_max_slippage.value());
    // Only the displayed text gets the " = 0.50%" suffix, so typing "50" shows "50 = 0.50%". The
    // input's own value is left unchanged.
    if (auto pct = percent_of_bps(value)) value += " = " + *pct + "%";
    input_box(frame, rows[2], "Max Slippage (BPS)", value, "e.g., 50 (= 0.50%)", s.limits_field == 1, t);
  } else {
    text_row(frame, rows[2], Line(Span("  Swap not enabled — slippage setting hidden", fg(t.overlay0))));
  }
  hint(frame, rows[3], "[Tab/↑↓] Navigate | [Enter] Next | [Esc] Back", t);
}

// The box is always focused, and empty input shows "3600" in normal text colour, not as a dimmed
// placeholder.
void draw_duration(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::length(3), Constraint::length(2),
                                    Constraint::length(2), Constraint::min(0)});
  prompt(frame, rows[0], "Set how long this SLK will be valid (in seconds):", t);
  const std::string_view value = s.create_duration.value();
  Block b = Block::bordered();
  b.title = Line(" Duration (seconds) ");
  b.with_border_style(fg(t.yellow));
  Paragraph box{Text(Line(Span(value.empty() ? std::string("3600") : std::string(value), fg(t.text))))};
  box.with_block(std::move(b));
  frame.render_widget(box, rows[1]);
  // The readable line is computed from the raw input through read_duration_secs, not from the
  // "3600" shown above.
  text_row(frame, rows[2], Line(Span("= " + format_duration(read_duration_secs(value)), fg(t.sapphire))));
  hint(frame, rows[3], "[Enter] Next | [Esc] Back", t);
}

// Callers pad labels to 15 columns so every value starts in the same column.
Line summary_line(std::string_view label, std::vector<Span> value, const Theme& t) {
  std::vector<Span> spans{Span(std::string(label), fg(t.subtext0))};
  for (auto& v : value) spans.push_back(std::move(v));
  return Line(std::move(spans));
}

// Builds the Confirm summary from the wizard state and the facts. Sections are separated by empty
// lines, and warnings come last.
std::vector<Line> review_lines(const KeysTab& tab, const KeysFacts& f) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  std::vector<Line> out;
  out.push_back(summary_line("Name:          ", {Span(std::string(s.create_name.value()), fg(t.text))}, t));
  std::string wallets;
  if (s.create_all_wallets) {
    wallets = "ALL wallets";
  } else {
    // Names follow the order of f.wallets, not the order of picking. Picked ids that match no
    // wallet are left out, and "none" is shown when nothing matches.
    for (const auto& w : f.wallets) {
      if (std::find(s.create_wallet_ids.begin(), s.create_wallet_ids.end(), w.id) == s.create_wallet_ids.end()) continue;
      if (!wallets.empty()) wallets += ", ";
      wallets += w.name;
    }
    if (wallets.empty()) wallets = "none";
  }
  out.push_back(summary_line("Wallets:       ", {Span(wallets, fg(t.text))}, t));
  const std::string book = s.create_all_contacts            ? "All contacts"
                           : !s.create_contact_ids.empty() ? std::to_string(s.create_contact_ids.size()) + " selected"
                                                           : "No access";
  out.push_back(summary_line("Addr Book:     ", {Span(book, fg(t.text))}, t));
  out.emplace_back("");
  std::string perms;
  // Appends enabled permission names in fixed order, comma-separated. An empty result is shown in
  // red as "none".
  const auto add = [&perms](bool on, std::string_view name) {
    if (!on) return;
    if (!perms.empty()) perms += ", ";
    perms += name;
  };
  add(s.perm_balance, "balance");
  add(s.perm_receive, "receive");
  add(s.perm_transfer, "transfer");
  add(s.perm_swap, "swap");
  add(s.perm_sign, "sign");
  out.push_back(summary_line("Permissions:   ",
                             {perms.empty() ? Span("none", fg(t.red)) : Span(perms, fg(t.green))}, t));
  out.emplace_back("");
  const auto& budgets = s.create_token_budgets;
  // The token section is shown only when transfer or swap is allowed, since only those can move
  // tokens.
  if (s.perm_transfer || s.perm_swap) {
    out.push_back(summary_line("Token scope:   ",
                               {Span(std::string(mode_label(s.token_scope_mode)) + " (" +
                                         std::to_string(budgets.size()) + " tokens)",
                                     fg(t.text))},
                               t));
    for (const auto& e : budgets) {
      // Each missing limit shows as "-", so every entry keeps its two columns.
      std::string rest = (e.max_per_tx.empty() ? std::string("-") : "max/tx: " + e.max_per_tx) + "    " +
                         (e.total_budget.empty() ? std::string("-") : "budget: " + e.total_budget) +
                         (e.is_native ? " (native)" : "");
      out.emplace_back(std::vector<Span>{Span("  " + pad_right(e.symbol, 8), fg(t.sapphire)), Span(rest, fg(t.text))});
    }
    out.emplace_back("");
  }
  // The review shows what the key will store, read as it will be read.
  const auto whitelist = split_whitelist(s.create_whitelist.value());
  // The whitelist line is shown when entries exist. With no entries it reads "(any recipient)"
  // only if transfer is on, and is omitted otherwise.
  if (!whitelist.empty()) {
    std::string joined;
    for (const auto& entry : whitelist) joined += (joined.empty() ? "" : ", ") + entry;
    out.push_back(summary_line("Whitelist:     ", {Span(joined, fg(t.text))}, t));
  } else if (s.perm_transfer) {
    out.push_back(summary_line("Whitelist:     ", {Span("(any recipient)", fg(t.overlay0))}, t));
  }
  // Slippage is read only when swap is on. The percent is taken from the parsed number's decimal
  // text, so the shown BPS and percent agree. If swap is on but nothing parses, "(no limit)" is
  // shown.
  if (const auto bps = s.perm_swap ? read_slippage_bps(s.create_max_slippage.value()) : std::nullopt) {
    const std::string slippage = std::to_string(*bps);
    std::string v = slippage + " BPS";
    if (auto pct = percent_of_bps(slippage)) v += " (" + *pct + "%)";
    out.push_back(summary_line("Max slippage:  ", {Span(v, fg(t.text))}, t));
  } else if (s.perm_swap) {
    out.push_back(summary_line("Max slippage:  ", {Span("(no limit)", fg(t.overlay0))}, t));
  }
  out.push_back(summary_line("Duration:      ",
                             {Span(format_duration(read_duration_secs(s.create_duration.value())), fg(t.text))}, t));
  std::vector<std::string> warnings;
  if (s.token_scope_mode == TokenScopeMode::AllTokens && (s.perm_transfer || s.perm_swap))
    warnings.emplace_back("⚠ Token scope: ALL tokens (unrestricted).");
  // One token with any limit is enough to suppress the unlimited-funds warning, even if other
  // tokens are unlimited.
  const bool limited = std::any_of(budgets.begin(), budgets.end(), [](const TokenBudgetEntry& e) {
    return !e.max_per_tx.empty() || !e.total_budget.empty();
  });
  if (s.perm_transfer && !limited) warnings.emplace_back("⚠ No spending limits set. This SLK can transfer unlimited funds.");
  if (s.create_all_wallets) warnings.emplace_back("⚠ ALL wallets selected (including wallets created in the future).");
  if (s.perm_sign) warnings.emplace_back("⚠ Sign permission enabled — can authorize any on-chain action.");
  // The blank separator is added only when at least one warning follows.
  if (!warnings.empty()) out.emplace_back("");
  for (auto& w : warnings) out.emplace_back(Span(std::move(w), fg(t.yellow)));
  return out;
}

// Prompt, the wrapped summary in a bordered box, then a fixed action line in green bold.
void draw_review(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  auto rows = split_vertical(area, {Constraint::length(2), Constraint::min(10), Constraint::length(2)});
  prompt(frame, rows[0], "Review and confirm SLK creation:", t);
  Block b = Block::bordered();
  b.title = Line(" Summary ");
  b.with_border_style(fg(t.sapphire));
  // Wrapped: a warning is read to its end however narrow the summary.
  Paragraph p{Text(review_lines(tab, f))};
  p.with_block(std::move(b)).wrapped(Wrap{});
  frame.render_widget(p, rows[1]);
  text_row(frame, rows[2], Line(Span("[Enter] Create SLK | [Esc] Back", fg(t.green).add(kBold))));
}

// Header of two lines, then the password field, then the action line. The name stays "Unknown"
// when password_index is out of range or the id matches no wallet; if several match, the last
// wins.
void draw_password(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  auto rows = split_vertical(area, {Constraint::length(3), Constraint::length(3), Constraint::length(2),
                                    Constraint::min(0)});
  std::string name = "Unknown";
  if (s.password_index < s.password_wallet_ids.size()) {
    for (const auto& w : f.wallets) {
      if (w.id == s.password_wallet_ids[s.password_index]) name = w.name;
    }
  }
  Paragraph head{Text(std::vector<Line>{
      Line(Span("Wallet " + std::to_string(s.password_index + 1) + "/" + std::to_string(s.password_wallet_ids.size()) +
                    ": " + name,
                fg(t.yellow))),
      Line(Span("Enter password to unlock wallet for SLK:", fg(t.sapphire)))})};
  frame.render_widget(head, rows[0]);
  frame.render_widget(render_password_field(s.create_password, "Password", t), rows[1]);
  text_row(frame, rows[2], Line(Span("[Enter] Submit | [Esc] Cancel", fg(t.green).add(kBold))));
}

}  // namespace

void draw_create(Frame& frame, const KeysTab& tab, const KeysFacts& f, Rect area) {
  const auto& t = f.theme;
  const auto& s = tab.wizard;
  // On a small screen the wizard takes the whole view: its steps need the room.
  constexpr std::uint16_t kNarrowest = 60;
  // The popup takes 70% by 70% of the area, centred, unless 70% of the width is under 60 columns.
  // For example, an 80-column area gives 56, so the whole area is used; 100 columns gives 70, so
  // it is centred.
  const Rect popup = area.width * 70 / 100 < kNarrowest ? area : centered_rect(70, 70, area);
  // Clear blanks the Keys tab under the popup so list text does not show through.
  frame.render_widget(Clear{}, popup);
  const auto step = static_cast<std::size_t>(s.create_step);
  Block b = Block::bordered();
  // The step number shown is the zero-based step plus one, with the title taken from kStepTitles.
  b.title = Line(" Create SLK - Step " + std::to_string(step + 1) + "/7: " + std::string(kStepTitles[step]) + " ");
  b.with_style(fg_bg(t.text, t.base));
  frame.render_widget(b, popup);
  // Step content goes inside the border with one extra cell of margin on each side.
  const Rect inner = b.inner(popup).shrink(1);
  switch (s.create_step) {
    case SlkCreateStep::Name: draw_name(frame, tab, f, inner); break;
    case SlkCreateStep::Scope: draw_scope(frame, tab, f, inner); break;
    case SlkCreateStep::Permissions: draw_permissions(frame, tab, f, inner); break;
    case SlkCreateStep::TokenScope:
      // The token scope step has three sub-views, chosen by which part has focus.
      switch (s.token_scope_focus) {
        case TokenScopeFocus::List: draw_token_list_focus(frame, tab, f, inner); break;
        case TokenScopeFocus::Picker: draw_token_picker(frame, tab, f, inner); break;
        case TokenScopeFocus::Budget: draw_token_budget(frame, tab, f, inner); break;
      }
      break;
    case SlkCreateStep::Limits: draw_limits(frame, tab, f, inner); break;
    case SlkCreateStep::Duration: draw_duration(frame, tab, f, inner); break;
    case SlkCreateStep::Review: draw_review(frame, tab, f, inner); break;
    case SlkCreateStep::Password: draw_password(frame, tab, f, inner); break;
  }
  // Why a step did not move on, on the popup's bottom border.
  if (s.create_message && popup.width > 4 && popup.height > 1) {
    Paragraph m{Text(Line(Span(" " + *s.create_message + " ", fg(t.yellow).add(kBold))))};
    frame.render_widget(m, Rect{static_cast<std::uint16_t>(popup.x + 2), static_cast<std::uint16_t>(popup.bottom() - 1),
                                static_cast<std::uint16_t>(popup.width - 4), 1});
  }
}

}  // namespace vorn::tui::ui::slk
