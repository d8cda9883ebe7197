#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "json/write.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/daemon_events.hpp"
#include "tui/requests/request_display.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"
#include "tui/daemon_port.hpp"

namespace requests_contacts_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

std::string request_json(std::string id, std::string status, std::string extra = "null",
                         std::string outcome = "null") {
  return R"({"id":")" + id + R"(","action":"wallet_send","description":"Send 1 SOL from 'Main' to Abc","status":")" +
         status + R"(","received_at":"2026-01-01T10:00:00+00:00","decided_at":null,"tx_signature":)" + extra +
         R"(,"outcome":)" + outcome + R"(,"details":null})";
}

// The daemon's answer to an approval whose execution succeeded.
vorn_json::Value approved_reply(std::string id) {
  return zere_zover::to_value(zere_zover::ApprovalResponse{true, {true, std::nullopt, std::nullopt}, std::move(id)});
}

// The time the Requests tab reads, steered by the test.
Instant g_requests_now{};
Instant requests_now() { return g_requests_now; }

struct Tabs : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  // Jobs run in place; what they bring back waits for the test's next drain.
  App app = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                        "/nonexistent/vorn.sock");
  // The decisions and the address book's changes as the daemon confirms them.
  Tabs() {
    daemon.confirm({"ApproveRequest", "DenyRequest", "DeleteRequest", "AddressBookUpdate", "AddressBookDelete"});
    daemon.replies["AddressBookAdd"] = json(R"({"id":1})");
    daemon.replies["AddressBookList"] = json("[]");
  }
  void SetUp() override {
    app.current_tab = Tab::Requests;
    app.content_focused = true;
    app.requests_tab.clock = &requests_now;
    g_requests_now = Instant{} + std::chrono::hours(1);
    daemon.replies["ListRequests"] =
        json("[" + request_json("r1", "Approved", "\"SiG\"") + "," + request_json("r2", "Pending") + "]");
    daemon.replies["ApproveRequest"] = approved_reply("r2");
    refresh_requests();
  }
  // Runs `f` with the Requests tab and what it may use, as the interface does.
  template <class F>
  void with_requests(F f) {
    app.with_tab(&App::requests_tab, f);
  }
  void refresh_requests() {
    with_requests([](RequestsTab& tab, const RequestsTab::Uses& uses) { tab.refresh(uses); });
    vorn_test::pump(app);
  }
  // What the daemon and the jobs started so far brought back reaches the App, as on passes of the UI loop.
  void run_jobs() { vorn_test::pump(app); }
  void press(const KeyEvent& key) { vorn_test::press(app, key); }
  // One whole frame, as the UI loop draws it between keys; the screen's text.
  std::string draw(std::uint16_t width = 120, std::uint16_t height = 40) {
    return vorn_test::screen_text(app, width, height);
  }
  // Moves the selection to a row as the keys do, and shows it long enough to be read.
  void show_row(std::size_t row) {
    app.requests_tab.choose_row(row);
    read_shown();
  }
  // A frame shows the selected request, and it stays on screen the reading time.
  void read_shown() {
    draw();
    g_requests_now += ReadingClock<std::string>::kReadTime;
  }
  std::size_t drain(PendingRefreshes& pending, std::vector<zere_zover::DaemonEvent> events, Instant now) {
    std::size_t at = 0;
    return drain_daemon_events(app, pending, [&]() -> std::optional<zere_zover::DaemonEvent> {
      if (at == events.size()) return std::nullopt;
      return events[at++];
    }, now);
  }
  static std::vector<zere_zover::DaemonEvent> one_request() {
    return {{zere_zover::DaemonEventType::RequestReceived, vorn_json::Value{}}};
  }
};

TEST_F(Tabs, RefreshCountsPendingAndAReplyThatIsNotTheListIsSaidAndKeepsIt) {
  ASSERT_EQ(app.requests_tab.requests.size(), 2u);
  EXPECT_EQ(app.shared.pending_requests, 1u);
  // Not a list, and a list whose record's outcome has no success: neither is an empty list.
  const std::pair<vorn_json::Value, std::string> unread[] = {
      {vorn_json::Value{}, "list of RequestResponse: invalid type: null, expected a sequence"},
      {json("[" + request_json("r2", "Approved", "null", R"({"signature":null,"error":null})") + "]"),
       "list of RequestResponse: missing field `success`"},
  };
  for (const auto& [reply, why] : unread) {
    SCOPED_TRACE(why);
    daemon.replies["ListRequests"] = reply;
    app.requests_tab.selected = 1;
    refresh_requests();
    EXPECT_EQ(app.requests_tab.requests.size(), 2u);
    EXPECT_EQ(app.shared.pending_requests, 1u);
    EXPECT_EQ(app.requests_tab.selected, 1u);
    EXPECT_EQ(app.activity_log.entries.back().message,
              "Failed to load requests: The daemon's reply could not be read (" + why + ")");
  }
}

TEST_F(Tabs, ApproveActsOnlyOnPendingRequests) {
  show_row(0);  // approved already
  press(ch(U'y'));
  EXPECT_EQ(daemon.count("ApproveRequest"), 0u);
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Request already approved: nothing to decide");
  show_row(1);
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("ApproveRequest"), 1u);
  EXPECT_EQ(app.activity_log.entries.back().message, "Request APPROVED");
  EXPECT_EQ(app.activity_log.entries.back().request_id, "r2");
  daemon.replies["DenyRequest"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("gone"));
  draw();
  press(ch(U'n'));
  EXPECT_EQ(app.activity_log.entries.back().message, "Failed to deny request: Daemon error: gone");
}

TEST_F(Tabs, DetailAndDeleteConfirmation) {
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::Detail);
  press(ch(U'G'));
  EXPECT_EQ(app.requests_tab.detail_scroll, 100u);
  press(code(KeyCode::Escape));
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
  show_row(1);
  press(ch(U'd'));
  ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::DeleteConfirm);
  draw();
  press(ch(U'x'));
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::DeleteConfirm);
  daemon.replies["ListRequests"] = json("[" + request_json("r1", "Approved") + "]");
  g_requests_now += ReadingClock<std::string>::kReadTime;  // the question, read before it is answered
  press(ch(U'Y'));
  EXPECT_EQ(daemon.count("DeleteRequest"), 1u);
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
  EXPECT_EQ(app.requests_tab.selected, 0u);
  EXPECT_EQ(app.activity_log.entries.back().message, "Deleted request: r2 (action: wallet_send, status: Pending)");
}

// `q` closes the detail and the delete question, as Esc does; only on the
// list does it quit.
TEST_F(Tabs, QClosesTheDetailAndTheDeleteQuestion) {
  draw();
  press(code(KeyCode::Enter));
  ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::Detail);
  press(ch(U'q'));
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
  EXPECT_FALSE(app.should_quit);
  read_shown();
  press(ch(U'd'));
  ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::DeleteConfirm);
  press(ch(U'q'));
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
  EXPECT_FALSE(app.should_quit);
  EXPECT_EQ(daemon.count("DeleteRequest"), 0u);
  press(ch(U'q'));
  EXPECT_TRUE(app.should_quit);
}

