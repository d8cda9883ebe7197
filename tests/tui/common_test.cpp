/*
 * Tests the interface's shared text and drawing helpers against one Mocha theme. The text helpers
 * cut by bytes, never inside a UTF-8 character, and the status, password, text-input and popup
 * widgets are drawn into buffers sized to them. `row_text` and cell colours then check the whole
 * drawing. Further tests cover JSON and human-readable line highlighting, scrolled detail text,
 * UTC time formatting and wallet list rows.
 */
#include "tui/common.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/buffer.hpp"
#include "tui/detail_text.hpp"
#include "tui/text.hpp"

namespace common_test {
namespace {

using namespace vorn::tui;
using namespace vorn::tui::ui;
using vorn_term::Buffer;
using vorn_term::Color;
using vorn_term::Rect;

// Built once and shared by every test, so colour checks compare against the same theme values.
const Theme& mocha() {
  static const Theme t = Theme::build(vorn_config::ThemeFlavor::Mocha, false);
  return t;
}

// Returns one string per row of the buffer's area, top to bottom.
std::vector<std::string> rows(const Buffer& b) {
  std::vector<std::string> out;
  for (std::uint16_t y = b.area().y; y < b.area().bottom(); ++y) out.push_back(b.row_text(y));
  return out;
}

TEST(TruncateStr, ByteLengths) {
  EXPECT_EQ(truncate_str("abcdefghij", 10), "abcdefghij");
  // The limit counts bytes, including the three dots: 11 bytes over a limit of 10 keep 7 and add
  // "...". At a limit of 3 or less only "..." remains, even past the limit.
  EXPECT_EQ(truncate_str("abcdefghijk", 10), "abcdefg...");
  EXPECT_EQ(truncate_str("abcd", 2), "...");
  EXPECT_EQ(truncate_str("abcd", 3), "...");
  EXPECT_EQ(truncate_str("abcde", 4), "a...");
  EXPECT_EQ(truncate_str("", 0), "");
  // a cut inside a character moves back to its start
  EXPECT_EQ(truncate_str("ééééé", 6), "é...");
  EXPECT_EQ(truncate_str("中文字", 8), "中...");
}

TEST(ShortenMiddle, KeepsBothEnds) {
  // 26 letters to 13: ten remain besides the dots, five from each end. A length that already fits,
  // or a limit of 0, leaves the text whole.
  EXPECT_EQ(shorten_middle("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 13), "ABCDE...VWXYZ");
  EXPECT_EQ(shorten_middle("ABCDEFGHIJKL", 12), "ABCDEFGHIJKL");
  EXPECT_EQ(shorten_middle("ABCDEFGHIJKL", 0), "ABCDEFGHIJKL");
  EXPECT_EQ(shorten_middle("ééééééé", 7), "é...é");  // k = 2: cut back at the head, forward at the tail
}

TEST(StatusParagraph, NoneWithoutAMessageAndCentredPrefixWithOne) {
  EXPECT_FALSE(status_paragraph(std::nullopt, StatusKind::Error, mocha(), mocha().base));
  auto p = status_paragraph("boom", StatusKind::Error, mocha(), mocha().base);
  ASSERT_TRUE(p);
  Buffer b(Rect{0, 0, 20, 1});
  p->render(b.area(), b);
  // "[ERR] boom" is 10 columns in 20, so 5 blanks pad each side, and column 5 is the red prefix.
  EXPECT_EQ(b.row_text(0), "     [ERR] boom     ");
  EXPECT_EQ(b.at(5, 0).fg, mocha().red);
  EXPECT_EQ(b.at(5, 0).bg, mocha().base);
  for (auto [kind, prefix] : {std::pair{StatusKind::Success, "[OK] x"}, std::pair{StatusKind::Warning, "[!] x"}}) {
    Buffer c(Rect{0, 0, 6, 1});
    status_paragraph("x", kind, mocha(), mocha().base)->render(c.area(), c);
    // The 6-column buffer holds exactly the prefix and "x".
    EXPECT_EQ(c.row_text(0).substr(0, std::string(prefix).size()), prefix);
  }
}

TEST(PasswordField, StarsAndCursorOnly) {
  vorn_term::TextInput four("pa$s");
  Buffer b(Rect{0, 0, 12, 3});
  render_password_field(four, "Password", mocha()).render(b.area(), b);
  // Each byte of the input becomes a star, and the cursor block follows the last one.
  EXPECT_EQ(rows(b), (std::vector<std::string>{"┌ Password ┐", "│> ****▌   │", "└──────────┘"}));
  EXPECT_EQ(b.at(1, 1).fg, mocha().yellow);
  EXPECT_EQ(b.at(0, 1).fg, mocha().text);  // the borders take `text`
  vorn_term::TextInput empty;
  Buffer e(Rect{0, 0, 12, 3});
  render_password_field(empty, "Password", mocha()).render(e.area(), e);
  EXPECT_EQ(e.row_text(1), "│> ▌       │");
  vorn_term::TextInput multi("é");  // two bytes, two stars
  Buffer m(Rect{0, 0, 12, 3});
  render_password_field(multi, "P", mocha()).render(m.area(), m);
  EXPECT_EQ(m.row_text(1), "│> **▌     │");
}

TEST(TextInputBox, ScrollsAndPlacesTheCursorWhenFocused) {
  vorn_term::TextInput in("0123456789abc");
  Buffer b(Rect{0, 0, 8, 3});
  vorn_term::Frame f(b);
  render_text_input(f, b.area(), in, "Name", true, mocha());
  // Six inner columns with the cursor at the end: the text scrolls to its last five characters.
  // The cursor then stands at column 6 (border plus five), and a focused border is green.
  EXPECT_EQ(rows(b), (std::vector<std::string>{"┌ Name ┐", "│89abc │", "└──────┘"}));
  ASSERT_TRUE(f.cursor());
  EXPECT_EQ(*f.cursor(), (std::pair<std::uint16_t, std::uint16_t>{6, 1}));
  EXPECT_EQ(b.at(0, 0).fg, mocha().green);
  Buffer u(Rect{0, 0, 8, 3});
  vorn_term::Frame g(u);
  render_text_input(g, u.area(), in, "Name", false, mocha());
  // Unfocused, no cursor is placed and the border is overlay0.
  EXPECT_FALSE(g.cursor());
  EXPECT_EQ(u.at(0, 0).fg, mocha().overlay0);
}

TEST(PopupBlock, BorderColourByKind) {
  const std::vector<std::pair<PopupKind, Color>> kinds = {{PopupKind::Info, mocha().sapphire},
                                                          {PopupKind::Warning, mocha().yellow},
                                                          {PopupKind::Danger, mocha().red},
                                                          {PopupKind::Success, mocha().green}};
  for (const auto& [kind, colour] : kinds) {
    Buffer b(Rect{0, 0, 10, 3});
    popup_block("Hi", kind, mocha()).render(b.area(), b);
    // The title follows the corner and a space, and only the border takes the kind's colour; the
    // inside stays `text`.
    EXPECT_EQ(b.row_text(0), "┌ Hi ────┐");
    EXPECT_EQ(b.at(0, 0).fg, colour);
    EXPECT_EQ(b.at(0, 0).bg, mocha().base);
    EXPECT_EQ(b.at(4, 1).fg, mocha().text);
  }
  Buffer e(Rect{0, 0, 6, 2});
  popup_block("", PopupKind::Info, mocha()).render(e.area(), e);
  EXPECT_EQ(e.row_text(0), "┌────┐");  // no title, no blanks
}

TEST(CenteredRect, PercentagesOfTheArea) {
  // The width is 80% of 100 = 80, at x (100 − 80) / 2 = 10. The height is 80% of 40 = 32, at y =
  // 4.
  EXPECT_EQ(centered_rect(80, 80, Rect{0, 0, 100, 40}), (Rect{10, 4, 80, 32}));
  EXPECT_EQ(centered_rect(50, 50, Rect{0, 0, 80, 24}), (Rect{20, 6, 40, 12}));
}

TEST(HighlightJsonLine, Colours) {
  const Theme& t = mocha();
  struct Case {
    std::string line;
    std::vector<std::pair<std::string, Color>> spans;
  };
  const std::vector<Case> cases = {
      {"  \"amount\": 1.5,", {{"  \"amount\":", t.json_key}, {" 1.5,", t.json_number}}},
      {"  \"ok\": true", {{"  \"ok\":", t.json_key}, {" true", t.json_boolean}}},
      {"  \"x\": null", {{"  \"x\":", t.json_key}, {" null", t.json_null}}},
      {"  \"x\": null,", {{"  \"x\":", t.json_key}, {" null,", t.json_null}}},
      {"  \"x\": nullable", {{"  \"x\":", t.json_key}, {" nullable", t.json_number}}},
      {"  \"to\": \"abc\"", {{"  \"to\":", t.json_key}, {" \"abc\"", t.json_string}}},
      {"  \"list\": [", {{"  \"list\":", t.json_key}, {" [", t.json_number}}},
      {"  },", {{"  },", t.json_punctuation}}},
      {"[", {{"[", t.json_punctuation}}},
      {"  plain words", {{"  plain words", t.text}}},
  };
  // Each line must split into exactly the expected spans: key with colon, then the value with its
  // leading space.
  for (const auto& c : cases) {
    const auto line = highlight_json_line(c.line, t);
    ASSERT_EQ(line.spans.size(), c.spans.size()) << c.line;
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_EQ(line.spans[i].content, c.spans[i].first) << c.line;
      EXPECT_EQ(line.spans[i].style.fg, c.spans[i].second) << c.line;
    }
  }
}

TEST(DetailText, TitleByFormAndWrapAndLinesFromTheScrolledOne) {
  EXPECT_EQ(detail_title(false, true), " Detail [Human] [wrap] ");
  EXPECT_EQ(detail_title(true, false, " [e=explorer]"), " Detail [JSON] [no-wrap] [e=explorer] ");
  const Theme& t = mocha();
  const auto human = detail_lines("Status: ok\r\nsecond\nthird\n", false, 1, t);
  ASSERT_EQ(human.lines.size(), 3u);  // "second", "third" and the empty line after the last break
  EXPECT_EQ(human.lines[0].spans.at(0).content, "second");
  EXPECT_TRUE(human.lines[2].spans.empty());
  const auto all = detail_lines("Status: ok\r\nx", false, 0, t);
  ASSERT_EQ(all.lines.size(), 2u);
  EXPECT_EQ(all.lines[0].spans.at(1).content, " ok");  // the carriage return dropped, the label coloured
  EXPECT_EQ(all.lines[0].spans.at(0).style.fg, t.sapphire);
  const auto json = detail_lines("{\n  \"a\": 1\n}", true, 1, t);
  ASSERT_EQ(json.lines.size(), 2u);
  EXPECT_EQ(json.lines[0].spans.at(0).style.fg, t.json_key);
  // Starting past the last line gives no lines at all.
  EXPECT_TRUE(detail_lines("one", false, 5, t).lines.empty());
}

TEST(UtcText, DateTimeAndTimeOfDayToTheSecond) {
  using namespace std::chrono;
  struct Case {
    sys_time<nanoseconds> at;
    std::string date_time;
    std::string time_of_day;
  };
  const Case cases[] = {
      {sys_days{2024y / 5 / 1} + 13h + 4min + 5s + 999ms, "2024-05-01 13:04:05 UTC", "13:04:05"},
      {sys_days{1970y / 1 / 1}, "1970-01-01 00:00:00 UTC", "00:00:00"},
      {sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms, "1969-12-31 23:59:59 UTC", "23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utc_date_time_text(c.at), c.date_time);
    EXPECT_EQ(utc_time_of_day_text(c.at), c.time_of_day);
  }
}

TEST(HighlightHumanLine, LabelsRulesAndBlanks) {
  const Theme& t = mocha();
  // A known label, through its colon, is sapphire, with the rest in `text`. Unknown or lower-case
  // labels stay one plain span.
  auto status = highlight_human_line("  Status: approved", t);
  ASSERT_EQ(status.spans.size(), 2u);
  EXPECT_EQ(status.spans[0].content, "  Status:");
  EXPECT_EQ(status.spans[0].style.fg, t.sapphire);
  EXPECT_EQ(status.spans[1].content, " approved");
  EXPECT_EQ(status.spans[1].style.fg, t.text);
  auto other = highlight_human_line("Colour: red", t);
  ASSERT_EQ(other.spans.size(), 1u);
  EXPECT_EQ(other.spans[0].style.fg, t.text);
  auto lower = highlight_human_line("status: x", t);  // labels are case-sensitive
  EXPECT_EQ(lower.spans.size(), 1u);
  auto rule = highlight_human_line("  ─── Request ───", t);
  ASSERT_EQ(rule.spans.size(), 1u);
  EXPECT_EQ(rule.spans[0].style.fg, t.mauve);
  EXPECT_TRUE(rule.spans[0].style.add_modifier & vorn_term::kBold);
  // A blank or whitespace-only line has no spans.
  EXPECT_TRUE(highlight_human_line("   ", t).spans.empty());
  EXPECT_TRUE(highlight_human_line("", t).spans.empty());
}

vorn_wallet::Wallet wallet(std::string name) {
  vorn_wallet::Wallet w;
  w.name = std::move(name);
  w.public_address = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
  // 1.5 × 10⁹ shows as "1.500000000 SOL", so nine decimals.
  w.balance = 1'500'000'000;
  return w;
}

TEST(WalletItem, NamesLineUpAndLongOnesAreCut) {
  const Theme& t = mocha();
  auto long_item = render_wallet_item(wallet("A very long wallet name"), {}, t);
  auto short_item = render_wallet_item(wallet("Short"), {}, t);
  ASSERT_EQ(long_item.lines[0].spans.size(), 4u);
  // Names take 16 columns: long ones keep 13 characters and add "...", and short ones are padded,
  // so both rows are equally wide.
  EXPECT_EQ(long_item.lines[0].spans[2].content, "A very long w...");
  EXPECT_EQ(short_item.lines[0].spans[2].content, "Short           ");
  EXPECT_EQ(long_item.lines[0].width(), short_item.lines[0].width());
  EXPECT_EQ(long_item.lines[0].spans[0].content, "  ");
  EXPECT_EQ(long_item.style, vorn_term::Style{});

  WalletItemOptions o;
  o.selected = true;
  o.show_checkbox = true;
  o.ticked = true;
  o.show_balance = true;
  o.max_address_len = 13;
  auto sel = render_wallet_item(wallet("Main"), o, t);
  const auto& s = sel.lines[0].spans;
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].content, "[x] ");
  EXPECT_EQ(s[0].style.fg, t.selection_fg);
  EXPECT_TRUE(s[1].style.add_modifier & vorn_term::kBold);
  // The address is shortened to 13 with five characters from each end, set off by a space on both
  // sides.
  EXPECT_EQ(s[3].content, " 7xKXt...sgAsU ");
  EXPECT_EQ(s[4].content, "1.500000000 SOL");
  EXPECT_EQ(s[4].style.fg, t.overlay0);
  EXPECT_EQ(sel.style, vorn_term::fg_bg(t.selection_fg, t.selection_bg));
  o.hide_balance = true;
  o.selected = false;
  auto hidden = render_wallet_item(wallet("Main"), o, t);
  // A hidden balance shows six stars. Once the row is not selected, the stars and the ticked
  // checkbox span are green.
  EXPECT_EQ(hidden.lines[0].spans[4].content, "******");
  EXPECT_EQ(hidden.lines[0].spans[4].style.fg, t.green);
  EXPECT_EQ(hidden.lines[0].spans[0].style.fg, t.green);
}

}  // namespace

}  // namespace common_test
