#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "tui/app.hpp"
#include "tui/daemon_events.hpp"
#include "tui_test_helpers.hpp"

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

std::string request_json(std::string id, std::string status, std::string extra = "null") {
  return R"({"id":")" + id + R"(","action":"wallet_send","description":"Send 1 SOL from 'Main' to Abc","status":")" +
         status + R"(","received_at":"2026-01-01T10:00:00+00:00","decided_at":null,"tx_signature":)" + extra + "}";
}

struct Tabs : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.handler(), "/nonexistent/vorn.sock");
  std::vector<std::function<void()>> jobs;  // started off the UI task, run when the test says
  void SetUp() override {
    app.current_tab = Tab::Requests;
    app.content_focused = true;
    app.wallet_jobs.run = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    app.wallet_jobs.daemon = daemon.job_handler();
    daemon.replies["ListRequests"] =
        json("[" + request_json("r1", "Approved", "\"SiG\"") + "," + request_json("r2", "Pending") + "]");
    app.refresh_requests();
  }
  void run_jobs() {
    for (auto& job : std::exchange(jobs, {})) job();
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

TEST_F(Tabs, RefreshCountsPendingAndBadDataEmptiesTheList) {
  ASSERT_EQ(app.requests_state.requests.size(), 2u);
  EXPECT_EQ(app.requests_state.pending_count, 1u);
  daemon.replies["ListRequests"] = vorn_json::Value{};
  app.requests_state.selected = 1;
  app.refresh_requests();
  EXPECT_TRUE(app.requests_state.requests.empty());
  EXPECT_EQ(app.requests_state.pending_count, 0u);
  EXPECT_EQ(app.requests_state.selected, 0u);
}

TEST_F(Tabs, ApproveActsOnlyOnPendingRequests) {
  app.requests_state.selected = 0;  // approved already
  app.handle_key_event(ch(U'y'));
  EXPECT_EQ(daemon.count("ApproveRequest"), 0u);
  app.requests_state.selected = 1;
  app.handle_key_event(ch(U'y'));
  ASSERT_EQ(daemon.count("ApproveRequest"), 1u);
  EXPECT_EQ(app.log_entries.back().message, "Request APPROVED");
  EXPECT_EQ(app.log_entries.back().request_id, "r2");
  daemon.replies["DenyRequest"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("gone"));
  app.handle_key_event(ch(U'n'));
  EXPECT_EQ(app.log_entries.back().message, "Failed to deny request: Daemon error: gone");
}

TEST_F(Tabs, DetailAndDeleteConfirmation) {
  app.handle_key_event(code(KeyCode::Enter));
  EXPECT_EQ(app.requests_state.overlay, RequestsOverlay::Detail);
  app.handle_key_event(ch(U'G'));
  EXPECT_EQ(app.requests_state.detail_scroll, 100u);
  app.handle_key_event(code(KeyCode::Escape));
  EXPECT_EQ(app.requests_state.overlay, RequestsOverlay::NoOverlay);
  app.requests_state.selected = 1;
  app.handle_key_event(ch(U'd'));
  ASSERT_EQ(app.requests_state.overlay, RequestsOverlay::DeleteConfirm);
  app.handle_key_event(ch(U'x'));
  EXPECT_EQ(app.requests_state.overlay, RequestsOverlay::DeleteConfirm);
  daemon.replies["ListRequests"] = json("[" + request_json("r1", "Approved") + "]");
  app.handle_key_event(ch(U'Y'));
  EXPECT_EQ(daemon.count("DeleteRequest"), 1u);
  EXPECT_EQ(app.requests_state.overlay, RequestsOverlay::NoOverlay);
  EXPECT_EQ(app.requests_state.selected, 0u);
  EXPECT_EQ(app.log_entries.back().message, "Deleted request: r2 (action: wallet_send, status: Pending)");
}

TEST_F(Tabs, ListMovementFollowAndPaging) {
  app.requests_state.page_rows = 1;
  app.handle_key_event(ch(U'G'));
  EXPECT_TRUE(app.requests_state.follow);
  EXPECT_EQ(app.requests_state.selected, 1u);
  app.handle_key_event(ch(U'k'));
  EXPECT_FALSE(app.requests_state.follow);
  EXPECT_EQ(app.requests_state.selected, 0u);
  EXPECT_EQ(app.requests_state.scroll, 0u);
  app.handle_key_event(code(KeyCode::PageDown));
  EXPECT_EQ(app.requests_state.detail_scroll, 10u);
  app.handle_key_event(ch(U'j'));
  EXPECT_EQ(app.requests_state.scroll, 1u);
}

TEST_F(Tabs, ExplorerCopyWithoutClipboardIsNotReportedAsCopied) {
  app.requests_state.selected = 0;
  const auto before = app.log_entries.size();
  app.handle_key_event(ch(U'e'));
  EXPECT_EQ(app.log_entries.size(), before);
  EXPECT_EQ(app.wallet_state.status, "Clipboard not available");
}

TEST_F(Tabs, EventBurstLogsEveryEntryButLoadsTheListOnce) {
  const auto lists_before = daemon.count("ListRequests");
  std::vector<zere_zover::DaemonEvent> events;
  for (int i = 0; i < 100; ++i) {
    events.push_back({zere_zover::DaemonEventType::RequestReceived,
                      json(R"({"description":"d)" + std::to_string(i) + R"("})")});
  }
  events.push_back({zere_zover::DaemonEventType::RequestReceived, vorn_json::Value{}});
  events.push_back({zere_zover::DaemonEventType::Shutdown, vorn_json::Value{}});
  PendingRefreshes pending;
  EXPECT_EQ(drain(pending, events, Clock::now()), events.size());
  EXPECT_EQ(jobs.size(), 1u) << "one list load for the whole burst";
  EXPECT_EQ(daemon.count("ListRequests"), lists_before) << "the UI task does not load the list itself";
  run_jobs();
  EXPECT_EQ(daemon.count("ListRequests") - lists_before, 1u);
  const auto n = app.log_entries.size();
  EXPECT_EQ(app.log_entries[n - 102].message, "New request pending: d0");
  EXPECT_EQ(app.log_entries[n - 2].message, "New request pending: unknown");
  EXPECT_EQ(app.log_entries[n - 1].message, "Daemon is shutting down");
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
  daemon.replies["ListRequests"] = json("[" + request_json("r1", "Approved", "\"SiG\"") + "," +
                                        request_json("r2", "Pending") + "," + request_json("r3", "Pending") + "]");
  PendingRefreshes pending;
  const Instant t0 = Clock::now();
  drain(pending, one_request(), t0);
  ASSERT_TRUE(app.requests_state.reload.running());
  app.requests_state.selected = 0;
  app.handle_key_event(code(KeyCode::Down));
  EXPECT_EQ(app.requests_state.selected, 1u) << "the key is handled with the load still running";
  EXPECT_EQ(app.requests_state.requests.size(), 2u);
  // Another request while the load runs waits for it instead of starting a second one.
  drain(pending, one_request(), t0 + kRequestsRefreshGap);
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(pending.requests);
  run_jobs();
  drain(pending, {}, t0 + kRequestsRefreshGap + std::chrono::milliseconds(1));
  EXPECT_EQ(app.requests_state.requests.size(), 3u);
  EXPECT_EQ(app.requests_state.pending_count, 2u);
  EXPECT_EQ(jobs.size(), 1u) << "the waiting reload starts once the first is in";
}

TEST_F(Tabs, AListLoadedOnTheUiTaskIsNotOverwrittenByAnOlderLoad) {
  PendingRefreshes pending;
  drain(pending, one_request(), Clock::now());
  ASSERT_EQ(jobs.size(), 1u);
  // A decision reloads at once; the load still running started before it.
  daemon.replies["ApproveRequest"] = vorn_json::Value{};
  daemon.replies["ListRequests"] = json("[" + request_json("r2", "Approved") + "]");
  app.approve_request("r2");
  ASSERT_EQ(app.requests_state.requests.size(), 1u);
  daemon.replies["ListRequests"] = json("[]");
  run_jobs();
  drain(pending, {}, Clock::now() + kRequestsRefreshGap);
  EXPECT_EQ(app.requests_state.requests.size(), 1u);
  EXPECT_EQ(app.requests_state.pending_count, 0u);
}

TEST_F(Tabs, AFailedLoadIsLoggedAndKeepsTheList) {
  PendingRefreshes pending;
  daemon.replies["ListRequests"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("busy"));
  drain(pending, one_request(), Clock::now());
  run_jobs();
  drain(pending, {}, Clock::now());
  EXPECT_EQ(app.requests_state.requests.size(), 2u);
  EXPECT_NE(app.log_entries.back().message.find("Failed to load requests: "), std::string::npos)
      << app.log_entries.back().message;
}

struct Contacts : Tabs {
  void SetUp() override {
    app.current_tab = Tab::Contacts;
    app.content_focused = true;
  }
  void type(std::string_view text) {
    for (char c : text) app.handle_key_event(ch(static_cast<char32_t>(c)));
  }
};

TEST_F(Contacts, AddressLengthIsChecked) {
  const std::vector<std::pair<std::size_t, bool>> table = {{31, false}, {32, true}, {44, true}, {45, false}};
  for (auto [length, accepted] : table) {
    daemon.sent.clear();
    app.handle_key_event(ch(U'n'));
    type("Bob");
    app.handle_key_event(code(KeyCode::Tab));
    type(std::string(length, 'A'));
    app.handle_key_event(code(KeyCode::Enter));
    EXPECT_EQ(daemon.count("AddressBookAdd"), accepted ? 1u : 0u) << length;
    if (!accepted) {
      EXPECT_EQ(app.log_entries.back().message, "Address must be 32-44 characters (Solana base58 format)");
      EXPECT_EQ(app.address_book.form, ContactForm::Add);
      app.handle_key_event(code(KeyCode::Escape));
    } else {
      EXPECT_EQ(app.address_book.form, ContactForm::Closed);
      const auto& add = std::get<zere_zover::DaemonAction::AddressBookAdd>(daemon.sent[0].kind);
      EXPECT_EQ(add.network, "solana");
      EXPECT_EQ(add.memo, std::nullopt);
      EXPECT_EQ(app.log_entries.back().message, "Contact 'Bob' added");
    }
  }
}

TEST_F(Contacts, BlankNameIsRefusedAndFailedSaveKeepsTheForm) {
  app.handle_key_event(ch(U'n'));
  type("   ");
  app.handle_key_event(code(KeyCode::Enter));
  EXPECT_EQ(app.log_entries.back().message, "Name and address are required");
  EXPECT_EQ(app.log_entries.back().level, vorn_config::LogLevel::Warn);
  type("Al");
  app.handle_key_event(code(KeyCode::Down));
  type(std::string(40, 'B'));
  daemon.replies["AddressBookAdd"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("db"));
  app.handle_key_event(code(KeyCode::Enter));
  EXPECT_EQ(app.address_book.form, ContactForm::Add);
  EXPECT_EQ(app.log_entries.back().message, "Failed to add contact: Daemon error: db");
  EXPECT_EQ(app.address_book.name_input.value(), "   Al");
}

TEST_F(Contacts, EditAndDeleteWithoutAQuestion) {
  daemon.replies["AddressBookList"] =
      json(R"([{"id":7,"name":"Bob","address":"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB","network":"solana","memo":"m"}])");
  app.reload_address_book();
  ASSERT_EQ(app.address_book.contacts.size(), 1u);
  app.handle_key_event(code(KeyCode::Enter));
  ASSERT_EQ(app.address_book.form, ContactForm::Edit);
  EXPECT_EQ(app.address_book.memo_input.value(), "m");
  app.handle_key_event(code(KeyCode::Enter));
  ASSERT_EQ(daemon.count("AddressBookUpdate"), 1u);
  const auto& update = std::get<zere_zover::DaemonAction::AddressBookUpdate>(daemon.sent[daemon.sent.size() - 2].kind);
  EXPECT_EQ(update.id, 7);
  EXPECT_EQ(app.log_entries[app.log_entries.size() - 1].message, "Contact 'Bob' updated");
  app.handle_key_event(ch(U'd'));
  EXPECT_EQ(daemon.count("AddressBookDelete"), 1u);
}

}  // namespace