// The status bar shows the tab's own keys first: at 120 columns the Wallets
// list's Export, Rename, Pin and Del are there, and long work under way does
// not hide them.
TEST_F(Tabs, TheStatusBarShowsTheTabsOwnKeysFirst) {
  daemon.replies["ListRequests"] = json("[]");
  refresh_requests();
  app.current_tab = Tab::Wallets;
  const auto status_row = [&] {
    const std::string screen = draw(120, 40);
    std::vector<std::string> rows;
    std::size_t at = 0;
    for (std::size_t nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1) rows.push_back(screen.substr(at, nl - at));
    return rows.size() >= 2 ? rows[rows.size() - 2] : std::string();
  };
  for (const char* key : {"Export", "Rename", "Pin", "Del"}) {
    EXPECT_NE(status_row().find(key), std::string::npos) << key << "\n" << status_row();
  }
  app.begin_work("Sending 0.1 SOL");
  const std::string busy = status_row();
  EXPECT_NE(busy.find("Sending 0.1 SOL..."), std::string::npos) << busy;
  EXPECT_NE(busy.find("Export"), std::string::npos) << busy;
}

TEST_F(Tabs, ListMovementFollowAndPaging) {
  // Rows run newest first: following is being at the top.
  app.requests_tab.page_rows = 1;
  press(ch(U'G'));
  EXPECT_FALSE(app.requests_tab.follow);
  EXPECT_EQ(app.requests_tab.selected, 1u);
  EXPECT_EQ(app.requests_tab.scroll, 1u);
  press(ch(U'f'));
  EXPECT_TRUE(app.requests_tab.follow);
  EXPECT_EQ(app.requests_tab.selected, 0u);
  press(ch(U'j'));
  EXPECT_FALSE(app.requests_tab.follow);
  EXPECT_EQ(app.requests_tab.selected, 1u);
  EXPECT_EQ(app.requests_tab.scroll, 1u);
  press(code(KeyCode::PageDown));
  EXPECT_EQ(app.requests_tab.detail_scroll, 10u);
  press(ch(U'k'));
  EXPECT_EQ(app.requests_tab.selected, 0u);
  EXPECT_EQ(app.requests_tab.scroll, 0u);
}

std::string requests_json(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out = "[";
  for (const auto& [id, status] : rows) out += (out.size() > 1 ? "," : "") + request_json(id, status);
  return out + "]";
}

TEST_F(Tabs, TheSelectionFollowsTheRequestAndKeysActOnTheOneOnScreen) {
  // r2 (pending) is on screen; two requests arrive before the next frame.
  show_row(1);
  ASSERT_EQ(app.requests_tab.shown_id, "r2");
  daemon.replies["ListRequests"] =
      json(requests_json({{"r4", "Pending"}, {"r3", "Pending"}, {"r1", "Approved"}, {"r2", "Pending"}}));
  refresh_requests();
  EXPECT_EQ(app.requests_tab.selected, 3u) << "the selection moved with its request";
  EXPECT_EQ(app.requests_tab.selected_id, "r2");
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("ApproveRequest"), 1u);
  EXPECT_EQ(std::get<zere_zover::DaemonAction::ApproveRequest>(daemon.sent[daemon.sent.size() - 2].kind).request_id,
            "r2");
  // A list swapped in between a frame and a key: the key still means what the frame showed.
  show_row(1);
  ASSERT_EQ(app.requests_tab.shown_id, "r3");
  daemon.replies["ListRequests"] = json(requests_json({{"r5", "Pending"}, {"r4", "Pending"}, {"r3", "Pending"}}));
  app.requests_tab.selected_id.reset();  // even a lost selection does not redirect the key
  refresh_requests();
  press(ch(U'n'));
  ASSERT_EQ(daemon.count("DenyRequest"), 1u);
  EXPECT_EQ(std::get<zere_zover::DaemonAction::DenyRequest>(daemon.sent[daemon.sent.size() - 2].kind).request_id, "r3");
}

TEST_F(Tabs, AnApprovalWhoseExecutionFailedIsNotReportedAsSuccess) {
  show_row(1);
  daemon.replies["ApproveRequest"] =
      json(R"({"approved":true,"outcome":{"error":"Insufficient funds","signature":null,"success":false},"request_id":"r2"})");
  press(ch(U'y'));
  EXPECT_EQ(app.activity_log.entries.back().message, "Request approved but it failed: Insufficient funds");
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->kind, Notice::Kind::Error);
}

TEST_F(Tabs, ListRepliesThatAreNotListsAreSaidAndKeepWhatIsShown) {
  vorn_wallet::Wallet main;
  main.name = "Main";
  app.shared.wallets = {main};
  vorn_db::AddressBookRow bob;
  bob.name = "Bob";
  app.shared.contacts = {bob};
  vorn_core::Slk key;
  key.name = "agent";
  app.shared.slks = {key};
  const auto said = [this] { return app.activity_log.entries.back().message; };
  const std::string unread = "The daemon's reply could not be read (list of ";
  for (const vorn_json::Value& reply : {vorn_json::Value{}, json(R"({"wallets":[]})"), json("[1]")}) {
    SCOPED_TRACE(vorn_json::to_compact(reply));
    daemon.replies["WalletList"] = reply;
    daemon.replies["AddressBookList"] = reply;
    daemon.replies["SlkList"] = reply;
    app.with_tab(&App::wallets_tab, [](WalletsTab& tab, const WalletsTab::Uses& uses) { tab.reload(uses); });
    run_jobs();
    EXPECT_EQ(app.shared.wallets.size(), 1u);
    EXPECT_EQ(said().rfind("Failed to load wallets: " + unread + "WalletResponse: ", 0), 0u) << said();
    app.with_tab(&App::contacts_tab, [](ContactsTab&, const ContactsTab::Uses& uses) { ContactsTab::reload(uses); });
    run_jobs();
    EXPECT_EQ(app.shared.contacts.size(), 1u);
    EXPECT_EQ(said().rfind("Failed to load address book: " + unread + "AddressBookResponse: ", 0), 0u) << said();
    app.with_tab(&App::keys_tab, [](KeysTab&, const KeysTab::Uses& uses) { KeysTab::reload(uses); });
    run_jobs();
    EXPECT_EQ(app.shared.slks.size(), 1u);
    EXPECT_EQ(said().rfind("Failed to load SLKs: " + unread + "SlkResponse: ", 0), 0u) << said();
  }
}

