/*
 * Drives the DApps tab of an App wired to a fake daemon: keys go in through the app, WalletConnect
 * events from the daemon are handed straight to the tab, frames are drawn into a 120x20 buffer and
 * read back as text, and the commands the fake daemon recorded are checked. The fixture swaps the
 * tab's clock for a test-steered instant. A proposal can be rejected or approved only after it has
 * been on screen for the reading time, so tests first draw a frame and then move the clock
 * forward. Pure helpers such as expire_pairings, age_display, format_unix_timestamp and
 * short_topic are called directly with explicit Unix times.
 */
#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "json/parse.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/dapps/dapps.hpp"
#include "tui_test_helpers.hpp"

namespace dapps_tab_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

// Each call draws a fresh random id, so two wallets that share a name or address still differ
// where the approval is checked, which is by wallet id.
vorn_wallet::Wallet wallet(std::string name, std::string address, std::optional<std::string> cluster = std::nullopt) {
  vorn_wallet::Wallet w;
  w.id = vorn_codec::uuid_v4();
  w.name = std::move(name);
  w.public_address = std::move(address);
  w.custom_cluster = std::move(cluster);
  return w;
}

// The time the DApps tab reads, steered by the test.
Instant g_dapps_now{};
// A plain function, so its address can be stored in the tab's clock pointer; the tests move time
// by changing g_dapps_now.
Instant dapps_now() { return g_dapps_now; }

struct DApps : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  // The socket path does not exist, so nothing reaches a real daemon; commands go to the fake
  // daemon's port.
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  void SetUp() override {
    // The clock is swapped before any proposal arrives, so every shown-at time the tab records
    // comes from the steered instant.
    app.dapps_tab.clock = &dapps_now;
    g_dapps_now = Instant{} + std::chrono::hours(1);
    // These three commands are registered with confirm; a test that needs a refusal overwrites the
    // entry in replies afterwards, as the refused-disconnect test does.
    daemon.confirm({"WcConnect", "WcRejectProposal", "WcDisconnect"});
    daemon.keep_wallets_of(app);  // an approval asks whether its wallet is still there
    // The approval reply is fixed, so the wallet address and chain it names do not depend on which
    // wallet the test approves with.
    daemon.replies["WcApproveProposal"] =
        json(R"({"approved":true,"chain_id":"solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1","wallet_address":"Addr"})");
    // Without the DApps tab current and the content focused, the presses below would not reach the
    // tab.
    app.current_tab = Tab::DApps;
    app.content_focused = true;
  }
  void press(const KeyEvent& key, int times = 1) { vorn_test::press(app, key, times); }
  // 'p' opens the URI entry, each code point is pressed in turn and Enter submits; submit(U"ab")
  // presses p, a, b, Enter.
  void submit(std::u32string_view uri) {
    press(ch(U'p'));
    for (char32_t c : uri) press(ch(c));
    press(code(KeyCode::Enter));
  }
  // What the daemon's WalletConnect side reports, as the event loop hands it to the tab.
  void event(const vorn_json::Value& data) {
    // with_tab supplies the Uses the tab needs for on_event, and pump then runs the app's
    // follow-up work, so its results are visible when the call returns.
    app.with_tab(&App::dapps_tab, [&data](DappsTab& tab, const DappsTab::Uses& uses) { tab.on_event(data, uses); });
    vorn_test::pump(app);
  }
  // Reads the newest activity-log entry; callers use it only after an action that logged
  // something.
  std::string last_message() const { return app.activity_log.entries.back().message; }
  // One frame of the tab, as the UI loop draws it between keys; the screen's text.
  std::string draw() {
    // Drawn unfocused at 120x20, the same size the tests' row checks assume; each row becomes one
    // line of the returned text.
    vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 120, 20}};
    vorn_term::Frame frame(buffer);
    app.dapps_tab.draw(frame, buffer.area(), app.theme, app.shared.wallets, false);
    std::string all;
    for (std::uint16_t y = 0; y < 20; ++y) all += buffer.row_text(y) + "\n";
    return all;
  }
  // A frame shows the proposal selected (or opened), and it stays on screen the reading time.
  void read_screen() {
    // The draw records which proposal is on screen, and advancing by kReadTime makes that proposal
    // count as read. Without the draw, the clock step would not count toward reading it.
    draw();
    g_dapps_now += ReadingClock<std::uint64_t>::kReadTime;
  }
  void propose(std::uint64_t id, std::string topic, std::string name) {
    // Every proposal built here has the same URL, one required chain, one required method and no
    // expiry_timestamp; only the id, the pairing topic and the name vary.
    event(json(R"({"kind":"SessionProposed","proposal_id":)" + std::to_string(id) +
                                     R"(,"pairing_topic":")" + topic + R"(","peer_name":")" + name +
                                     R"(","peer_url":"https://dapp.example","peer_description":"d","peer_icons":[],)"
                                     R"("required_chains":["solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1"],)"
                                     R"("required_methods":["solana_signMessage"],"optional_methods":[]})"));
  }
};

