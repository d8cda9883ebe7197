// The Settings view: the editable rows on the left, read-only information on
// the right (device, daemon, build, key bindings, paths), rebuilt every frame.
#include <fstream>
#include <sstream>

#include "client/socket_paths.hpp"
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/common.hpp"
#include "tui/settings/settings_tab.hpp"
#include "tui/version_info.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

Style selected_label(bool selected, const Theme& t) {
  return selected ? Style().foreground(t.yellow).add(kBold) : Style();
}
std::string marker(bool selected) { return selected ? ">" : "  "; }

ListItem section_header(std::string_view title) {
  return ListItem(Line(Span(std::string(title), Style().add(kBold | kUnderlined))));
}

ListItem setting_item(std::string_view label, std::string_view value, bool selected, const Theme& t) {
  const Style s = selected_label(selected, t);
  const Style v = Style().foreground(value == "ON" ? t.green : t.red);
  return ListItem(Line(std::vector<Span>{Span(marker(selected), s), Span(std::string(label), s), Span(": "),
                                         Span("[" + std::string(value) + "]", v)}));
}

ListItem cycle_item(std::string_view label, std::string_view value, bool selected, const Theme& t) {
  const Style s = selected_label(selected, t);
  std::vector<Span> spans{Span(marker(selected), s), Span(std::string(label), s), Span(": "),
                          Span(std::string(value), Style().foreground(t.sapphire))};
  if (selected) spans.emplace_back(" <>", Style().foreground(t.overlay0));
  return ListItem(Line(std::move(spans)));
}

ListItem text_item(std::string_view label, std::string_view value, bool selected, bool editing, const Theme& t) {
  const Style s = selected_label(selected, t);
  std::vector<Span> spans{Span(marker(selected), s), Span(std::string(label), s), Span(": "),
                          Span(std::string(value), Style().foreground(editing ? t.green : t.sapphire))};
  if (editing) {
    spans.emplace_back(" (Enter/Esc)", Style().foreground(t.overlay0));
  } else if (selected) {
    spans.emplace_back(" (Enter/Bksp)", Style().foreground(t.overlay0));
  }
  return ListItem(Line(std::move(spans)));
}

ListItem info_item(std::string_view label, std::string_view value, Color label_color, Color value_color) {
  return ListItem(Line(std::vector<Span>{Span("  " + std::string(label) + ": ", Style().foreground(label_color)),
                                         Span(std::string(value), Style().foreground(value_color))}));
}

ListItem path_item(std::string_view label, std::string_view value, Color label_color) {
  return ListItem(Line(std::vector<Span>{Span("  " + std::string(label) + ": ", Style().foreground(label_color)),
                                         Span(std::string(value))}));
}

// Stored text shown as it is, "(default)" when absent, cut to 35 bytes; while
// edited, the whole input and the cursor mark.
std::string text_value(bool editing, const TextInput& input, const std::optional<std::string>& stored) {
  if (editing) return std::string(input.value()) + "|";
  return truncate_str(stored ? *stored : "(default)", 35);
}

// The settings rows, each wrapped into `width` columns, and the index of the
// selected row's item.
struct SettingsItems {
  std::vector<ListItem> items;
  std::size_t selected = 0;
};