TEST_F(Tabs, AnApprovalAnswerWithoutATrueOrFalseSuccessIsNeitherSuccessNorFailure) {
  for (const char* outcome : {R"({"error":null,"signature":null})", R"({"error":null,"signature":null,"success":"yes"})"}) {
    SCOPED_TRACE(outcome);
    show_row(1);
    daemon.replies["ApproveRequest"] = json(std::string(R"({"approved":true,"request_id":"r2","outcome":)") + outcome + "}");
    app.handle_key_event(ch(U'y'));
    vorn_test::pump(app);
    const std::string said = app.activity_log.entries.back().message;
    EXPECT_EQ(said.rfind("Failed to approve request: The daemon's reply could not be read (ApprovalResponse: ", 0), 0u)
        << said;
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->kind, Notice::Kind::Error);
    EXPECT_EQ(app.notice->text, said);
  }
}

TEST_F(Tabs, NoRequestOnScreenMeansTheKeysDoNothingAndSaySo) {
  app.requests_tab.shown_id.reset();  // no frame of this tab drawn yet
  press(ch(U'y'));
  press(ch(U'n'));
  press(ch(U'd'));
  EXPECT_EQ(daemon.count("ApproveRequest") + daemon.count("DenyRequest"), 0u);
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Nothing deleted: no request is on screen");
  // Another tab's frame shows no request either.
  show_row(1);
  app.current_tab = Tab::Dashboard;
  draw();
  app.current_tab = Tab::Requests;
  press(ch(U'y'));
  EXPECT_EQ(daemon.count("ApproveRequest"), 0u);
  EXPECT_EQ(app.notice->text, "Nothing approved: no request is on screen");
}

TEST_F(Tabs, FollowingShowsTheNewestAndSelectsANewPendingRequestOnAnyPage) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 14; i >= 1; --i) rows.emplace_back("r" + std::to_string(i), i % 3 == 0 ? "Pending" : "Denied");
  daemon.replies["ListRequests"] = json(requests_json(rows));
  refresh_requests();
  const std::size_t pending_before = app.shared.pending_requests;
  EXPECT_EQ(pending_before, 4u);
  draw(100, 20);  // a short screen: the list holds a few rows only
  ASSERT_LT(app.requests_tab.page_rows, 14u);
  EXPECT_EQ(app.requests_tab.selected_id, "r12") << "the newest waiting request";
  rows.insert(rows.begin(), {"r15", "Pending"});
  daemon.replies["ListRequests"] = json(requests_json(rows));
  refresh_requests();
  EXPECT_EQ(app.shared.pending_requests, pending_before + 1);
  // The arrival never takes the place of the request shown, which still waits.
  EXPECT_EQ(app.requests_tab.selected_id, "r12");
  std::string screen = draw(100, 20);
  EXPECT_NE(screen.find("(4/15 [FOLLOW])"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 5 pending requests "), std::string::npos) << screen;
  // Decided, it hands the selection to the newest waiting one.
  rows[3].second = "Denied";
  daemon.replies["ListRequests"] = json(requests_json(rows));
  refresh_requests();
  EXPECT_EQ(app.requests_tab.selected_id, "r15");
  screen = draw(100, 20);
  EXPECT_NE(screen.find("(1/15 [FOLLOW])"), std::string::npos) << screen;
  EXPECT_EQ(app.requests_tab.shown_id, "r15");
}

// A request that following brought on screen is decided only once it has been
// shown about a second: a key pressed sooner decides nothing and says why; so
// is the request shown before, once the human has moved back to it.
TEST_F(Tabs, ADecisionKeyActsOnlyOnARequestOnScreenLongEnoughToBeRead) {
  using std::chrono::milliseconds;
  app.requests_tab.clock = &requests_now;
  g_requests_now = Instant{} + std::chrono::hours(1);
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r2");
  g_requests_now += std::chrono::seconds(3);
  // r2 decided elsewhere: following shows the new request in its place.
  daemon.replies["ListRequests"] =
      json(requests_json({{"r3", "Pending"}, {"r1", "Approved"}, {"r2", "Denied"}, {"r0", "Pending"}}));
  refresh_requests();
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r3") << "following drew the new request";

  struct Press {
    milliseconds after;  // since the frame first showed r3
    char32_t key;
    std::string_view said;
  };
  const Press too_soon[] = {
      {milliseconds(0), U'y', "Nothing approved: a newer request took its place, read it first"},
      {milliseconds(200), U'y', "Nothing approved: a newer request took its place, read it first"},
      {milliseconds(900), U'n', "Nothing denied: a newer request took its place, read it first"}};
  const Instant drawn = g_requests_now;
  for (const auto& p : too_soon) {
    SCOPED_TRACE(p.after.count());
    g_requests_now = drawn + p.after;
    draw();
    press(ch(p.key));
    EXPECT_EQ(daemon.count("ApproveRequest") + daemon.count("DenyRequest"), 0u);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, p.said);
  }
  // The older request, chosen by hand, is decided once it has been read again.
  press(ch(U'G'));
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r0");
  press(ch(U'y'));
  EXPECT_EQ(daemon.count("ApproveRequest"), 0u);
  EXPECT_EQ(app.notice->text, "Nothing approved: request shown under a second, read it first");
  g_requests_now += std::chrono::seconds(1);
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("ApproveRequest"), 1u);
  EXPECT_EQ(std::get<zere_zover::DaemonAction::ApproveRequest>(daemon.sent[daemon.sent.size() - 2].kind).request_id,
            "r0");

  // Read long enough, a new one is decided (r3 was decided elsewhere).
  daemon.replies["ListRequests"] =
      json(requests_json({{"r4", "Pending"}, {"r3", "Denied"}, {"r1", "Approved"}, {"r2", "Approved"}}));
  press(ch(U'f'));  // following again
  refresh_requests();
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r4");
  g_requests_now += std::chrono::seconds(1);
  daemon.replies["ApproveRequest"] = approved_reply("r4");
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("ApproveRequest"), 2u);
  EXPECT_EQ(std::get<zere_zover::DaemonAction::ApproveRequest>(daemon.sent[daemon.sent.size() - 2].kind).request_id,
            "r4");
}