TEST_F(DApps, SubmittedUriStartsAPairingThroughTheDaemon) {
  // The topic is the text between "wc:" and "@", and the log prefix is its first eight characters,
  // "abcdef01".
  submit(U"wc:abcdef0123456789@2?relay-protocol=irn");
  ASSERT_EQ(app.dapps_tab.pairings.size(), 1u);
  EXPECT_EQ(app.dapps_tab.pairings[0].topic, "abcdef0123456789");
  EXPECT_EQ(app.dapps_tab.pairings[0].status, PairingStatus::Connecting);
  EXPECT_EQ(last_message(), "WC [abcdef01]: pairing initiated");
  const auto* sent = std::get_if<Action::WcConnect>(&daemon.sent.back().kind);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->uri, "wc:abcdef0123456789@2?relay-protocol=irn");
  EXPECT_EQ(app.dapps_tab.status_message, "Pairing...");
  EXPECT_EQ(app.dapps_tab.view, DappsView::List);

  // Trimmed; refused in upper case or too short; a daemon refusal is a warning.
  daemon.replies["WcConnect"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("WalletConnect actor not running"));
  // The surrounding spaces are trimmed, and with no "@" the whole rest, "xyz", becomes the topic.
  submit(U"  wc:xyz  ");
  EXPECT_EQ(app.dapps_tab.pairings.back().topic, "xyz");
  EXPECT_EQ(app.activity_log.entries[app.activity_log.entries.size() - 2].message, "WC [xyz]: pairing initiated");
  EXPECT_EQ(last_message(), "WC: WalletConnect actor not running");
  EXPECT_EQ(app.activity_log.entries.back().level, vorn_config::LogLevel::Warn);
  // The prefix check is case-sensitive, and "ab" is shorter than "wc:". Neither attempt adds a
  // pairing, so the count stays at two.
  for (auto bad : {U"WC:abc", U"ab"}) {
    submit(bad);
    EXPECT_EQ(app.dapps_tab.status_message, "Invalid URI: must start with wc:");
    EXPECT_EQ(last_message(), "WC: invalid pairing URI (must start with wc:)");
  }
  EXPECT_EQ(app.dapps_tab.pairings.size(), 2u);
}

// With no rows, j and k leave the selection at 0. With two rows, j on the last wraps to 0 and k on
// 0 wraps to the last.
TEST_F(DApps, SelectionWrapsAndAnEmptyListMovesNothing) {
  press(ch(U'j'));
  press(ch(U'k'));
  EXPECT_EQ(app.dapps_tab.selected, 0u);
  submit(U"wc:one");
  submit(U"wc:two");
  press(ch(U'j'));
  EXPECT_EQ(app.dapps_tab.selected, 1u);
  press(ch(U'j'));
  EXPECT_EQ(app.dapps_tab.selected, 0u);
  press(ch(U'k'));
  EXPECT_EQ(app.dapps_tab.selected, 1u);
  // 'd' on a pairing only removes it locally; the selection clamps back to the one row left.
  press(ch(U'd'));  // a pairing is removed without a command
  EXPECT_EQ(app.dapps_tab.pairings.size(), 1u);
  EXPECT_EQ(app.dapps_tab.selected, 0u);
  EXPECT_EQ(last_message(), "WC [two]: pairing removed");
  EXPECT_EQ(daemon.count("WcDisconnect"), 0u);
}

