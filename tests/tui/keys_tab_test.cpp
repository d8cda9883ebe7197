// The Keys tab: list, details, usage, revoke, delete and copy keys, against a
// recording fake daemon; the views as golden renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "core/slk_status.hpp"
#include "fake_daemon.hpp"
#include "golden.hpp"
#include "json/write.hpp"
#include "port_settle.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/keys/ui_slk.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"

namespace keys_tab_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::ch;
using vorn_test::code;

namespace {

using vorn_test::uuid;

// A fixture time that fails to parse records a test failure and falls back to a default time, so
// the test keeps running.
vorn_codec::UtcTime at(std::string_view text) {
  auto t = vorn_codec::parse_rfc3339(text);
  if (!t) ADD_FAILURE() << "bad time fixture " << text;
  return t.value_or(vorn_codec::UtcTime{});
}

// Valid from 2020 to 2099 unless said otherwise.
vorn_core::Slk key(std::string name, std::string_view id) {
  vorn_core::Slk k;
  k.id = uuid(id);
  k.name = std::move(name);
  k.token = "slk_SECRETTOKEN0123456789abcdefghijklmnop";
  k.valid_from = at("2020-01-01T00:00:00Z");
  k.valid_until = at("2099-12-31T23:59:00Z");
  k.created_at = k.valid_from;
  k.permissions.can_balance = true;
  k.permissions.can_send = true;
  k.permissions.can_send_tokens = true;
  return k;
}

// Even i gives a send and odd i a balance read. Success is false when i is a multiple of 3, so 0,
// 3, 6 and 9 fail. Only with_tx records carry an amount, a recipient and a signature ending in i.
vorn_core::SlkUsage use(int i, bool with_tx) {
  vorn_core::SlkUsage u;
  u.timestamp = at("2026-03-04T05:06:00Z");
  u.operation = i % 2 == 0 ? "send" : "balance";
  u.network = "solana";
  u.success = i % 3 != 0;
  if (with_tx) {
    u.amount = "0.1";
    u.recipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
    u.tx_id = "5VERYLONGSIGNATURE" + std::to_string(i);
  }
  return u;
}

// The keys as the daemon's SlkList reply lists them.
vorn_json::Value key_list_reply(const std::vector<vorn_core::Slk>& keys) {
  vorn_json::Value list = vorn_json::Value::array({});
  for (const auto& k : keys) list.push(zere_zover::to_value(zere_zover::slk_response(k, vorn_codec::utc_now())));
  return list;
}

const char* kId1 = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// The time the Keys tab's questions read, steered by the test.
Instant g_keys_now = Instant{} + std::chrono::hours(1);
Instant keys_now() { return g_keys_now; }
const char* kId2 = "11111111-2222-4333-8444-555555555555";

struct KeysTab : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  std::vector<std::string> copied;