// The clock alone: an item is readable once the frames have shown it the
// reading time without a break; another item shown between, a hidden tab or a
// popup over it starts its reading again, and only the item on screen is ever
// readable.
TEST(ReadingClock, AnItemIsReadableOnceShownUncoveredTheReadingTimeWithoutABreak) {
  using std::chrono::milliseconds;
  constexpr bool kInView = false;
  constexpr bool kCovered = true;
  const Instant t0 = Instant{} + std::chrono::hours(5);
  ReadingClock<std::string> clock;
  EXPECT_FALSE(clock.readable("a", t0 + std::chrono::seconds(9))) << "never shown, never read";
  clock.shown(std::string("a"), kInView, t0);
  clock.shown(std::string("a"), kInView, t0 + milliseconds(600));  // a later frame does not restart it
  struct Ask {
    std::string_view id;
    milliseconds at;
    bool readable;
  };
  const Ask asks[] = {{"a", milliseconds(0), false},     {"a", milliseconds(999), false},
                      {"a", milliseconds(1000), true},   {"b", milliseconds(5000), false}};
  for (const auto& ask : asks) {
    SCOPED_TRACE(std::string(ask.id) + " at " + std::to_string(ask.at.count()));
    EXPECT_EQ(clock.readable(std::string(ask.id), t0 + ask.at), ask.readable);
  }
  clock.shown(std::string("b"), kInView, t0 + milliseconds(2000));
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(9000))) << "no longer on screen";
  clock.shown(std::string("a"), kInView, t0 + milliseconds(2100));  // back: read again
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(3000)));
  EXPECT_TRUE(clock.readable("a", t0 + milliseconds(3100)));
  clock.hidden();
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(9000))) << "the tab is not drawn";
  clock.shown(std::string("a"), kInView, t0 + milliseconds(9000));
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(9500)));
  clock.shown(std::nullopt, kInView, t0 + milliseconds(9600));
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(20000))) << "a frame that showed nothing";

  // Drawn for seconds under a popup, then uncovered: the reading starts when the cover goes.
  clock.shown(std::string("a"), kCovered, t0 + milliseconds(30000));
  clock.shown(std::string("a"), kCovered, t0 + milliseconds(33000));
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(34000))) << "covered all along";
  clock.shown(std::string("a"), kInView, t0 + milliseconds(34000));
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(34100))) << "uncovered 100 ms ago";
  EXPECT_TRUE(clock.readable("a", t0 + milliseconds(35000)));
  clock.shown(std::string("a"), kCovered, t0 + milliseconds(35100));
  EXPECT_FALSE(clock.readable("a", t0 + milliseconds(35200))) << "covered again";
}

// A question is read only from its own opening: a reopened question, or one
// drawn under a popup, starts its second again.
TEST(QuestionClock, EachOpeningIsReadFromItsFirstUncoveredFrame) {
  using std::chrono::milliseconds;
  const Instant t0 = Instant{} + std::chrono::hours(5);
  QuestionClock question;
  question.opened();
  EXPECT_FALSE(question.read(t0 + milliseconds(5000))) << "never drawn";
  question.drawn(true, false, t0);
  EXPECT_FALSE(question.read(t0 + milliseconds(150)));
  EXPECT_TRUE(question.read(t0 + milliseconds(1500)));
  question.opened();  // closed and opened again between two frames
  EXPECT_FALSE(question.read(t0 + milliseconds(1600)));
  question.drawn(true, true, t0 + milliseconds(1700));
  EXPECT_FALSE(question.read(t0 + milliseconds(5000))) << "under a popup";
  question.drawn(true, false, t0 + milliseconds(5000));
  EXPECT_FALSE(question.read(t0 + milliseconds(5100)));
  EXPECT_TRUE(question.read(t0 + milliseconds(6000)));
  question.drawn(false, false, t0 + milliseconds(6100));
  EXPECT_FALSE(question.read(t0 + milliseconds(9000))) << "no longer drawn";
}

// The id of the request the last approval, denial or deletion named.
std::string decided_id(const vorn_test::FakeDaemon& daemon) {
  for (auto it = daemon.sent.rbegin(); it != daemon.sent.rend(); ++it) {
    if (const auto* a = std::get_if<zere_zover::DaemonAction::ApproveRequest>(&it->kind)) return a->request_id;
    if (const auto* d = std::get_if<zere_zover::DaemonAction::DenyRequest>(&it->kind)) return d->request_id;
    if (const auto* x = std::get_if<zere_zover::DaemonAction::DeleteRequest>(&it->kind)) return x->request_id;
  }
  return {};
}

// Requests that arrive close together each keep their own reading time: a
// request followed onto the screen a moment before (the one shown before it
// was decided elsewhere) keeps its place when a newer one arrives, and a key
// decides nothing until it has been read; read a second, it is decided by the
// same key, whatever arrived since.
TEST_F(Tabs, EveryArrivalKeepsItsReadingTimeNotOnlyTheNewest) {
  app.requests_tab.clock = &requests_now;
  g_requests_now = Instant{} + std::chrono::hours(2);
  draw();
  std::vector<std::pair<std::string, std::string>> rows = {{"r1", "Approved"}, {"r2", "Pending"}};
  int next = 3;
  const auto arrive = [&] {
    const std::string id = "r" + std::to_string(next++);
    for (auto& row : rows) {
      if (row.second == "Pending") row.second = "Denied";  // decided elsewhere
    }
    rows.insert(rows.begin(), {id, "Pending"});
    daemon.replies["ListRequests"] = json(requests_json(rows));
    refresh_requests();
    return id;
  };
  struct Gap {
    std::chrono::milliseconds shown;  // how long the earlier arrival was on screen when the newer one's list came
    bool decided;
  };
  const Gap gaps[] = {{std::chrono::milliseconds(300), false},
                      {std::chrono::milliseconds(990), false},
                      {std::chrono::milliseconds(1000), true}};
  std::size_t approvals = 0;
  for (const auto& gap : gaps) {
    SCOPED_TRACE(gap.shown.count());
    g_requests_now += std::chrono::seconds(3);
    const std::string earlier = arrive();
    draw();
    ASSERT_EQ(app.requests_tab.shown_id, earlier);
    g_requests_now += gap.shown;
    rows.insert(rows.begin(), {"r" + std::to_string(next++), "Pending"});
    daemon.replies["ListRequests"] = json(requests_json(rows));
    refresh_requests();
    ASSERT_EQ(app.requests_tab.selected_id, earlier) << "the arrival does not take its place";
    draw();
    ASSERT_EQ(app.requests_tab.shown_id, earlier);
    press(ch(U'y'));
    approvals += gap.decided ? 1 : 0;
    ASSERT_EQ(daemon.count("ApproveRequest"), approvals);
    if (gap.decided) {
      EXPECT_EQ(decided_id(daemon), earlier);
    } else {
      ASSERT_TRUE(app.notice);
      EXPECT_EQ(app.notice->text, "Nothing approved: a newer request took its place, read it first");
    }
  }
}