TEST_F(DApps, PairingsFailAfter120SecondsAndGoAt301) {
  auto& w = app.dapps_tab;
  // Each pairing is given as topic, peer name, status, error and creation time; all three were
  // created at 1000.
  w.pairings = {{"a", std::nullopt, PairingStatus::Connecting, {}, 1000},
                {"b", std::nullopt, PairingStatus::Waiting, {}, 1000},
                {"c", "DApp", PairingStatus::Proposed, {}, 1000}};
  // Connecting and Waiting pairings fail once more than 120 s have passed: at 1120 none does, at
  // 1121 both do. A Proposed pairing is left alone.
  EXPECT_EQ(w.expire_pairings(1120), 0u);
  EXPECT_EQ(w.expire_pairings(1121), 2u);
  EXPECT_EQ(w.pairings[0].status, PairingStatus::Failed);
  EXPECT_EQ(w.pairings[0].error, "Login code expired - please refresh the DApp page and copy a new connection code");
  EXPECT_EQ(w.pairings[2].status, PairingStatus::Proposed);
  // Failed pairings are removed once more than 300 s have passed since creation: 1300 keeps them
  // and 1301 removes both. With no time given, nothing changes.
  EXPECT_EQ(w.expire_pairings(1300), 0u);
  EXPECT_EQ(w.expire_pairings(1301), 2u);
  ASSERT_EQ(w.pairings.size(), 1u);
  EXPECT_EQ(w.pairings[0].topic, "c");
  EXPECT_EQ(w.expire_pairings(std::nullopt), 0u);
}

TEST(DAppsTexts, AgesAndTimestamps) {
  // Below 60 s the age is shown in seconds, and minutes are rounded down, so 119 s shows as "1m
  // ago". A start after "now" shows "0s ago" rather than wrapping around.
  EXPECT_EQ(PairingInfo::age_display(1000, 1059), "59s ago");
  EXPECT_EQ(PairingInfo::age_display(1000, 1060), "1m ago");
  EXPECT_EQ(PairingInfo::age_display(1000, 1119), "1m ago");
  EXPECT_EQ(PairingInfo::age_display(2000, 1000), "0s ago");
  const std::uint64_t now = 1'000'000;
  struct Case {
    std::uint64_t t;
    std::string text;
  };
  // Zero means unknown, and anything within the hour (59 minutes back, or now itself) reads "just
  // now". Older times read in hours, then days and hours; future times take "in", so 30 h ahead
  // reads "in 1d 6h".
  for (const auto& c : std::vector<Case>{{0, "unknown"},
                                         {now - 59 * 60, "just now"},
                                         {now - 3600, "1h ago"},
                                         {now - 25 * 3600, "1d 1h ago"},
                                         {now + 2 * 3600, "in 2h"},
                                         {now + 30 * 3600, "in 1d 6h"},
                                         {now, "just now"}}) {
    EXPECT_EQ(format_unix_timestamp(c.t, now), c.text) << c.t;
  }
  EXPECT_EQ(short_topic("abcdefghij"), "abcdefgh");
  // "abcdefgé" is nine bytes, and its é fills bytes eight and nine; cutting at eight bytes would
  // split it, so only seven characters are kept.
  EXPECT_EQ(short_topic("abcdefgé"), "abcdefg");
}