// The items are pushed in a fixed order with section headers and blank lines between them, so a
// setting's item index differs from its row number. For example, row 3 (Level) is item 8:
// "General" header 0, blank 1, rows 0 to 2 at 2 to 4, blank 5, "Logs" header 6, blank 7.
SettingsItems settings_items(const SettingsTab& s, const SettingsFacts& facts, std::size_t width) {
  const auto& t = facts.theme;
  const auto& set = facts.config.settings;
  const auto& o = facts.config.wallet.solana.overrides;
  const auto sel = [&s](std::size_t row) { return s.selected == row; };
  std::optional<std::string> log_path;
  // The path is turned into text here so the Path row is given the same optional string as the RPC
  // rows' endpoints.
  if (set.log_file_path) log_path = set.log_file_path->string();
  std::vector<ListItem> items;
  std::size_t selected_item = 0;
  // The argument is evaluated before the push_back it feeds, so `items.size()` is the index the
  // item is about to take. Each row number is marked exactly once (row 11 through `mark(11)`;
  // `sel(11)` only reads it again).
  const auto mark = [&](std::size_t row) {
    if (sel(row)) selected_item = items.size();
    return sel(row);
  };
  items.push_back(section_header("General"));
  items.emplace_back(Line(""));
  // The value is green only when it is exactly "ON" (see setting_item); any other text is drawn
  // red.
  items.push_back(setting_item("Hide Balances", set.hide_balance ? "ON (privacy)" : "OFF", mark(0), t));
  items.push_back(setting_item("Animation", set.show_dashboard_animation ? "ON" : "OFF", mark(1), t));
  items.push_back(cycle_item("Theme", vorn_config::display_form(set.theme), mark(2), t));
  items.emplace_back(Line(""));
  items.push_back(section_header("Logs"));
  items.emplace_back(Line(""));
  items.push_back(cycle_item("Level", vorn_config::display_form(set.log_level), mark(3), t));
  items.push_back(cycle_item("In-Memory Max Entries", std::to_string(set.max_log_entries), mark(4), t));
  items.emplace_back(Line(""));
  items.push_back(section_header("Log File"));
  items.emplace_back(Line(""));
  items.push_back(setting_item("Enabled", set.log_to_file ? "ON" : "OFF", mark(5), t));
  items.push_back(text_item("Path", text_value(s.editing_log_path, s.log_path_input, log_path), mark(6),
                            s.editing_log_path, t));
  // A size of 0 or below shows "OFF (no limit)"; any other size shows as "<n> MB".
  items.push_back(cycle_item("Max Size",
                             set.log_max_size_mb > 0 ? std::to_string(set.log_max_size_mb) + " MB" : "OFF (no limit)",
                             mark(7), t));
  items.emplace_back(Line(""));
  items.push_back(section_header("Chains > Solana"));
  items.emplace_back(Line(""));
  items.push_back(text_item("Devnet RPC", text_value(s.editing_devnet_rpc, s.devnet_rpc_input, o.devnet_rpc_url),
                            mark(8), s.editing_devnet_rpc, t));
  items.push_back(text_item("Testnet RPC", text_value(s.editing_testnet_rpc, s.testnet_rpc_input, o.testnet_rpc_url),
                            mark(9), s.editing_testnet_rpc, t));
  items.push_back(text_item("Mainnet RPC", text_value(s.editing_mainnet_rpc, s.mainnet_rpc_input, o.mainnet_rpc_url),
                            mark(10), s.editing_mainnet_rpc, t));
  items.emplace_back(Line(""));
  items.push_back(section_header("Actions"));
  items.emplace_back(Line(""));
  // The Save action is drawn inline rather than through setting_item, so it has a marker and a
  // label but no value.
  const Style action = selected_label(mark(11), t);
  items.emplace_back(Line(std::vector<Span>{Span(marker(sel(11)), action), Span("[Save Settings]", action)}));
  // A row too wide for the column goes on over more rows rather than losing
  // its value or its keys.
  SettingsItems built{.items = {}, .selected = selected_item};
  for (const auto& item : items) {
    std::vector<Line> lines;
    for (const auto& line : item.lines) {
      for (auto& row : wrapped_lines(line, width, 4)) lines.push_back(std::move(row));
    }
    // The wrapped lines keep the item's own style.
    built.items.emplace_back(std::move(lines), item.style);
  }
  return built;
}