// The delete question lies over the request it asks about: no time under it
// counts as read, and following moves nothing while it is open. A request
// that arrived under it is shown once it closed only where the request asked
// about was decided (the refusal then says the newer one took its place);
// one still waiting keeps its place. Esc, and y 100 ms later, decides nothing;
// y 1.5 s after the first frame without the question approves the request shown.
TEST_F(Tabs, ARequestUnderTheDeleteQuestionIsDecidedOnlyOnceReadAfterItClosed) {
  using std::chrono::milliseconds;
  struct Case {
    std::string_view name;
    std::string under_status;  // of the request the question is about
    bool arrival_shown;        // once the question closed
    std::string_view refusal;
  };
  const Case cases[] = {
      {"a waiting request under the question", "Pending", false,
       "Nothing approved: request shown under a second, read it first"},
      {"a decided request under the question", "Denied", true,
       "Nothing approved: a newer request took its place, read it first"},
  };
  int n = 0;
  std::size_t approvals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string under = "a" + std::to_string(++n);
    const std::string arriving = "b" + std::to_string(n);
    app.requests_tab.on_hidden();  // the earlier case's requests leave the list while the tab is not drawn
    daemon.replies["ListRequests"] = json(requests_json({{under, c.under_status}}));
    refresh_requests();
    read_shown();
    ASSERT_TRUE(app.requests_tab.follow);
    ASSERT_EQ(app.requests_tab.shown_id, under);
    press(ch(U'd'));
    ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::DeleteConfirm);
    draw();
    daemon.replies["ListRequests"] = json(requests_json({{arriving, "Pending"}, {under, c.under_status}}));
    refresh_requests();
    EXPECT_EQ(app.requests_tab.selected_id, under) << "following moves nothing under the question";
    for (int frame = 0; frame < 20; ++frame) {  // 2 s under the question
      g_requests_now += milliseconds(100);
      draw();
    }
    press(code(KeyCode::Escape));
    ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
    draw();
    const Instant uncovered = g_requests_now;
    const std::string shown = c.arrival_shown ? arriving : under;
    ASSERT_EQ(app.requests_tab.shown_id, shown);
    g_requests_now = uncovered + milliseconds(100);
    draw();
    press(ch(U'y'));
    EXPECT_EQ(daemon.count("ApproveRequest"), approvals) << "y 100 ms after the question closed";
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, c.refusal);
    g_requests_now = uncovered + milliseconds(1500);
    draw();
    press(ch(U'y'));
    ASSERT_EQ(daemon.count("ApproveRequest"), ++approvals) << "y 1.5 s after it was in view";
    EXPECT_EQ(decided_id(daemon), shown);
  }
}

// Following while requests arrive every 0.3 s: no arrival takes the place of
// the request on screen, so a y once it was read approves it; once it is
// decided, the newest waiting one is shown, and is read and approved alike.
TEST_F(Tabs, ArrivalsEveryThirdOfASecondLeaveTheRequestOnScreenToBeDecided) {
  using std::chrono::milliseconds;
  std::vector<std::pair<std::string, std::string>> rows = {{"r2", "Pending"}, {"r1", "Approved"}};
  int next = 3;
  const auto arrive = [&] {
    rows.insert(rows.begin(), {"r" + std::to_string(next++), "Pending"});
    daemon.replies["ListRequests"] = json(requests_json(rows));
    refresh_requests();
  };
  // 1.2 s of frames every 100 ms, an arrival every third; then y.
  const auto read_under_arrivals = [&](const std::string& shown) {
    for (int tick = 1; tick <= 12; ++tick) {
      g_requests_now += milliseconds(100);
      if (tick % 3 == 0) arrive();
      draw();
      ASSERT_EQ(app.requests_tab.shown_id, shown) << "after " << tick * 100 << " ms";
    }
    press(ch(U'y'));
  };
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r2");
  read_under_arrivals("r2");
  ASSERT_EQ(daemon.count("ApproveRequest"), 1u);
  EXPECT_EQ(decided_id(daemon), "r2");

  // Decided: the newest waiting request takes its place.
  for (auto& row : rows) {
    if (row.first == "r2") row.second = "Approved";
  }
  daemon.replies["ListRequests"] = json(requests_json(rows));
  refresh_requests();
  draw();
  const std::string newest = rows.front().first;
  ASSERT_EQ(app.requests_tab.shown_id, newest);
  read_under_arrivals(newest);
  ASSERT_EQ(daemon.count("ApproveRequest"), 2u);
  EXPECT_EQ(decided_id(daemon), newest);
}

// A key that moves nothing is no choice: with a new arrival on the top row,
// Up or Home leaves it as unread as it was, and y decides nothing.
TEST_F(Tabs, AMovementKeyThatMovesNothingLeavesANewArrivalUnread) {
  app.requests_tab.clock = &requests_now;
  g_requests_now = Instant{} + std::chrono::hours(3);
  draw();
  g_requests_now += std::chrono::seconds(3);
  // r2 decided elsewhere: following shows the arrival in its place.
  daemon.replies["ListRequests"] = json(requests_json({{"r3", "Pending"}, {"r1", "Approved"}, {"r2", "Denied"}}));
  refresh_requests();
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r3");
  ASSERT_EQ(app.requests_tab.selected, 0u);
  const KeyEvent idle[] = {code(KeyCode::Up), ch(U'k'), code(KeyCode::Home), ch(U'g')};
  for (const auto& key : idle) {
    g_requests_now += std::chrono::milliseconds(100);
    press(key);
    draw();
    ASSERT_EQ(app.requests_tab.shown_id, "r3");
    press(ch(U'y'));
    EXPECT_EQ(daemon.count("ApproveRequest"), 0u);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Nothing approved: request shown under a second, read it first");
  }
  // Moving away and back brings it on screen again: read a second, r3 is decided.
  press(ch(U'j'));
  press(ch(U'k'));
  draw();
  press(ch(U'y'));
  EXPECT_EQ(daemon.count("ApproveRequest"), 0u);
  g_requests_now += std::chrono::seconds(1);
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("ApproveRequest"), 1u);
  EXPECT_EQ(decided_id(daemon), "r3");
}

// Following off, request a read on the top row; b arrives above it. Whatever
// key brings the selection to b (Home, g, k, Up, f), b is decided only once it
// has been on screen the reading time: y 100 ms later decides nothing, nor
// does d open its question; a second later the same y approves b.
TEST_F(Tabs, NoKeyDecidesARequestShownUnderASecondWhateverKeyBroughtItThere) {
  using std::chrono::milliseconds;
  struct Case {
    std::string_view name;
    KeyEvent key;
  };
  const Case cases[] = {{"Home", code(KeyCode::Home)}, {"g", ch(U'g')}, {"k", ch(U'k')}, {"Up", code(KeyCode::Up)},
                        {"f", ch(U'f')}};
  int arrivals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.replies["ListRequests"] = json(requests_json({{"a", "Pending"}}));
    refresh_requests();
    show_row(0);  // a, chosen by hand: following stops
    ASSERT_FALSE(app.requests_tab.follow);
    g_requests_now += std::chrono::seconds(3);
    const std::string b = "b" + std::to_string(++arrivals);
    daemon.replies["ListRequests"] = json(requests_json({{b, "Pending"}, {"a", "Pending"}}));
    refresh_requests();
    draw();
    ASSERT_EQ(app.requests_tab.shown_id, "a") << "the arrival took the top row, not the selection";
    g_requests_now += milliseconds(150);
    press(c.key);
    draw();
    ASSERT_EQ(app.requests_tab.shown_id, b);
    g_requests_now += milliseconds(100);
    press(ch(U'y'));
    EXPECT_EQ(daemon.count("ApproveRequest"), static_cast<std::size_t>(arrivals - 1));
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "Nothing approved: request shown under a second, read it first");
    press(ch(U'd'));
    EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
    EXPECT_EQ(app.notice->text, "Nothing deleted: request shown under a second, read it first");
    g_requests_now += std::chrono::seconds(1);
    press(ch(U'y'));
    ASSERT_EQ(daemon.count("ApproveRequest"), static_cast<std::size_t>(arrivals));
    EXPECT_EQ(decided_id(daemon), b);
  }
  EXPECT_EQ(daemon.count("DeleteRequest"), 0u);
}