  void SetUp() override {
    // Passes the revoke and delete action names to the fake daemon's confirm.
    daemon.confirm({"SlkRevoke", "SlkDelete"});
    // An empty history by default, so opening the details never waits on an unset reply.
    daemon.replies["SlkUsageHistory"] = vorn_test::json("[]");
    app.current_tab = Tab::Keys;
    app.content_focused = true;
    app.keys_tab.clock = &keys_now;
    // The clipboard only records the copied text into copied; nothing reaches a system clipboard.
    app.clipboard = Clipboard{[this](std::string_view t) -> std::expected<void, std::string> {
                                copied.emplace_back(t);
                                return {};
                              },
                              nullptr};
  }
  void set_keys(const std::vector<vorn_core::Slk>& keys) {
    daemon.replies["SlkList"] = key_list_reply(keys);
    reload();
  }
  // Runs the tab's reload through with_tab, then pumps the app so the fake daemon's reply is
  // applied before the test looks.
  void reload() {
    app.with_tab(&App::keys_tab, [](vorn::tui::KeysTab&, const vorn::tui::KeysTab::Uses& uses) {
      vorn::tui::KeysTab::reload(uses);
    });
    vorn_test::pump(app);
  }
  void press(KeyEvent k) { vorn_test::press(app, k); }
  // A frame shows the open question, and it stays on screen the reading time.
  void read_question() {
    vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 120, 40}};
    vorn_term::Frame frame(buffer);
    app.keys_tab.draw(frame, buffer.area(), app.scene());
    g_keys_now += ReadingClock<int>::kReadTime;
  }
  bool log_mentions(std::string_view text) const {
    for (const auto& e : app.activity_log.entries) {
      if (e.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Each unit word is plural even for 1. Only the two largest units are kept, and a zero second unit
// is dropped: 90000 is 1 day and 1 hour, and 86459 (one day and 59 seconds) is just "1 days".
TEST(FormatDuration, WordsAlwaysPluralAndLeftoversDropped) {
  const std::pair<std::int64_t, std::string_view> facts[] = {
      {59, "59 seconds"},          {60, "1 minutes"},   {3600, "1 hours"},        {-5, "-5 seconds"},
      {3660, "1 hours 1 minutes"}, {14400, "4 hours"},  {90000, "1 days 1 hours"}, {86459, "1 days"},
      {3599, "59 minutes"},        {0, "0 seconds"},    {172800, "2 days"}};
  for (auto [secs, text] : facts) EXPECT_EQ(ui::slk::format_duration(secs), text) << secs;
}

// With an empty list, Enter, d and c do nothing and no usage history is asked for; only n opens
// the wizard.
TEST_F(KeysTab, WithoutKeysOnlyTheCreationKeyActs) {
  set_keys({});
  press(code(KeyCode::Enter));
  press(ch(U'd'));
  press(ch(U'c'));
  EXPECT_EQ(app.keys_tab.view, SlkView::List);
  EXPECT_TRUE(copied.empty());
  EXPECT_EQ(daemon.count("SlkUsageHistory"), 0u);
  press(ch(U'n'));
  EXPECT_EQ(app.keys_tab.view, SlkView::Create);
  EXPECT_EQ(app.keys_tab.wizard.create_step, SlkCreateStep::Name);
}

TEST_F(KeysTab, CopiedTokenShowsHiddenAndNeverReachesTheLog) {
  set_keys({key("ci", kId1)});
  press(ch(U'c'));
  ASSERT_EQ(copied.size(), 1u);
  // The exact stored token goes to the clipboard, while the screen and the log show only
  // "(hidden)".
  EXPECT_EQ(copied[0], app.shared.slks[0].token);
  // The tab's own status line says so; the Wallets tab's is not touched.
  EXPECT_EQ(app.keys_tab.status.text, "Copied: (hidden)");
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_FALSE(log_mentions("SECRETTOKEN"));
  // In the details as well.
  press(code(KeyCode::Enter));
  press(ch(U'c'));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(app.keys_tab.status.text, "Copied: (hidden)");
  EXPECT_FALSE(log_mentions("SECRETTOKEN"));
}

// The copy line still stands 4 seconds after it was set and is cleared at 5.
TEST_F(KeysTab, TheCopyLineGoesAfterItsKindsTime) {
  set_keys({key("ci", kId1)});
  press(ch(U'c'));
  ASSERT_TRUE(app.keys_tab.status.set_at);
  const auto set = *app.keys_tab.status.set_at;
  app.clear_expired_status_messages(set + std::chrono::seconds(4));
  EXPECT_TRUE(app.keys_tab.status);
  app.clear_expired_status_messages(set + std::chrono::seconds(5));
  EXPECT_FALSE(app.keys_tab.status);
}

// The four keys are active, pending (not valid until 2098), expired (ended in 2021) and revoked.
// Only the first two get a question; the other two stay in the details, and each logs a refusal.
TEST_F(KeysTab, RevokeActsOnActiveAndPendingKeysOnly) {
  auto active = key("active", kId1);
  auto pending = key("pending", kId2);
  pending.valid_from = at("2098-01-01T00:00:00Z");
  auto expired = key("expired", "22222222-2222-4333-8444-555555555555");
  expired.valid_until = at("2021-01-01T00:00:00Z");
  auto revoked = key("revoked", "33333333-2222-4333-8444-555555555555");
  revoked.revoked = true;
  revoked.revoked_at = at("2021-01-01T00:00:00Z");
  set_keys({active, pending, expired, revoked});
  for (std::size_t i = 0; i < 4; ++i) {
    app.keys_tab.list.selected = i;
    press(code(KeyCode::Enter));
    ASSERT_EQ(app.keys_tab.view, SlkView::Details);
    press(ch(U'r'));
    if (i < 2) {
      // An active or pending key is revoked once its question has been read.
      ASSERT_EQ(app.keys_tab.view, SlkView::ConfirmRevoke);
      read_question();
      press(ch(U'y'));
    }
    EXPECT_EQ(app.keys_tab.view, SlkView::Details);
    press(code(KeyCode::Escape));
  }
  ASSERT_EQ(daemon.count("SlkRevoke"), 2u);
  std::vector<std::string> revoked_ids;
  for (const auto& a : daemon.sent) {
    if (auto* r = std::get_if<zere_zover::DaemonAction::SlkRevoke>(&a.kind)) revoked_ids.push_back(r->slk_id);
  }
  // The revoke requests went out in list order, for the active key and then the pending one.
  EXPECT_EQ(revoked_ids, (std::vector<std::string>{kId1, kId2}));
  std::size_t refusals = 0;
  for (const auto& e : app.activity_log.entries) refusals += e.message == "Cannot revoke: SLK is not active" ? 1 : 0;
  EXPECT_EQ(refusals, 2u);
  EXPECT_TRUE(log_mentions("SLK revoked"));
}

TEST_F(KeysTab, DeleteAsksFailsInPlaceAndNamesTheKey) {
  set_keys({key("alpha", kId1), key("beta", kId2)});
  app.keys_tab.list.selected = 1;
  // d from the list goes straight to the question and fetches no usage history.
  press(ch(U'd'));
  ASSERT_EQ(app.keys_tab.view, SlkView::ConfirmDelete);
  EXPECT_EQ(daemon.count("SlkUsageHistory"), 0u);
  // Any key other than an answer is ignored; n goes back to the details.
  press(ch(U'x'));
  EXPECT_EQ(app.keys_tab.view, SlkView::ConfirmDelete);
  press(ch(U'n'));
  EXPECT_EQ(app.keys_tab.view, SlkView::Details);
  press(ch(U'd'));
  daemon.replies["SlkDelete"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("locked"));
  read_question();
  press(ch(U'y'));
  // A failed delete keeps the question open and logs the daemon's error.
  EXPECT_EQ(app.keys_tab.view, SlkView::ConfirmDelete);
  EXPECT_TRUE(log_mentions("Failed to delete SLK: Daemon error: locked"));
  daemon.replies.erase("SlkDelete");
  daemon.replies["SlkList"] = key_list_reply({key("alpha", kId1)});
  // Enter also answers yes. The log names the key with the first 8 characters of its id.
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.keys_tab.view, SlkView::List);
  EXPECT_TRUE(log_mentions("Deleted SLK: beta [11111111]"));
  ASSERT_EQ(app.shared.slks.size(), 1u);
  // The selection may point past the end; Up brings it back to the new last row.
  EXPECT_EQ(app.keys_tab.list.selected, 1u);
  press(code(KeyCode::Up));
  EXPECT_EQ(app.keys_tab.list.selected, 0u);
  // A question about a key another client removed answers nothing: it closes and says so.
  const std::size_t deletes = daemon.count("SlkDelete");
  app.keys_tab.list.details_slk_id = uuid(kId2);
  app.keys_tab.view = SlkView::ConfirmDelete;
  read_question();
  press(ch(U'Y'));
  EXPECT_EQ(daemon.count("SlkDelete"), deletes);
  EXPECT_EQ(app.keys_tab.view, SlkView::List);
  EXPECT_TRUE(log_mentions("was deleted elsewhere; nothing done"));
}

// With no outcome stored, success alone picks OK or ERR; only the unknown outcome is marked with a
// question mark.
TEST_F(KeysTab, EachUseIsMarkedByItsOutcome) {
  set_keys({key("ci", kId1)});
  struct Case {
    bool success;
    std::optional<std::string> outcome;
    std::string mark;
  };
  const std::vector<Case> cases = {
      {true, std::nullopt, "[OK] "},  // written before outcomes were kept
      {false, std::nullopt, "[ERR] "},
      {true, std::string(vorn_core::kUseSucceeded), "[OK] "},
      {false, std::string(vorn_core::kUseFailed), "[ERR] "},
      {false, std::string(vorn_core::kUseUnknown), "[?] "},
  };
  for (const Case& c : cases) {
    vorn_core::SlkUsage u = use(0, true);
    u.success = c.success;
    u.outcome = c.outcome;
    daemon.replies["SlkUsageHistory"] = vorn_json::Value::array({vorn_core::to_value(u)});
    app.keys_tab.view = SlkView::List;
    press(code(KeyCode::Enter));
    ASSERT_EQ(app.keys_tab.list.usage_history.size(), 1u);
    vorn_term::Buffer buf(vorn_term::Rect{0, 0, 100, 40});
    vorn_term::Frame frame(buf);
    app.keys_tab.draw(frame, buf.area(), app.scene());
    const std::string text = vorn_test::buffer_text(buf);
    // Each row starts with its mark, then the month-day and time of the use, then the operation.
    EXPECT_NE(text.find("│" + c.mark + "03-04 05:06 send"), std::string::npos) << c.outcome.value_or("(none)") << "\n" << text;
  }
}

// Twelve uses, where record 1 alone has no signature.
TEST_F(KeysTab, UsageHistoryPagesFromTheCurrentRecordAndCopiesExplorerLinks) {
  set_keys({key("ci", kId1)});
  vorn_json::Value uses = vorn_json::Value::array({});
  for (int i = 0; i < 12; ++i) uses.push(vorn_core::to_value(use(i, i != 1)));
  daemon.replies["SlkUsageHistory"] = uses;
  press(code(KeyCode::Enter));
  ASSERT_EQ(app.keys_tab.list.usage_history.size(), 12u);

  vorn_term::Buffer buf(vorn_term::Rect{0, 0, 100, 40});
  vorn_term::Frame frame(buf);
  app.keys_tab.draw(frame, buf.area(), app.scene());
  const std::string text = vorn_test::buffer_text(buf);
  EXPECT_NE(text.find(" Usage History (12) - [↑↓/jk] scroll | [e] explorer "), std::string::npos) << text;
  std::size_t rows = 0;
  for (std::size_t at = text.find("[OK] "); at != std::string::npos; at = text.find("[OK] ", at + 1)) ++rows;
  for (std::size_t at = text.find("[ERR] "); at != std::string::npos; at = text.find("[ERR] ", at + 1)) ++rows;
  // Only 10 of the 12 records fit in the 40-row buffer; every record here is OK or ERR.
  EXPECT_EQ(rows, 10u);

  // One j from record 0 reaches record 1, which has no transaction to open.
  press(ch(U'j'));  // record 1 has no transaction
  press(ch(U'e'));
  EXPECT_TRUE(log_mentions("No transaction ID for this operation"));
  EXPECT_TRUE(copied.empty());
  press(ch(U'j'));
  press(ch(U'e'));
  ASSERT_EQ(copied.size(), 1u);
  // Record 2's signature turned into an explorer link by the configured network.
  EXPECT_EQ(copied[0], app.config.wallet.solana.explorer_tx_url("5VERYLONGSIGNATURE2"));
  EXPECT_TRUE(log_mentions("Explorer URL copied: " + copied[0]));
  // The network name is compared exactly, so the capitalized "Solana" is not recognized and
  // nothing more is copied.
  app.keys_tab.list.usage_history[2].network = "Solana";
  press(ch(U'e'));
  EXPECT_TRUE(log_mentions("Explorer links not yet supported for Solana"));
  EXPECT_EQ(copied.size(), 1u);

  vorn_term::Buffer after(vorn_term::Rect{0, 0, 100, 40});
  vorn_term::Frame frame2(after);
  // The page starts at the current record: with record 5 selected, records 5 to 11 fill the view,
  // 7 rows.
  app.keys_tab.list.usage_selected = 5;
  app.keys_tab.draw(frame2, after.area(), app.scene());
  const std::string shown = vorn_test::buffer_text(after);
  std::size_t shown_rows = 0;
  for (std::size_t at = shown.find("] 03-04 05:06"); at != std::string::npos; at = shown.find("] 03-04 05:06", at + 1))
    ++shown_rows;
  EXPECT_EQ(shown_rows, 7u);  // records 5 to 11

  press(ch(U'G'));
  EXPECT_EQ(app.keys_tab.list.usage_selected, 11u);
  // Leaving the details drops the loaded history.
  press(code(KeyCode::Escape));
  EXPECT_EQ(app.keys_tab.view, SlkView::List);
  EXPECT_TRUE(app.keys_tab.list.usage_history.empty());
}

// A failed key list keeps the keys already shown, while a failed history load empties the history.
TEST_F(KeysTab, FailedLoadsAreLoggedAndKeepOrEmptyTheLists) {
  set_keys({key("ci", kId1)});
  daemon.replies["SlkList"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("down"));
  reload();
  EXPECT_EQ(app.shared.slks.size(), 1u);
  EXPECT_TRUE(log_mentions("Failed to load SLKs: Daemon error: down"));
  daemon.replies["SlkUsageHistory"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("gone"));
  app.keys_tab.list.usage_history.push_back(use(0, true));
  press(code(KeyCode::Enter));
  EXPECT_TRUE(app.keys_tab.list.usage_history.empty());
  EXPECT_TRUE(log_mentions("Failed to load usage history: Daemon error: gone"));
}

// The keys named on the list's rows of the whole interface, top to bottom,
// and the one whose row is highlighted.
struct ListedKeys {
  std::vector<int> numbers;
  std::vector<int> highlighted;
};

// A row counts as a listed key when it holds "key-" with three digits and a space, and as
// highlighted when any of its cells has the theme's selection background.
ListedKeys listed_keys(const vorn_term::Buffer& buf, const vorn::tui::Theme& theme) {
  static const std::regex name(R"(key-(\d{3}) )");
  ListedKeys out;
  for (std::uint16_t y = buf.area().y; y < buf.area().bottom(); ++y) {
    std::smatch m;
    const std::string row = buf.row_text(y);
    if (!std::regex_search(row, m, name)) continue;
    out.numbers.push_back(std::stoi(m[1].str()));
    bool lit = false;
    for (std::uint16_t x = buf.area().x; x < buf.area().right(); ++x) lit = lit || buf.at(x, y).bg == theme.selection_bg;
    if (lit) out.highlighted.push_back(out.numbers.back());
  }
  return out;
}

// A list longer than the screen keeps the selected key in view at its top,
// in its middle and at its end: the rows shown are the keys in order around
// it, moving down scrolls as little as possible, and only it is highlighted.
TEST_F(KeysTab, ALongListScrollsToKeepTheSelectedKeyInViewWithItsNeighbours) {
  // Ids and names end in the same three-digit number, so a row's number is the key's index.
  constexpr int kKeys = 300;
  std::vector<vorn_core::Slk> keys;
  for (int i = 0; i < kKeys; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-000000000%03d", i);
    char name[16];
    std::snprintf(name, sizeof name, "key-%03d", i);
    keys.push_back(key(name, id));
  }
  set_keys(keys);
  ASSERT_EQ(app.shared.slks.size(), static_cast<std::size_t>(kKeys));
  // Checks that the shown rows are consecutive numbers and that exactly the selected key is
  // highlighted, then returns the numbers.
  const auto shown = [&] {
    const auto buf = vorn_test::drawn(app, 80, 24);
    const auto listed = listed_keys(buf, app.theme);
    EXPECT_GE(listed.numbers.size(), 5u) << vorn_test::buffer_text(buf);
    for (std::size_t i = 1; i < listed.numbers.size(); ++i) {
      EXPECT_EQ(listed.numbers[i], listed.numbers[i - 1] + 1) << vorn_test::buffer_text(buf);
    }
    EXPECT_EQ(listed.highlighted, std::vector<int>{static_cast<int>(app.keys_tab.list.selected)})
        << vorn_test::buffer_text(buf);
    return listed.numbers;
  };

  const auto top = shown();
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top.front(), 0);
  // The number of rows that fit at 80x24, worked out from the first screen.
  const int page = static_cast<int>(top.size());

  // Down to the middle: the selected key is the last one whole on screen.
  vorn_test::press(app, code(KeyCode::Down), 150);
  ASSERT_EQ(app.keys_tab.list.selected, 150u);
  const auto middle = shown();
  ASSERT_FALSE(middle.empty());
  // Scrolling down moves only as far as needed, so 150 is the bottom row. With a page of 15, for
  // example, rows 136 to 150 show.
  EXPECT_EQ(middle.front(), 150 - page + 1);
  EXPECT_EQ(middle[static_cast<std::size_t>(page - 1)], 150);

  // Back up a few keys: still in view.
  vorn_test::press(app, code(KeyCode::Up), 3);
  ASSERT_EQ(app.keys_tab.list.selected, 147u);
  const auto up = shown();
  EXPECT_NE(std::ranges::find(up, 147), up.end());

  press(code(KeyCode::End));
  const auto end = shown();
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), kKeys - 1);
  // End shows the last full page: with 300 keys and a page of 15, rows 285 to 299.
  EXPECT_EQ(end.front(), kKeys - page);

  press(code(KeyCode::Home));
  EXPECT_EQ(shown(), top);
}

