// The questions of the Keys, DApps, Contacts, Settings and Requests tabs whose
// answer cannot be undone: each is answered only by a key given once it has
// been on screen, uncovered, about a second. A key that bounced from the one
// that opened it, ten keys in 100 ms, a key 150 ms later or one 100 ms after
// the help over it closed do nothing and say so (on an 80x24 screen too); one
// 1.5 s after it was in view acts; n or Esc closes it at once.
#include <gtest/gtest.h>

#include <functional>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"

namespace tab_questions_test {
namespace {

using namespace vorn::tui;
using std::chrono::milliseconds;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

// The time every tab's questions read, steered by the test.
Instant g_now{};
Instant test_now() { return g_now; }

const char* kKeyId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

vorn_json::Value one_key_list() {
  vorn_core::Slk k;
  k.id = vorn_test::uuid(kKeyId);
  k.name = "ci";
  k.token = "slk_SECRETTOKEN0123456789abcdefghijklmnop";
  k.valid_from = vorn_codec::parse_rfc3339("2020-01-01T00:00:00Z").value();
  k.valid_until = vorn_codec::parse_rfc3339("2099-12-31T23:59:00Z").value();
  k.created_at = k.valid_from;
  k.permissions.can_balance = true;
  vorn_json::Value list = vorn_json::Value::array({});
  list.push(zere_zover::to_value(zere_zover::slk_response(k, vorn_codec::utc_now())));
  return list;
}

struct TabQuestions : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");