// The delete question names the request it was opened for and acts on it
// alone: an arrival under the open question takes no selection and is left
// untouched; a question whose request left the list deletes nothing.
TEST_F(Tabs, TheDeleteQuestionActsOnlyOnTheRequestItWasOpenedFor) {
  app.requests_tab.clock = &requests_now;
  g_requests_now = Instant{} + std::chrono::hours(4);
  read_shown();
  ASSERT_EQ(app.requests_tab.shown_id, "r2");
  press(ch(U'd'));
  ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::DeleteConfirm);
  daemon.replies["ListRequests"] = json(requests_json({{"r9", "Pending"}, {"r1", "Approved"}, {"r2", "Pending"}}));
  refresh_requests();
  const std::string screen = draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r2") << "nothing is followed under the question";
  const auto question = screen.find("Delete request \"wallet_send\"?");
  ASSERT_NE(question, std::string::npos) << screen;
  EXPECT_NE(screen.find("r2", question), std::string::npos) << "the question names its request:\n" << screen;
  g_requests_now += ReadingClock<std::string>::kReadTime;  // the question, read before it is answered
  daemon.replies["ListRequests"] = json(requests_json({{"r9", "Pending"}, {"r1", "Approved"}}));
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("DeleteRequest"), 1u);
  EXPECT_EQ(decided_id(daemon), "r2");
  EXPECT_EQ(app.activity_log.entries.back().message, "Deleted request: r2 (action: wallet_send, status: Pending)");

  // Asked about r9 once read, which another interface deleted meanwhile: the
  // question closes saying so, nothing goes, and nothing is selected in its place.
  vorn_test::pump(app);
  draw();
  ASSERT_EQ(app.requests_tab.shown_id, "r9");
  g_requests_now += std::chrono::seconds(2);
  press(ch(U'd'));
  ASSERT_EQ(app.requests_tab.overlay, RequestsOverlay::DeleteConfirm);
  daemon.replies["ListRequests"] = json(requests_json({{"r1", "Approved"}}));
  refresh_requests();
  EXPECT_EQ(app.requests_tab.overlay, RequestsOverlay::NoOverlay);
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Nothing deleted: request r9 went");
  EXPECT_NE(draw().find("Request r9 went"), std::string::npos);
  EXPECT_EQ(app.requests_tab.shown_id, std::nullopt);
  g_requests_now += ReadingClock<std::string>::kReadTime;
  press(code(KeyCode::Enter));
  press(ch(U'y'));
  EXPECT_EQ(daemon.count("DeleteRequest"), 1u);
}

TEST_F(Tabs, ExplorerCopyWithoutClipboardIsNotReportedAsCopied) {
  app.requests_tab.select_row(0);
  const auto before = app.activity_log.entries.size();
  press(ch(U'e'));
  EXPECT_EQ(app.activity_log.entries.size(), before);
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Clipboard not available");
  EXPECT_FALSE(app.wallets_tab.status().text);
}

TEST_F(Tabs, EventBurstLogsEveryEntryButLoadsTheListOnce) {
  const auto lists_before = daemon.count("ListRequests");
  std::vector<zere_zover::DaemonEvent> events;
  for (int i = 0; i < 100; ++i) {
    events.push_back(zere_zover::request_received_event("r" + std::to_string(i), "wallet_send", "d" + std::to_string(i)));
  }
  events.push_back({zere_zover::DaemonEventType::RequestReceived, vorn_json::Value{}});
  events.push_back({zere_zover::DaemonEventType::Shutdown, vorn_json::Value{}});
  PendingRefreshes pending;
  EXPECT_EQ(drain(pending, events, Clock::now()), events.size());
  EXPECT_TRUE(app.requests_tab.reloading());
  // The list is asked for without waiting (the stand-in daemon answers at once) and read by the job.
  EXPECT_EQ(daemon.count("ListRequests") - lists_before, 1u) << "one list load for the whole burst";
  run_jobs();
  EXPECT_EQ(daemon.count("ListRequests") - lists_before, 1u);
  const auto n = app.activity_log.entries.size();
  EXPECT_EQ(app.activity_log.entries[n - 102].message, "New request pending: d0");
  EXPECT_EQ(app.activity_log.entries[n - 2].message, "New request pending: unknown");
  EXPECT_EQ(app.activity_log.entries[n - 1].message, "Daemon is shutting down");
  EXPECT_FALSE(app.should_quit);
}

TEST_F(Tabs, RequestReloadsDuringAFloodWaitForTheGapButAreNeverLost) {
  const auto lists_before = daemon.count("ListRequests");
  const auto loads = [&] {
    run_jobs();
    return daemon.count("ListRequests") - lists_before;
  };
  PendingRefreshes pending;
  const Instant t0 = Clock::now();
  drain(pending, one_request(), t0);
  EXPECT_EQ(loads(), 1u);
  drain(pending, one_request(), t0 + std::chrono::milliseconds(50));
  drain(pending, {}, t0 + std::chrono::milliseconds(200));
  EXPECT_EQ(loads(), 1u) << "a reload within the gap waits";
  EXPECT_TRUE(pending.requests);
  drain(pending, {}, t0 + kRequestsRefreshGap);
  EXPECT_EQ(loads(), 2u) << "the waiting reload runs once the gap is over";
  EXPECT_FALSE(pending.requests);
  drain(pending, {}, t0 + 3 * kRequestsRefreshGap);
  EXPECT_EQ(loads(), 2u) << "nothing asked, nothing reloaded";
}

TEST_F(Tabs, KeysAreAnsweredWhileTheListLoadsAndTheFinishedListIsSwappedIn) {
  const auto lists_before = daemon.count("ListRequests");
  daemon.replies["ListRequests"] = json("[" + request_json("r1", "Approved", "\"SiG\"") + "," +
                                        request_json("r2", "Pending") + "," + request_json("r3", "Pending") + "]");
  PendingRefreshes pending;
  const Instant t0 = Clock::now();
  drain(pending, one_request(), t0);
  ASSERT_TRUE(app.requests_tab.reloading());
  app.requests_tab.selected = 0;
  app.handle_key_event(code(KeyCode::Down));  // on a pass before the one that brings the list
  EXPECT_EQ(app.requests_tab.selected, 1u) << "the key is handled with the load still running";
  EXPECT_EQ(app.requests_tab.requests.size(), 2u);
  // Another request while the load runs waits for it instead of starting a second one.
  drain(pending, one_request(), t0 + kRequestsRefreshGap);
  EXPECT_EQ(daemon.count("ListRequests") - lists_before, 1u);
  EXPECT_TRUE(pending.requests);
  run_jobs();
  drain(pending, {}, t0 + kRequestsRefreshGap + std::chrono::milliseconds(1));
  EXPECT_EQ(app.requests_tab.requests.size(), 3u);
  EXPECT_EQ(app.shared.pending_requests, 2u);
  EXPECT_EQ(daemon.count("ListRequests") - lists_before, 2u) << "the waiting reload starts once the first is in";
  EXPECT_TRUE(app.requests_tab.reloading());
}