// ---- Golden renders ----

void render(App& app, std::uint16_t w, std::uint16_t h, const std::string& name) {
  vorn_term::Buffer buf(vorn_term::Rect{0, 0, w, h});
  vorn_term::Frame frame(buf);
  app.keys_tab.draw(frame, buf.area(), app.scene());
  app.keys_tab.draw_overlay(frame, app.scene());
  vorn_test::expect_golden(buf, name);
}

TEST_F(KeysTab, GoldenListAndDetailsAt40x10) {
  auto expired = key("expired-key-with-a-long-name", kId2);
  expired.valid_until = at("2021-06-01T12:30:00Z");
  // Emptying the permissions shows how a key with no rights renders.
  expired.permissions = {};
  set_keys({key("ci", kId1), expired});
  render(app, 40, 10, "keys_list_40x10");
  set_keys({});
  render(app, 40, 10, "keys_list_empty_40x10");
  set_keys({key("ci", kId1), expired});
  press(code(KeyCode::Enter));
  render(app, 40, 10, "keys_details_40x10");
  // An id that no listed key has, for the details of a missing key.
  app.keys_tab.list.details_slk_id = uuid("99999999-2222-4333-8444-555555555555");
  render(app, 40, 10, "keys_details_missing_40x10");
}

TEST_F(KeysTab, GoldenDetailsWithLimitsAndDeleteQuestion) {
  auto k = key("trader", kId1);
  k.constraints.max_amount_per_tx = "0.1";
  k.constraints.total_amount = "1.5";
  k.constraints.whitelist = {"Addr1", "Addr2"};
  k.constraints.max_slippage_bps = 50;
  // Adds one token with an empty set of constraints, the same mint that is listed as the allowed
  // token.
  k.constraints.token_constraints["EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"] = {};
  k.permissions.allowed_tokens = {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"};
  k.revoked = true;
  k.revoked_at = at("2026-02-03T04:05:06Z");
  set_keys({k});
  vorn_json::Value uses = vorn_json::Value::array({});
  for (int i = 0; i < 3; ++i) uses.push(vorn_core::to_value(use(i, i != 1)));
  daemon.replies["SlkUsageHistory"] = uses;
  press(code(KeyCode::Enter));
  press(ch(U's'));
  render(app, 100, 40, "keys_details_limits_100x40");
  press(ch(U'd'));
  render(app, 100, 40, "keys_delete_question_100x40");
}

}  // namespace

}  // namespace keys_tab_test