  void SetUp() override {
    g_now = Instant{} + std::chrono::hours(1);
    app.keys_tab.clock = &test_now;
    app.dapps_tab.clock = &test_now;
    app.contacts_tab.clock = &test_now;
    app.settings_tab.clock = &test_now;
    app.requests_tab.clock = &test_now;
    daemon.confirm({"SlkRevoke", "SlkDelete", "WcDisconnect", "AddressBookDelete", "UpdateSettings",
                    "UpdateRpcOverrides", "DeleteRequest"});
    daemon.replies["SlkList"] = one_key_list();
    daemon.replies["SlkUsageHistory"] = json("[]");
    daemon.replies["AddressBookList"] = json(
        R"([{"id":7,"name":"Bob","address":"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM","network":"solana","memo":null},)"
        R"({"id":8,"name":"Cy","address":"4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T","network":"solana","memo":null}])");
    daemon.replies["ListRequests"] = json(
        R"([{"id":"r1","action":"wallet_send","description":"Send 1 SOL","status":"Approved",)"
        R"("received_at":"2026-01-01T10:00:00+00:00","decided_at":null,"tx_signature":null,"outcome":null,"details":null}])");
    daemon.replies["WcSessionList"] = json("[]");
    app.content_focused = true;
  }
  void press(const KeyEvent& key) { vorn_test::press(app, key); }
  // One whole frame at the test's time, as the UI loop draws it between keys; the screen's text.
  std::string draw(std::uint16_t width = 120, std::uint16_t height = 40) {
    return vorn_test::screen_text(app, width, height);
  }
  // One question of the table asked and answered, early and once read.
  void ask(const struct Question& c);
  // A key at `at`, after a frame drawn then.
  void key_at(Instant at, const KeyEvent& key) {
    g_now = at;
    draw();
    press(key);
  }
};

// One question: how its tab is set up, the keys that open it, whether it is
// open, what a yes sends the daemon and what an early key says.
struct Question {
  std::string_view name;
  Tab tab;
  std::function<void(TabQuestions&)> prepare;  // the tab's lists, loaded
  std::function<void(TabQuestions&)> open;     // the keys that open it
  std::function<bool(const App&)> asking;
  std::string_view sent;  // the action a yes sends
  std::string_view refusal;
  std::string_view asks;  // its words
  // What the open question says it refused (inside itself).
  std::string (*said)(const App&);
};

std::string keys_refusal(const App& a) { return a.keys_tab.question.refusal(); }
std::string dapps_refusal(const App& a) { return a.dapps_tab.disconnect_question.refusal(); }
std::string contacts_refusal(const App& a) { return a.contacts_tab.question.refusal(); }
std::string settings_refusal(const App& a) { return a.settings_tab.question.refusal(); }
std::string requests_refusal(const App& a) { return a.requests_tab.delete_question.refusal(); }

void load_keys(TabQuestions& q) {
  q.app.with_tab(&App::keys_tab, [](KeysTab&, const KeysTab::Uses& uses) { KeysTab::reload(uses); });
  vorn_test::pump(q.app);
  ASSERT_EQ(q.app.shared.slks.size(), 1u);
}

const Question kQuestions[] = {
    {"key delete from the list", Tab::Keys,
     load_keys,
     [](TabQuestions& q) { q.press(ch(U'd')); },
     [](const App& a) { return a.keys_tab.view == SlkView::ConfirmDelete; }, "SlkDelete",
     "Nothing deleted: the question was shown under a second, read it first", "Delete SLK: ci", keys_refusal},
    {"key revoke from its details", Tab::Keys,
     [](TabQuestions& q) {
       load_keys(q);
       q.press(code(KeyCode::Enter));
       ASSERT_EQ(q.app.keys_tab.view, SlkView::Details);
     },
     [](TabQuestions& q) { q.press(ch(U'r')); },
     [](const App& a) { return a.keys_tab.view == SlkView::ConfirmRevoke; }, "SlkRevoke",
     "Nothing revoked: the question was shown under a second, read it first", "Revoke SLK: ci", keys_refusal},
    {"DApp session disconnect", Tab::DApps,
     [](TabQuestions& q) {
       q.app.dapps_tab.sessions = {zere_zover::WcSessionData{.topic = std::string(64, 'a'), .peer_name = "Test DApp",
                                                             .peer_url = "https://dapp.example",
                                                             .wallet_address = "Addr"}};
     },
     [](TabQuestions& q) { q.press(ch(U'd')); },
     [](const App& a) { return a.dapps_tab.view == DappsView::DisconnectConfirm; }, "WcDisconnect",
     "Nothing disconnected: the question was shown under a second, read it first", "Disconnect from Test DApp?", dapps_refusal},
    {"contact delete", Tab::Contacts,
     [](TabQuestions& q) {
       q.app.with_tab(&App::contacts_tab, [](ContactsTab&, const ContactsTab::Uses& uses) { ContactsTab::reload(uses); });
       vorn_test::pump(q.app);
       ASSERT_EQ(q.app.shared.contacts.size(), 2u);
     },
     [](TabQuestions& q) { q.press(ch(U'd')); },
     [](const App& a) { return a.contacts_tab.deleting.has_value(); }, "AddressBookDelete",
     "Nothing deleted: the question was shown under a second, read it first", "Delete contact \"Bob\"?", contacts_refusal},
    {"Devnet RPC reset", Tab::Settings,
     [](TabQuestions& q) {
       q.app.config.wallet.solana.overrides.devnet_rpc_url = "http://127.0.0.1:45678";
       q.daemon.replies["GetSettings"] =
           json(R"({"devnet_rpc_url":"http://127.0.0.1:45678","testnet_rpc_url":null,"mainnet_rpc_url":null})");
       q.app.settings_tab.selected = 8;
     },
     [](TabQuestions& q) { q.press(code(KeyCode::Backspace)); },
     [](const App& a) { return a.settings_tab.resetting.has_value(); }, "UpdateRpcOverrides",
     "Nothing reset: the question was shown under a second, read it first", "Reset the Devnet RPC endpoint to its default?", settings_refusal},
    {"request delete", Tab::Requests,
     [](TabQuestions& q) {
       q.app.with_tab(&App::requests_tab, [](RequestsTab& tab, const RequestsTab::Uses& uses) { tab.refresh(uses); });
       vorn_test::pump(q.app);
       q.draw();
       ASSERT_EQ(q.app.requests_tab.shown_id, "r1");
     },
     [](TabQuestions& q) { q.press(ch(U'd')); },
     [](const App& a) { return a.requests_tab.overlay == RequestsOverlay::DeleteConfirm; }, "DeleteRequest",
     "Nothing deleted: the question was shown under a second, read it first", "Delete request \"wallet_send\"?", requests_refusal},
};

TEST_F(TabQuestions, EachIsAnsweredOnlyOnceOnScreenUncoveredASecond) {
  for (const auto& c : kQuestions) {
    SCOPED_TRACE(c.name);
    ask(c);
    // Whatever a failed case left open does not reach the next one.
    app.show_help = false;
    app.notice.reset();
    app.keys_tab.view = SlkView::List;
    app.dapps_tab.view = DappsView::List;
    app.contacts_tab.deleting.reset();
    app.settings_tab.resetting.reset();
    app.requests_tab.overlay = RequestsOverlay::NoOverlay;
  }
}

void TabQuestions::ask(const Question& c) {
  {
    app.current_tab = c.tab;
    c.prepare(*this);
    const std::size_t before = daemon.count(c.sent);

    // n closes it at once, and nothing is done.
    c.open(*this);
    ASSERT_TRUE(c.asking(app));
    press(ch(U'n'));
    EXPECT_FALSE(c.asking(app));
    EXPECT_EQ(daemon.count(c.sent), before);

    // Opened again: the key that opened it bounced, then ten keys in 100 ms.
    const Instant opened = g_now + milliseconds(500);
    g_now = opened;
    c.open(*this);
    ASSERT_TRUE(c.asking(app));
    press(code(KeyCode::Enter));
    for (int i = 1; i <= 10; ++i) key_at(opened + milliseconds(10 * i), i % 2 == 0 ? code(KeyCode::Enter) : ch(U'y'));
    EXPECT_EQ(daemon.count(c.sent), before) << "keys within 100 ms of the opening";
    // 150 ms after it opened.
    key_at(opened + milliseconds(150), ch(U'y'));
    EXPECT_EQ(daemon.count(c.sent), before) << "a key 150 ms after the opening";
    EXPECT_TRUE(c.asking(app)) << "the question stays for a key once it is read";
    EXPECT_EQ(c.said(app), c.refusal);

    // The help over it for seconds, closed; a key 100 ms later.
    press(ch(U'?'));
    ASSERT_TRUE(app.show_help);
    g_now = opened + milliseconds(300);
    draw();
    g_now = opened + milliseconds(3000);
    draw();
    press(code(KeyCode::Escape));
    ASSERT_FALSE(app.show_help);
    ASSERT_TRUE(c.asking(app));
    key_at(opened + milliseconds(3100), ch(U'y'));
    EXPECT_EQ(daemon.count(c.sent), before) << "a key 100 ms after the help over it closed";

    // 1.5 s in view: the answer acts.
    key_at(opened + milliseconds(4500), code(KeyCode::Enter));
    EXPECT_EQ(daemon.count(c.sent), before + 1) << "a key 1.5 s after the question was in view";
    EXPECT_FALSE(c.asking(app)) << "answered";
  }
}

// The text of the box drawn around `first` on `screen`, row by row from its
// top to its bottom, joined by single blanks: what lies between its side
// borders. Empty when `first` is not inside a box.
std::string boxed_from(const std::string& screen, std::string_view first) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < screen.size();) {
    const auto byte = static_cast<unsigned char>(screen[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < screen.size(); ++k) c = (c << 6) | (screen[i + k] & 0x3F);
    i += length;
    if (c == U'\n') {
      rows.emplace_back();
    } else {
      rows.back().push_back(c);
    }
  }
  const std::u32string wanted(first.begin(), first.end());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto at = rows[r].find(wanted);
    if (at == std::u32string::npos) continue;
    const auto left = rows[r].rfind(U'│', at);
    const auto right = rows[r].find(U'│', at);
    if (left == std::u32string::npos || right == std::u32string::npos) return {};
    const auto bordered = [&](std::size_t at) {
      return rows[at].size() > right && rows[at][left] == U'│' && rows[at][right] == U'│';
    };
    std::size_t top = r;
    while (top > 0 && bordered(top - 1)) --top;
    std::string joined;
    for (std::size_t below = top; below < rows.size(); ++below) {
      const auto& row = rows[below];
      if (!bordered(below)) break;
      for (std::size_t col = left + 1; col < right; ++col) {
        const char32_t c = row[col];
        if (c == U' ' && (joined.empty() || joined.back() == ' ')) continue;
        joined.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      }
      if (!joined.empty() && joined.back() != ' ') joined.push_back(' ');
    }
    return joined;
  }
  return {};
}