TEST_F(Tabs, AListLoadedOnTheUiTaskIsNotOverwrittenByAnOlderLoad) {
  PendingRefreshes pending;
  drain(pending, one_request(), Clock::now());
  ASSERT_TRUE(app.requests_tab.reloading());
  // A decision reloads at once; the load still running started before it.
  daemon.replies["ListRequests"] = json("[" + request_json("r2", "Approved") + "]");
  with_requests([](RequestsTab& tab, const RequestsTab::Uses& uses) { tab.approve("r2", uses); });
  run_jobs();
  ASSERT_EQ(app.requests_tab.requests.size(), 1u);
  daemon.replies["ListRequests"] = json("[]");
  run_jobs();
  drain(pending, {}, Clock::now() + kRequestsRefreshGap);
  EXPECT_EQ(app.requests_tab.requests.size(), 1u);
  EXPECT_EQ(app.shared.pending_requests, 0u);
}

TEST_F(Tabs, AFailedLoadIsLoggedAndKeepsTheList) {
  PendingRefreshes pending;
  daemon.replies["ListRequests"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("busy"));
  drain(pending, one_request(), Clock::now());
  run_jobs();
  drain(pending, {}, Clock::now());
  EXPECT_EQ(app.requests_tab.requests.size(), 2u);
  EXPECT_NE(app.activity_log.entries.back().message.find("Failed to load requests: "), std::string::npos)
      << app.activity_log.entries.back().message;
}