// Reads the whole file and trims spaces, tabs and line ends at both ends; " 1234\n" gives "1234".
// A file that cannot be opened gives nullopt, so no PID row is shown. A file holding only
// whitespace gives an empty string, so the row is shown with an empty value.
std::optional<std::string> read_pid_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  // The length is last kept index minus first plus one: in " 1234\n" the first digit is at 1 and
  // the last at 4, which gives 4 characters.
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::vector<ListItem> info_items(const SettingsTab& s, const SettingsFacts& facts) {
  const auto& t = facts.theme;
  const auto& k = facts.config.keybindings;
  std::vector<ListItem> items;
  // Every section except the first is set off from the one above by a blank line; every header is
  // followed by one.
  const auto section = [&items](std::string_view title) {
    if (!items.empty()) items.emplace_back(Line(""));
    items.push_back(section_header(title));
    items.emplace_back(Line(""));
  };
  const auto status_row = [&](std::string_view label, std::string_view value) {
    items.push_back(info_item(label, value, t.subtext0, t.green));
  };
  const auto binding = [&](std::string_view label, const std::string& value) {
    items.push_back(info_item(label, value, t.text, t.sapphire));
  };
  section("Device");
  status_row("Name", facts.device_name);
  section("Daemon");
  // The daemon's state is looked up in the default socket directory on each draw, since these
  // items are rebuilt every frame.
  const auto socket_dir = ziza_dodezi::default_socket_dir();
  const bool running = ziza_dodezi::is_daemon_running(socket_dir);
  status_row("Status", running ? "Running" : "Not running");
  status_row("Socket dir", socket_dir.string());
  if (running) {
    // The PID row appears only while the daemon is seen running and its file could be opened.
    if (auto pid = read_pid_file(socket_dir / "dadur.pid")) status_row("PID", *pid);
  }
  section("Version");
  for (const auto& [label, value] : full_version_info()) status_row(label, value);
  section("Navigation");
  // The palette's row always names Space before the palette binding.
  binding("Command Palette", "Space / " + k.toggle_palette.to_string());
  binding("Focus Sidebar", k.toggle_sidebar.to_string());
  binding("Hide/Show Sidebar", k.collapse_sidebar.to_string());
  section("General");
  binding("Quit", k.quit.to_string());
  binding("Copy", k.clipboard_copy.to_string());
  section("Requests");
  binding("Approve", k.approve.to_string());
  binding("Deny", k.deny.to_string());
  binding("Delete", k.delete_request.to_string());
  section("Wallet Actions");
  binding("Create", k.wallet_create.to_string());
  binding("Import", k.wallet_import.to_string());
  binding("Delete", k.wallet_delete.to_string());
  binding("Export Seed", k.wallet_show_seed.to_string());
  binding("Swap", k.wallet_swap.to_string());
  binding("Receive", k.wallet_receive.to_string());
  binding("Transfer", k.wallet_transfer.to_string());
  binding("Refresh Bal", k.wallet_refresh_balance.to_string());
  binding("Rename", k.wallet_rename.to_string());
  binding("Pin", k.wallet_pin.to_string());
  binding("History", k.wallet_history.to_string());
  binding("Tokens", k.wallet_toggle_tokens.to_string());
  binding("Close Empty", k.wallet_close_empty.to_string());
  section("Paths");
  items.push_back(path_item("Config", s.config_dir_display(), t.subtext0));
  items.push_back(path_item("Data", s.data_dir_display(), t.subtext0));
  // The activity log's file in use comes first, then the configured path, then "not configured"
  // when there is neither.
  std::string log_file = "not configured";
  if (facts.log_file) {
    log_file = facts.log_file->string();
  } else if (facts.config.settings.log_file_path) {
    log_file = facts.config.settings.log_file_path->string();
  }
  items.push_back(path_item("Log File", log_file, t.subtext0));
  items.push_back(path_item("Socket", facts.socket_path.string(), t.subtext0));
  return items;
}

// The area is split into two equal columns: the bordered settings list on the left, the
// information list in its own bordered block on the right.
void draw_settings(Frame& frame, const SettingsTab& s, const SettingsFacts& facts, Rect area) {
  const auto& t = facts.theme;
  const Style body = Style().foreground(t.text).background(t.base);
  auto halves = split_horizontal(area, {Constraint::percentage(50), Constraint::percentage(50)});
  // A column too narrow for the title's keys is titled by name alone (the
  // status bar names the keys).
  const std::string_view title = halves[0].width >= 36 ? " Settings (up/down Enter to edit) " : " Settings ";
  const Block block = Block::bordered().with_title(Line(std::string(title))).with_style(body);
  frame.render_widget(block, halves[0]);
  Rect inner = block.inner(halves[0]);
  // The last save's outcome takes the bottom rows, wrapped whole, so it is
  // read wherever the list is scrolled.
  if (s.status && inner.height > 1) {
    const Line said(Span(*s.status.text, Style().foreground(t.green)));
    const auto rows = static_cast<std::uint16_t>(
        std::min<std::size_t>(wrapped_lines(said, inner.width).size(), inner.height / 2));
    Paragraph p{Text(said)};
    p.with_style(body).wrapped(Wrap{true});
    frame.render_widget(p, Rect{inner.x, static_cast<std::uint16_t>(inner.y + inner.height - rows), inner.width, rows});
    // The list is then drawn only in the rows above the message.
    inner.height = static_cast<std::uint16_t>(inner.height - rows);
  }
  // Scrolled so the selected row is drawn: it is the row the keys act on.
  SettingsItems rows = settings_items(s, facts, inner.width);
  List left(std::move(rows.items));
  left.with_style(body);
  // The state is built fresh each frame: the offset starts at 0 and is given the item index of the
  // selected row, not the row number.
  ListState state{.offset = 0, .selected = rows.selected};
  frame.render_stateful_widget(left, inner, state);
  // The information column has no state, so it is drawn from its first item and never scrolled.
  List right(info_items(s, facts));
  right.with_block(Block::bordered().with_title(Line(" Information (read-only) ")).with_style(body)).with_style(body);
  frame.render_widget(right, halves[1]);
}

}  // namespace

}  // namespace vorn::tui::ui

namespace vorn::tui {

// Only the facts are needed here; the scene overload records whether the question was in view and
// then calls this one.
void SettingsTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const SettingsFacts& facts) const {
  ui::draw_settings(frame, *this, facts, area);
}

}  // namespace vorn::tui