// At 80x24, an early key's refusal is drawn whole inside the question it
// refuses, with its words and keys, and nowhere else; once the question is
// closed, no word of it is left on the screen.
TEST_F(TabQuestions, AnEarlyKeysRefusalIsDrawnInsideItsQuestionAt80x24AndGoesWithIt) {
  for (const auto& c : kQuestions) {
    SCOPED_TRACE(c.name);
    app.current_tab = c.tab;
    c.prepare(*this);
    c.open(*this);
    ASSERT_TRUE(c.asking(app));
    g_now += milliseconds(10);
    vorn_test::screen_text(app, 80, 24);
    g_now += milliseconds(150);
    press(code(KeyCode::Enter));
    ASSERT_TRUE(c.asking(app));
    const std::string screen = vorn_test::screen_text(app, 80, 24);
    const std::string boxed = boxed_from(screen, c.refusal.substr(0, c.refusal.find(':') + 1));
    EXPECT_NE(boxed.find(std::string(c.refusal)), std::string::npos) << "inside the question:\n" << screen;
    EXPECT_NE(boxed.find(std::string(c.asks)), std::string::npos) << "with its words:\n" << screen;
    EXPECT_NE(boxed.find("Esc"), std::string::npos) << "and its keys:\n" << screen;
    const auto said = screen.find("Nothing ");
    EXPECT_EQ(screen.find("Nothing ", said + 1), std::string::npos) << "said once:\n" << screen;

    press(ch(U'n'));
    ASSERT_FALSE(c.asking(app));
    const std::string closed = vorn_test::screen_text(app, 80, 24);
    EXPECT_EQ(closed.find("read it first"), std::string::npos) << "the refusal went with its question:\n" << closed;
    EXPECT_EQ(closed.find("Nothing "), std::string::npos) << closed;
    app.notice.reset();
  }
}

// At 80x24 the refusal of an early key is on the screen, beside the question.
TEST_F(TabQuestions, TheRefusalIsDrawnAt80x24) {
  app.current_tab = Tab::Keys;
  load_keys(*this);
  press(ch(U'd'));
  draw(80, 24);
  g_now += milliseconds(150);
  press(code(KeyCode::Enter));
  const std::string screen = draw(80, 24);
  EXPECT_EQ(daemon.count("SlkDelete"), 0u);
  EXPECT_NE(screen.find("Delete SLK: ci [67e55044]?"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Nothing deleted: the question was shown"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Yes"), std::string::npos) << "the question's keys are drawn whole:\n" << screen;
}

}  // namespace
}  // namespace tab_questions_test