TEST_F(Tabs, ALostDaemonIsShownAtOnceAndARestoredOneReloadsAndSaysSo) {
  app.current_tab = Tab::Dashboard;
  EXPECT_NE(draw().find("Socket: connected"), std::string::npos);
  apply_link_change(app, LinkChange::Lost);
  std::string screen = draw();
  EXPECT_NE(screen.find("Socket: disconnected, reconnecting..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Daemon connection lost - reconnecting..."), std::string::npos) << screen;
  // The loss stays on screen however long it lasts.
  app.clear_expired_status_messages(Clock::now());
  app.clear_expired_status_messages(Clock::now() + std::chrono::minutes(5));
  EXPECT_NE(draw().find("Daemon connection lost"), std::string::npos);

  const auto lists = daemon.count("ListRequests");
  // A restored link reloads every list and asks how the daemon's storage is.
  daemon.replies["WalletList"] = json("[]");
  daemon.replies["SlkList"] = json("[]");
  daemon.replies["DaemonStatus"] = json(R"({"status":"running","pid":7,"device_name":"d"})");
  apply_link_change(app, LinkChange::Restored);
  EXPECT_EQ(daemon.count("ListRequests"), lists + 1);
  EXPECT_EQ(daemon.count("AddressBookList"), 1u);
  screen = draw();
  EXPECT_NE(screen.find("Socket: connected"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Reconnected to the daemon"), std::string::npos) << screen;

  // The daemon's own word that it stops shows the same at once.
  PendingRefreshes pending;
  drain(pending, {{zere_zover::DaemonEventType::Shutdown, vorn_json::Value{}}}, Clock::now());
  screen = draw();
  EXPECT_NE(screen.find("Socket: disconnected"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Daemon is shutting down"), std::string::npos) << screen;
}

struct Contacts : Tabs {
  void SetUp() override {
    app.current_tab = Tab::Contacts;
    app.content_focused = true;
    daemon.replies["AddressBookList"] = json("[]");  // the book each change reloads
  }
  void type(std::string_view text) {
    for (char c : text) press(ch(static_cast<char32_t>(c)));
  }
};

TEST_F(Contacts, AddressLengthAndFormAreCheckedAndEveryRefusalIsSaid) {
  struct Case {
    std::string address;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> table = {
      {std::string(31, '1'), "Address must be 32-44 characters (Solana base58 format)"},
      {std::string(32, '1'), ""},
      {"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", ""},
      {"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWMx", "Address must be 32-44 characters (Solana base58 format)"},
      {std::string(40, 'B'), "Invalid address: not a Solana public key (String is the wrong size)"},
      {"0OIl" + std::string(36, 'B'), "Invalid address: not a Solana public key (Invalid Base58 string)"},
  };
  for (const auto& c : table) {
    const bool accepted = c.refusal.empty();
    daemon.sent.clear();
    app.notice.reset();
    press(ch(U'n'));
    type("Bob");
    press(code(KeyCode::Tab));
    type(c.address);
    press(code(KeyCode::Enter));
    EXPECT_EQ(daemon.count("AddressBookAdd"), accepted ? 1u : 0u) << c.address;
    if (!accepted) {
      EXPECT_EQ(app.activity_log.entries.back().message, c.refusal);
      ASSERT_TRUE(app.notice) << c.address;
      EXPECT_EQ(app.notice->text, c.refusal);
      EXPECT_EQ(app.contacts_tab.address_input.value(), c.address) << "the input stays";
      EXPECT_EQ(app.contacts_tab.form, ContactForm::Add);
      press(code(KeyCode::Escape));
    } else {
      EXPECT_EQ(app.contacts_tab.form, ContactForm::Closed);
      const auto& add = std::get<zere_zover::DaemonAction::AddressBookAdd>(daemon.sent[0].kind);
      EXPECT_EQ(add.network, "solana");
      EXPECT_EQ(add.memo, std::nullopt);
      EXPECT_EQ(app.activity_log.entries.back().message, "Contact 'Bob' added");
    }
  }
}

TEST_F(Contacts, BlankNameIsRefusedAndFailedSaveKeepsTheForm) {
  press(ch(U'n'));
  type("   ");
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.activity_log.entries.back().message, "Name and address are required");
  EXPECT_EQ(app.activity_log.entries.back().level, vorn_config::LogLevel::Warn);
  type("Al");
  press(code(KeyCode::Down));
  type("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  daemon.replies["AddressBookAdd"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("db"));
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.contacts_tab.form, ContactForm::Add);
  EXPECT_EQ(app.activity_log.entries.back().message, "Failed to add contact: Daemon error: db");
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Failed to add contact: Daemon error: db");
  EXPECT_EQ(app.contacts_tab.name_input.value(), "   Al");
}

TEST_F(Contacts, EditWithoutAQuestionAndDeleteOnceTheQuestionWasRead) {
  app.contacts_tab.clock = &requests_now;
  daemon.replies["AddressBookList"] =
      json(R"([{"id":7,"name":"Bob","address":"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM","network":"solana","memo":"m"}])");
  app.with_tab(&App::contacts_tab, [](ContactsTab&, const ContactsTab::Uses& uses) { ContactsTab::reload(uses); });
  vorn_test::pump(app);
  ASSERT_EQ(app.shared.contacts.size(), 1u);
  press(code(KeyCode::Enter));
  ASSERT_EQ(app.contacts_tab.form, ContactForm::Edit);
  EXPECT_EQ(app.contacts_tab.memo_input.value(), "m");
  press(code(KeyCode::Enter));
  ASSERT_EQ(daemon.count("AddressBookUpdate"), 1u);
  const auto& update = std::get<zere_zover::DaemonAction::AddressBookUpdate>(daemon.sent[daemon.sent.size() - 2].kind);
  EXPECT_EQ(update.id, 7);
  EXPECT_EQ(app.activity_log.entries[app.activity_log.entries.size() - 1].message, "Contact 'Bob' updated");
  press(ch(U'd'));
  ASSERT_TRUE(app.contacts_tab.deleting);
  EXPECT_EQ(daemon.count("AddressBookDelete"), 0u);
  const std::string screen = draw();
  EXPECT_NE(screen.find("Delete contact \"Bob\"?"), std::string::npos) << screen;
  g_requests_now += ReadingClock<std::string>::kReadTime;
  press(ch(U'y'));
  ASSERT_EQ(daemon.count("AddressBookDelete"), 1u);
  EXPECT_EQ(std::get<zere_zover::DaemonAction::AddressBookDelete>(daemon.sent[daemon.sent.size() - 2].kind).id, 7);
  EXPECT_EQ(app.activity_log.entries.back().message, "Contact 'Bob' deleted");
}

}  // namespace

namespace {

struct Shown {
  std::string action;
  std::string details;                 // the daemon's "details" member
  std::vector<std::string> lines;      // each must be a row of the detail text
};

TEST(RequestDetails, EveryKindShowsWhatItWouldDoFromItsOwnFields) {
  const std::string to = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  const std::string usdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
  const std::vector<Shown> table = {
      {"wallet_token_send",
       R"({"amount":"12.5","recipient":")" + to + R"(","token":")" + usdc + R"(","wallet":"Main"})",
       {"Wallet:      Main", "Amount:      12.5 " + usdc, "Recipient:   " + to}},
      {"wallet_swap",
       R"({"amount":"1.5","input_mint":"SOL","output_mint":")" + usdc +
           R"(","platform":null,"slippage_bps":300,"wallet":"Main"})",
       {"Amount:      1.5 SOL", "Into:        " + usdc, "Slippage:    300 bps (3.00%)", "Platform:    any"}},
      {"request_slk",
       R"({"allowed_tokens":[],"denied_tokens":[],"duration_secs":2995920000,"max_amount_per_tx":null,)"
       R"("max_slippage_bps":null,"name":"read-only helper","permissions":["send","sign"],"token_limits":{},)"
       R"("total_amount":null,"wallets":[],"whitelist":[]})",
       {"Key name:    read-only helper", "Grants:      send, sign", "Wallets:     All wallets", "Per tx:      no limit",
        "Total:       no limit", "Recipients:  any address", "Slippage:    no limit", "Valid for:   95 years"}},
      {"address_book_add", R"({"address":")" + to + R"(","memo":null,"name":"Bob","network":"solana"})",
       {"Name:        Bob", "Address:     " + to}},
  };
  for (const auto& c : table) {
    ListedRequest r(vorn_db::StoredRequest{"id-1", c.action, "one line", vorn_db::RequestStatus::Pending, {}, {}, {}});
    r.details = json(c.details);
    const std::string text = ui::request_to_human_readable(r, std::nullopt);
    for (const auto& line : c.lines) {
      EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << c.action << ": " << line << "\n" << text;
    }
    EXPECT_NE(text.find("─── What it does ───"), std::string::npos) << text;
  }
}

// Details that are not their kind's record are said to be unreadable, never shown as blanks.
TEST(RequestDetails, DetailsThatAreNotTheirKindsRecordAreSaidUnreadable) {
  const std::pair<std::string, std::string> table[] = {
      {"wallet_send", R"({"amount":1.5,"recipient":"R","token":"SOL","wallet":"Main"})"},
      {"wallet_swap", R"({"amount":"1","input_mint":"A","output_mint":"B","wallet":"Main"})"},
      {"request_slk", R"({"name":"k","permissions":["send"]})"},
  };
  for (const auto& [action, details] : table) {
    SCOPED_TRACE(action);
    ListedRequest r(vorn_db::StoredRequest{"id-1", action, "one line", vorn_db::RequestStatus::Pending, {}, {}, {}});
    r.details = json(details);
    const std::string text = ui::request_to_human_readable(r, std::nullopt);
    EXPECT_NE(text.find("\nDetails:     The daemon's reply could not be read ("), std::string::npos) << text;
    EXPECT_EQ(ui::request_effect_summary(r), "(details not readable)");
  }
}

TEST(RequestDetails, AnApprovedSendThatMayHaveLandedSaysSo) {
  auto load = read_requests_reply(json(
      R"([{"id":"a","action":"wallet_send","description":"d","status":"Approved","received_at":"2026-01-01T10:00:00+00:00",)"
      R"("decided_at":"2026-01-01T10:00:05+00:00","tx_signature":"5xSig","details":null,)"
      R"("outcome":{"success":false,"signature":"5xSig","error":"Transaction failed: timed out. The transfer may have )"
      R"(landed: check signature 5xSig before any retry"}}])"));
  ASSERT_TRUE(load);
  ASSERT_EQ(load->size(), 1u);
  const std::string text = ui::request_to_human_readable((*load)[0], std::nullopt);
  EXPECT_NE(text.find("\nResult:      May have landed\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Failed"), std::string::npos) << text;
}

TEST(RequestDetails, ADecidedRequestShowsItsOutcome) {
  auto load = read_requests_reply(json(
      R"([{"id":"a","action":"wallet_send","description":"d","status":"Approved","received_at":"2026-01-01T10:00:00+00:00",)"
      R"("decided_at":"2026-01-01T10:00:05+00:00","tx_signature":null,"details":null,)"
      R"("outcome":{"success":false,"signature":null,"error":"Insufficient funds"}}])"));
  ASSERT_TRUE(load);
  ASSERT_EQ(load->size(), 1u);
  ASSERT_TRUE((*load)[0].outcome);
  const std::string text = ui::request_to_human_readable((*load)[0], std::nullopt);
  EXPECT_NE(text.find("\nResult:      Failed\nError:       Insufficient funds\n"), std::string::npos) << text;
}

}  // namespace

}  // namespace requests_contacts_test