TEST_F(DApps, ProposalApprovedWithTheChosenWalletThenSettledAndDisconnected) {
  app.shared.wallets = {wallet("first", "FirstAddress1111111111111111111111111111111"),
                                   wallet("second", "SecondAddress111111111111111111111111111111")};
  submit(U"wc:pairtopic@2?x=1");
  // The subscription is matched to the pairing by uri_topic, not by its relay topic, and moves the
  // pairing to Waiting.
  event(json(R"({"kind":"PairingSubscribed","topic":"other","uri_topic":"pairtopic"})"));
  EXPECT_EQ(app.dapps_tab.pairings[0].status, PairingStatus::Waiting);
  propose(42, "pairtopic", "Test DApp");
  // A proposal whose id is already listed is ignored, so the list and the pairing's peer name are
  // set only once.
  propose(42, "pairtopic", "Test DApp");  // repeated: ignored
  ASSERT_EQ(app.dapps_tab.proposals.size(), 1u);
  EXPECT_EQ(app.dapps_tab.pairings[0].status, PairingStatus::Proposed);
  EXPECT_EQ(app.dapps_tab.pairings[0].peer_name, "Test DApp");

  // Row 0 is the pairing and row 1 the proposal. y opens its details, Enter opens the wallet
  // chooser, and Escape steps back to the details.
  press(ch(U'j'));  // the proposal
  press(ch(U'y'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::ProposalDetail);
  press(code(KeyCode::Enter));
  ASSERT_EQ(app.dapps_tab.view, DappsView::WalletSelection);
  press(code(KeyCode::Escape));
  EXPECT_EQ(app.dapps_tab.view, DappsView::ProposalDetail);
  // y reopens the chooser, and j moves the highlight to the second wallet. read_screen follows, so
  // the Enter is not refused as too early.
  press(ch(U'y'));
  press(ch(U'j'));
  read_screen();
  press(code(KeyCode::Enter));
  const auto* approve = std::get_if<Action::WcApproveProposal>(&daemon.sent.back().kind);
  ASSERT_NE(approve, nullptr);
  EXPECT_EQ(approve->proposal_id, 42u);
  EXPECT_EQ(approve->wallet_id, vorn_codec::to_string(app.shared.wallets[1].id));
  EXPECT_TRUE(app.dapps_tab.proposals.empty());
  EXPECT_EQ(app.dapps_tab.status_message, "Approved: connecting to Test DApp...");

  // The reply is set before the settled event because the tab fills its session list from
  // WcSessionList after it. The single session held afterwards comes from this reply.
  daemon.replies["WcSessionList"] = json(
      R"([{"topic":"sessiontopic0001","peer_name":"Test DApp","peer_url":"https://dapp.example",)"
      R"("wallet_address":"SecondAddress111111111111111111111111111111","expiry":4000000000,"created_at":1700000000}])");
  event(json(R"({"kind":"SessionSettled","topic":"sessiontopic0001","pairing_topic":"pairtopic","peer_name":"Test DApp"})"));
  ASSERT_EQ(app.dapps_tab.sessions.size(), 1u);
  EXPECT_EQ(app.dapps_tab.pairings[0].status, PairingStatus::Connected);

  // With the proposal gone, the rows are the pairing and then the session.
  app.dapps_tab.selected = 1;  // the session
  press(ch(U'd'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::DisconnectConfirm);
  read_screen();  // the question, read before it is answered
  // After the confirmed disconnect, the session is dropped and the selection falls back to the
  // only row left.
  press(ch(U'y'));
  const auto* disconnect = std::get_if<Action::WcDisconnect>(&daemon.sent.back().kind);
  ASSERT_NE(disconnect, nullptr);
  EXPECT_EQ(disconnect->topic, "sessiontopic0001");
  EXPECT_TRUE(app.dapps_tab.sessions.empty());
  EXPECT_EQ(last_message(), "WC: disconnected from Test DApp");
  EXPECT_EQ(app.dapps_tab.selected, 0u);
}

// A daemon whose WalletConnect side has ended refuses the disconnect: the DApp
// still holds the session, so the list keeps it and the failure is told.
TEST_F(DApps, ARefusedDisconnectKeepsTheSessionAndSaysSo) {
  // Each session is given as topic, peer name, URL, wallet address, expiry and creation time; as
  // the only row, it is selected.
  app.dapps_tab.sessions = {{"sessiontopic0001", "Test DApp", "https://dapp.example", "Addr", 4000000000, 1700000000}};
  daemon.replies["WcDisconnect"] =
      std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("WC actor error: channel closed"));
  press(ch(U'd'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::DisconnectConfirm);
  read_screen();  // the question, read before it is answered
  press(ch(U'y'));
  ASSERT_NE(std::get_if<Action::WcDisconnect>(&daemon.sent.back().kind), nullptr);
  ASSERT_EQ(app.dapps_tab.sessions.size(), 1u);
  EXPECT_EQ(app.dapps_tab.sessions[0].topic, "sessiontopic0001");
  EXPECT_EQ(last_message(), "WC: WC actor error: channel closed");
  EXPECT_EQ(app.activity_log.entries.back().level, vorn_config::LogLevel::Warn);
  EXPECT_EQ(app.dapps_tab.status_message, "Disconnect failed: see the Logs tab");
  EXPECT_EQ(app.dapps_tab.view, DappsView::List);
}

TEST_F(DApps, RejectionNoWalletAndRefusedRequests) {
  propose(7, "t7", "Rejected DApp");
  read_screen();
  // The proposal was read before n, so the rejection is sent with its id, logged with its DApp's
  // name, and removed from the list.
  press(ch(U'n'));
  const auto* reject = std::get_if<Action::WcRejectProposal>(&daemon.sent.back().kind);
  ASSERT_NE(reject, nullptr);
  EXPECT_EQ(reject->proposal_id, 7u);
  EXPECT_EQ(last_message(), "WC: rejected proposal from Rejected DApp");
  EXPECT_TRUE(app.dapps_tab.proposals.empty());

  propose(8, "t8", "Lonely");
  // The first Enter opens the details and the second opens the chooser. With no wallets, the third
  // chooses nothing, returns to the list and keeps the proposal.
  press(code(KeyCode::Enter));
  press(code(KeyCode::Enter));
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.dapps_tab.status_message, "No wallet selected");
  EXPECT_EQ(app.dapps_tab.view, DappsView::List);
  EXPECT_EQ(app.dapps_tab.proposals.size(), 1u);

  // A refused request is logged as a warning with a fixed explanation, not with the event's "r"
  // reason, and its topic is cut to eight characters.
  event(json(R"({"kind":"SessionRequest","topic":"abcdef0123","request_id":5,)"
                                   R"("method":"solana_signMessage","chain_id":"x","peer_name":"Test DApp",)"
                                   R"("peer_url":"u","answer":"rejected","reason":"r"})"));
  EXPECT_EQ(last_message(), "WC [abcdef01]: request refused: Test DApp asked solana_signMessage: signing requests are not supported");
  EXPECT_EQ(app.activity_log.entries.back().level, vorn_config::LogLevel::Warn);
  // A Log event keeps its own level, so "error" becomes an Error entry.
  event(json(R"({"kind":"Log","level":"error","message":"WC: relay dropped"})"));
  EXPECT_EQ(last_message(), "WC: relay dropped");
  EXPECT_EQ(app.activity_log.entries.back().level, vorn_config::LogLevel::Error);
}

// The wallet chooser approves the proposal it was opened for with the wallet
// it highlights, whatever the lists did meanwhile; a proposal that went is
// said to be gone, and nothing is approved.
TEST_F(DApps, TheChooserApprovesTheProposalItWasOpenedForOrSaysItIsGone) {
  const auto main = wallet("Main", "MainAddress11111111111111111111111111111111");
  const auto spare = wallet("Spare", "SpareAddress1111111111111111111111111111111");
  app.shared.wallets = {main, spare};
  app.dapps_tab.pairings = {{"oldtopic", std::nullopt, PairingStatus::Failed, "Login code expired", 1000},
                            {"httopic", std::nullopt, PairingStatus::Proposed, {}, 1100}};
  propose(1, "httopic", "H-T4 Test DApp");
  propose(2, "eviltopic", "Evil DApp");
  // Rows run pairings first and then proposals, so the two pairings put proposal 1 at row 2.
  app.dapps_tab.selected = 2;  // the first proposal, below the two pairings
  press(ch(U'y'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::ProposalDetail);
  press(ch(U'y'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::WalletSelection);
  press(ch(U'j'));  // Spare
  // Meanwhile the failed pairing is pruned (every later row moves up) and the
  // wallet list is loaded again in another order.
  EXPECT_GT(app.dapps_tab.expire_pairings(1000 + 301), 0u);
  ASSERT_EQ(app.dapps_tab.pairings.size(), 1u);
  app.shared.wallets = {wallet("New", "NewAddress111111111111111111111111111111111"), spare, main};
  read_screen();
  press(code(KeyCode::Enter));
  const auto* approve = std::get_if<Action::WcApproveProposal>(&daemon.sent.back().kind);
  ASSERT_NE(approve, nullptr);
  EXPECT_EQ(approve->proposal_id, 1u);
  EXPECT_EQ(approve->wallet_id, vorn_codec::to_string(spare.id));
  EXPECT_EQ(app.dapps_tab.proposals.size(), 1u);
  EXPECT_EQ(app.dapps_tab.proposals[0].id, 2u);

  // The proposal goes (its pairing failed) while the chooser is open.
  const auto sent = daemon.sent.size();
  // The remaining rows are the httopic pairing and proposal 2.
  app.dapps_tab.selected = 1;
  press(ch(U'y'));
  press(ch(U'y'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::WalletSelection);
  // A failed pairing takes its proposal with it, so the open chooser's proposal is gone. Enter
  // then sends nothing and the status says the proposal is gone.
  event(json(R"({"kind":"PairingFailed","topic":"eviltopic","error":"gone"})"));
  EXPECT_TRUE(app.dapps_tab.proposals.empty());
  press(code(KeyCode::Enter));
  EXPECT_EQ(daemon.sent.size(), sent) << "nothing is approved";
  EXPECT_EQ(app.dapps_tab.status_message, "Nothing approved: that proposal is gone");
}

// A proposal past its expiry leaves the list and fails its pairing; a settled
// session connects only its own pairing; a rejected proposal's pairing goes
// with the failed ones; refused signing requests are listed.
TEST_F(DApps, ExpiredProposalsGoAndOnlyTheSettledPairingConnects) {
  app.shared.wallets = {wallet("Main", "MainAddress11111111111111111111111111111111")};
  app.dapps_tab.pairings = {{"expiring", std::nullopt, PairingStatus::Proposed, {}, 1000},
                            {"twin1", std::nullopt, PairingStatus::Proposed, {}, 1000},
                            {"twin2", std::nullopt, PairingStatus::Proposed, {}, 1000}};
  // The expiry_timestamp of 1200 is kept as the proposal's expiry.
  event(json(R"({"kind":"SessionProposed","proposal_id":9,"pairing_topic":"expiring","peer_name":"Late DApp",)"
             R"("peer_url":"u","peer_description":"d","peer_icons":[],"required_chains":[],"required_methods":[],)"
             R"("optional_methods":[],"expiry_timestamp":1200})"));
  ASSERT_EQ(app.dapps_tab.proposals.size(), 1u);
  EXPECT_EQ(app.dapps_tab.proposals[0].expiry, 1200u);
  EXPECT_EQ(app.dapps_tab.expire_pairings(1199), 0u);
  EXPECT_EQ(app.dapps_tab.proposals.size(), 1u);
  // Reaching the expiry is enough: 1200 removes the proposal, while 1199 did not. Its pairing
  // fails with a "Proposal expired" error but is still listed, since 1200 is not more than 300 s
  // after 1000.
  EXPECT_GT(app.dapps_tab.expire_pairings(1200), 0u);
  EXPECT_TRUE(app.dapps_tab.proposals.empty());
  EXPECT_EQ(app.dapps_tab.pairings[0].status, PairingStatus::Failed);
  EXPECT_NE(app.dapps_tab.pairings[0].error.find("Proposal expired"), std::string::npos);
  EXPECT_EQ(app.dapps_tab.status_message, "Proposal from Late DApp expired");

  // Two pairings of DApps of one name: the settled session connects its own.
  app.dapps_tab.pairings[1].peer_name = "Twin";
  app.dapps_tab.pairings[2].peer_name = "Twin";
  daemon.replies["WcSessionList"] = json("[]");
  // Both pairings bear the name Twin, but the event's pairing_topic picks twin2, so only twin2
  // connects. The empty session reply leaves no sessions to list.
  event(json(R"({"kind":"SessionSettled","topic":"session2","pairing_topic":"twin2","peer_name":"Twin"})"));
  EXPECT_EQ(app.dapps_tab.pairings[1].status, PairingStatus::Proposed);
  EXPECT_EQ(app.dapps_tab.pairings[2].status, PairingStatus::Connected);
  EXPECT_EQ(app.dapps_tab.status_message, "Connected to Twin");

  // A rejected proposal's pairing fails, and is pruned with the failed ones.
  propose(10, "twin1", "Twin");
  // The rows are the three pairings and then proposal 10, the fourth.
  app.dapps_tab.selected = 3;
  read_screen();
  press(ch(U'n'));
  ASSERT_NE(std::get_if<Action::WcRejectProposal>(&daemon.sent.back().kind), nullptr);
  EXPECT_EQ(app.dapps_tab.pairings[1].status, PairingStatus::Failed);
  // Both Failed pairings created at 1000 are past 300 s at 1301, while twin2 is Connected and
  // stays.
  app.dapps_tab.expire_pairings(1000 + 301);
  EXPECT_EQ(app.dapps_tab.pairings.size(), 1u);
  EXPECT_EQ(app.dapps_tab.pairings[0].topic, "twin2");

  event(json(R"({"kind":"SessionRequest","topic":"session2","request_id":5,"method":"solana_signTransaction",)"
             R"("chain_id":"x","peer_name":"Twin","peer_url":"u","answer":"rejected",)"
             R"("reason":"DApps cannot ask this wallet for signatures"})"));
  // A refused request is kept in refused and drawn with the reason its event carried.
  ASSERT_EQ(app.dapps_tab.refused.size(), 1u);
  vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 120, 20}};
  vorn_term::Frame frame(buffer);
  app.dapps_tab.draw(frame, buffer.area(), app.theme, app.shared.wallets, false);
  std::string all;
  for (std::uint16_t y = 0; y < 20; ++y) all += buffer.row_text(y) + "\n";
  EXPECT_NE(all.find("[REFUSED] Twin asked solana_signTransaction - DApps cannot ask this wallet for signatures"),
            std::string::npos)
      << all;
}

// A proposal is found by its id: one that arrives joins below, and the one
// on screen stays where it is, selected and read. One that leaves from under
// the selection hands it to the next, which is rejected or approved only once
// it has been on screen a second: n and Enter before that decide nothing, and
// the wallet chooser stays open for it.
TEST_F(DApps, AProposalThatMovesUnderTheSelectionIsDecidedOnlyOnceRead) {
  using std::chrono::milliseconds;
  app.shared.wallets = {wallet("Main", "MainAddress11111111111111111111111111111111")};
  propose(1, "topic1", "Read DApp");
  propose(2, "topic2", "Unread DApp");
  ASSERT_EQ(app.dapps_tab.selected, 0u);
  read_screen();
  // Two seconds pass after the read, so proposal 1 is well past the reading time when proposal 3
  // arrives below it.
  g_dapps_now += std::chrono::seconds(2);
  propose(3, "topic3", "Late DApp");
  ASSERT_EQ(app.dapps_tab.proposals.back().id, 3u) << "an arrival joins below";
  EXPECT_NE(draw().find("> topic1 [PROPOSAL] Read DApp"), std::string::npos) << draw();
  ASSERT_EQ(app.dapps_tab.shown_proposal(), 1u);

  // Decided in another interface: its pairing fails, and the next moves up under the selection.
  event(json(R"({"kind":"PairingFailed","topic":"topic1","error":"Proposal rejected"})"));
  // Proposal 2 has slid under the selection and has not been drawn yet, so 100 ms later n rejects
  // nothing.
  ASSERT_EQ(app.dapps_tab.proposals.front().id, 2u);
  g_dapps_now += milliseconds(100);
  press(ch(U'n'));
  EXPECT_EQ(daemon.count("WcRejectProposal"), 0u);
  EXPECT_EQ(app.dapps_tab.status_message, "Nothing rejected: proposal shown under a second, read it first");
  // This draw marks proposal 2 as shown and starts its second. The y presses open the chooser
  // without moving the clock.
  draw();
  ASSERT_EQ(app.dapps_tab.shown_proposal(), 2u);
  press(ch(U'y'));
  press(ch(U'y'));
  ASSERT_EQ(app.dapps_tab.view, DappsView::WalletSelection);
  draw();
  // After 300 ms, Enter approves nothing and the chooser stays open. At 1000 ms (300 + 700),
  // exactly a second after the draw, Enter approves proposal 2.
  g_dapps_now += milliseconds(300);
  press(code(KeyCode::Enter));
  EXPECT_EQ(daemon.count("WcApproveProposal"), 0u);
  EXPECT_EQ(app.dapps_tab.status_message, "Nothing approved: proposal shown under a second, read it first");
  ASSERT_EQ(app.dapps_tab.view, DappsView::WalletSelection) << "the chooser stays for it";
  g_dapps_now += milliseconds(700);
  press(code(KeyCode::Enter));
  ASSERT_EQ(daemon.count("WcApproveProposal"), 1u);
  EXPECT_EQ(std::get<Action::WcApproveProposal>(daemon.sent.back().kind).proposal_id, 2u);
}

TEST_F(DApps, ViewListsEveryKindWithItsTag) {
  // A 60-character error is cut to 24 characters plus "...", and the row carries the "> "
  // selection mark as row 0 of the list.
  app.dapps_tab.pairings = {{"pairtopic123", std::nullopt, PairingStatus::Failed, std::string(60, 'e'), 0}};
  propose(1, "proptopic", "Prop DApp");
  app.dapps_tab.sessions = {{"sesstopic", "Sess DApp", "https://s", "ABCDEFGHIJKLM", 0, 0}};
  app.dapps_tab.status_message = "Pairing...";
  vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 120, 20}};
  vorn_term::Frame frame(buffer);
  app.dapps_tab.draw(frame, buffer.area(), app.theme, app.shared.wallets, false);
  EXPECT_NE(buffer.row_text(0).find(" DApps (WalletConnect) "), std::string::npos);
  EXPECT_NE(buffer.row_text(1).find("> pairtopi [FAILED] Pairing... - " + std::string(24, 'e') + "..."), std::string::npos)
      << buffer.row_text(1);
  EXPECT_NE(buffer.row_text(2).find("  proptopi [PROPOSAL] Prop DApp - https://dapp.example"), std::string::npos)
      << buffer.row_text(2);
  // The 13-character address shows as its first five characters, "...", and its last four.
  EXPECT_NE(buffer.row_text(3).find("  sesstopi [ACTIVE] Sess DApp - ABCDE...JKLM"), std::string::npos)
      << buffer.row_text(3);
  EXPECT_NE(buffer.row_text(5).find("[p] Pair  [Enter] Details"), std::string::npos);
  // The status message is drawn on the buffer's bottom row.
  EXPECT_NE(buffer.row_text(19).find("Pairing..."), std::string::npos) << buffer.row_text(19);
}

}  // namespace

}  // namespace dapps_tab_test
