// Each tab alone, driven through what it is handed (TabUses over a recording
// shell and a fake daemon): the keys it takes, what it asks of the daemon and
// the interface, what it makes of the replies, and what it draws. No App.
#include <gtest/gtest.h>

#include "core/slk.hpp"
#include "fake_shell.hpp"
#include "json/write.hpp"
#include "proto/daemon_records.hpp"
#include "tui/contacts/contacts_tab.hpp"
#include "tui/dapps/dapps_tab.hpp"
#include "tui/dashboard/dashboard_tab.hpp"
#include "tui/keys/keys_tab.hpp"
#include "tui/logs/logs_tab.hpp"
#include "tui/requests/requests_tab.hpp"
#include "tui/settings/settings_tab.hpp"
#include "tui/wallets/wallets_tab.hpp"
#include "tui_test_helpers.hpp"

namespace tabs_alone_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;
using vorn_test::TabDriver;
using Action = zere_zover::DaemonAction;

namespace {

// Reused as contact, wallet and list address; the contacts test at the smallest size relies on its
// last four characters, AWWM, surviving the shortening.
constexpr std::string_view kBobAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// The daemon's actions of type `A`, oldest first.
template <class A>
std::vector<A> sent_of(const vorn_test::FakeDaemon& daemon) {
  std::vector<A> out;
  // std::get_if picks only the variant alternative A out of each sent action's kind; every other
  // action type is passed over, so an empty result means no action of type A was sent.
  for (const auto& a : daemon.sent) {
    if (const auto* x = std::get_if<A>(&a.kind)) out.push_back(*x);
  }
  return out;
}

// A plain substring search; an empty text always counts as shown.
bool shows(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

// The balance switch must be only an edit of the live configuration through the shell: each h adds
// one entry to shell.applied, an unhandled key adds none, the second h turns hide_balance back
// off, and the daemon receives nothing.
TEST(DashboardAlone, TheBalanceKeyGoesThroughTheShellsConfigurationAndHidesTheTotal) {
  TabDriver<DashboardTab> d;
  vorn_wallet::Wallet main;
  main.id = vorn_codec::uuid_v4();
  main.name = "Main";
  main.balance = 2'500'000'000;
  d.shell.data.wallets = {main};
  ASSERT_FALSE(shows(d.draw(), "Balance hidden"));
  d.press(ch(U'h'));
  ASSERT_EQ(d.shell.applied.size(), 1u) << "the switch is an edit of the live configuration";
  EXPECT_TRUE(d.shell.applied[0].settings.hide_balance);
  EXPECT_TRUE(d.shell.logged("Balance display: hidden"));
  EXPECT_TRUE(shows(d.draw(), "Balance hidden"));
  d.press(ch(U'x'));  // not its key: nothing changes
  EXPECT_EQ(d.shell.applied.size(), 1u);
  d.press(ch(U'h'));
  ASSERT_EQ(d.shell.applied.size(), 2u);
  EXPECT_FALSE(d.shell.live_config.settings.hide_balance);
  EXPECT_TRUE(d.daemon.sent.empty());
}

// The four Backspaces clear the four characters of Main from the field, and the name is typed with
// a blank on each side, so a sent new_name of Savings shows the trim; the dialog stays in Rename
// until pump delivers the daemon's confirmation.
TEST(WalletsAlone, ARenameSendsTheTrimmedNameAndOnceConfirmedSaysSoUnderTheList) {
  TabDriver<WalletsTab> d;
  vorn_wallet::Wallet main;
  main.id = vorn_test::uuid("11111111-1111-4111-8111-111111111111");
  main.name = "Main";
  main.public_address = std::string(kBobAddress);
  d.shell.data.wallets = {main};
  d.daemon.confirm({"WalletRename"});
  d.press(ch(U'm'));
  ASSERT_EQ(d.tab.state.view, WalletView::Rename);
  for (int i = 0; i < 4; ++i) d.press(code(KeyCode::Backspace));
  d.type(" Savings ");
  d.key(code(KeyCode::Enter));
  const auto renames = sent_of<Action::WalletRename>(d.daemon);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].wallet_id, "11111111-1111-4111-8111-111111111111");
  EXPECT_EQ(renames[0].new_name, "Savings");
  EXPECT_EQ(d.tab.state.view, WalletView::Rename) << "the dialog waits for the daemon";
  d.pump();
  EXPECT_EQ(d.tab.state.view, WalletView::List);
  EXPECT_EQ(d.tab.status().text, "Wallet renamed to: Savings");
  EXPECT_TRUE(d.shell.logged("Wallet renamed to: Savings"));
  EXPECT_TRUE(shows(d.draw(), "Savings"));
}

// Tab moves from name to address to memo; the network is never typed yet must be sent as solana.
// The book is reloaded only after the add's reply is handled, and the stored contact then comes
// from the list reply, with id 7.
TEST(ContactsAlone, AddingSendsTheTypedFieldsThenReloadsTheBookFromTheDaemon) {
  TabDriver<ContactsTab> d;
  d.daemon.replies["AddressBookAdd"] = json(R"({"id":7})");
  d.daemon.replies["AddressBookList"] = json(std::string(R"([{"id":7,"name":"Bob","address":")") +
                                             std::string(kBobAddress) + R"(","network":"solana","memo":"rent"}])");
  d.press(ch(U'n'));
  ASSERT_EQ(d.tab.form, ContactForm::Add);
  d.type("Bob");
  d.press(code(KeyCode::Tab));
  d.type(kBobAddress);
  d.press(code(KeyCode::Tab));
  d.type("rent");
  d.key(code(KeyCode::Enter));
  const auto adds = sent_of<Action::AddressBookAdd>(d.daemon);
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].name, "Bob");
  EXPECT_EQ(adds[0].address, kBobAddress);
  EXPECT_EQ(adds[0].network, "solana");
  EXPECT_EQ(adds[0].memo, "rent");
  EXPECT_EQ(d.daemon.count("AddressBookList"), 0u) << "the reload waits for the daemon's answer";
  d.pump();
  EXPECT_EQ(d.tab.form, ContactForm::Closed);
  EXPECT_EQ(d.daemon.count("AddressBookList"), 1u);
  ASSERT_EQ(d.shell.data.contacts.size(), 1u);
  EXPECT_EQ(d.shell.data.contacts[0].id, 7);
  EXPECT_TRUE(d.shell.logged("Contact 'Bob' added"));
  EXPECT_TRUE(shows(d.draw(), "Bob"));
}

// Builds a key whose validity window spans the current time, with only balance permission;
// slk_response turns it into the record the fake daemon's SlkList reply carries.
vorn_core::Slk key_named(std::string name, std::string_view id) {
  vorn_core::Slk k;
  k.id = vorn_test::uuid(id);
  k.name = std::move(name);
  k.token = "slk_SECRETTOKEN0123456789abcdefghijklmnop";
  k.valid_from = vorn_codec::parse_rfc3339("2020-01-01T00:00:00Z").value();
  k.valid_until = vorn_codec::parse_rfc3339("2099-12-31T23:59:00Z").value();
  k.created_at = k.valid_from;
  k.permissions.can_balance = true;
  return k;
}

// The time the Keys tab's question reads, steered by the test.
Instant g_keys_alone_now = Instant{} + std::chrono::hours(1);
// The Keys tab reads this through its clock pointer, so the test decides how long the question has
// been on screen.
Instant keys_alone_now() { return g_keys_alone_now; }

// reload only asks; the list arrives on pump. The clock is set before r so the revoke question's
// opening time is the steered now; advancing by kReadTime before y makes the question old enough
// to be answered. SlkList is read twice: once at the start and once after the revocation is
// confirmed.
TEST(KeysAlone, TheListComesFromTheDaemonAndRevokingAKeySendsItsIdAndReloads) {
  TabDriver<KeysTab> d;
  constexpr std::string_view kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  vorn_json::Value list = vorn_json::Value::array({});
  list.push(zere_zover::to_value(zere_zover::slk_response(key_named("ci-bot", kId), vorn_codec::utc_now())));
  d.daemon.replies["SlkList"] = list;
  d.daemon.replies["SlkUsageHistory"] = json("[]");  // the details read the key's uses
  d.daemon.confirm({"SlkRevoke"});
  KeysTab::reload(d.uses());
  EXPECT_TRUE(d.shell.data.slks.empty()) << "the list arrives on a later pass";
  d.pump();
  ASSERT_EQ(d.shell.data.slks.size(), 1u);
  EXPECT_TRUE(shows(d.draw(), "ci-bot"));
  EXPECT_GE(d.shell.sidebar_rebuilds, 1) << "the sidebar lists the keys";
  d.press(code(KeyCode::Enter));
  ASSERT_EQ(d.tab.view, SlkView::Details);
  d.tab.clock = &keys_alone_now;
  d.key(ch(U'r'));
  ASSERT_EQ(d.tab.view, SlkView::ConfirmRevoke) << "a revoke is asked first";
  EXPECT_TRUE(shows(d.draw(), "Revoke SLK: ci-bot"));
  EXPECT_TRUE(sent_of<Action::SlkRevoke>(d.daemon).empty());
  g_keys_alone_now += ReadingClock<int>::kReadTime;  // the question, read before it is answered
  d.key(ch(U'y'));
  const auto revokes = sent_of<Action::SlkRevoke>(d.daemon);
  ASSERT_EQ(revokes.size(), 1u);
  EXPECT_EQ(revokes[0].slk_id, kId);
  d.pump();
  EXPECT_TRUE(d.shell.logged("SLK revoked"));
  EXPECT_EQ(d.daemon.count("SlkList"), 2u) << "the list is read again after the revocation";
}

// Each submission opens the pair prompt with p, types the URI and presses Enter.
TEST(DAppsAlone, ASubmittedUriAsksTheDaemonToPairAndARefusalIsAWarning) {
  TabDriver<DappsTab> d;
  d.daemon.confirm({"WcConnect"});
  const auto submit = [&d](std::string_view uri) {
    d.press(ch(U'p'));
    d.type(uri);
    d.press(code(KeyCode::Enter));
  };
  submit("wc:abcdef0123456789@2?relay-protocol=irn");
  const auto connects = sent_of<Action::WcConnect>(d.daemon);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].uri, "wc:abcdef0123456789@2?relay-protocol=irn");
  ASSERT_EQ(d.tab.pairings.size(), 1u);
  // The topic is the URI's text between wc: and @; its first eight characters, abcdef01, are what
  // the log and the screen show.
  EXPECT_EQ(d.tab.pairings[0].topic, "abcdef0123456789");
  EXPECT_TRUE(d.shell.logged("WC [abcdef01]: pairing initiated"));
  EXPECT_TRUE(shows(d.draw(), "abcdef01"));

  // Replacing the reply with a daemon error makes the next WcConnect fail; the failure must reach
  // the activity log as a Warn entry prefixed WC:.
  d.daemon.replies["WcConnect"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("relay down"));
  submit("wc:feedface@2");
  ASSERT_FALSE(d.shell.activity.empty());
  EXPECT_EQ(d.shell.activity.back().message, "WC: relay down");
  EXPECT_EQ(d.shell.activity.back().level, vorn_config::LogLevel::Warn);
}

// A ListRequests record whose id and status vary and whose other fields stay fixed.
std::string request_record(std::string_view id, std::string_view status) {
  return std::string(R"({"id":")") + std::string(id) +
         R"(","action":"wallet_send","description":"Send 1 SOL from 'Main' to Abc","status":")" + std::string(status) +
         R"(","received_at":"2026-01-01T10:00:00+00:00","decided_at":null,"tx_signature":null,"outcome":null,"details":null})";
}

// The draw before y matters: the tab acts only on the request it has drawn, once read. Approval
// drops the pending count at once, before the daemon answers; the second ListRequests reply, now
// Approved, clears the queued mark.
TEST(RequestsAlone, ApprovingSendsTheShownRequestTheRowSaysQueuedUntilTheDaemonAnswers) {
  TabDriver<RequestsTab> d;
  d.daemon.replies["ListRequests"] = json("[" + request_record("r1", "Pending") + "]");
  d.daemon.confirm({"ApproveRequest"});
  d.tab.refresh(d.uses());
  d.pump();
  ASSERT_EQ(d.tab.requests.size(), 1u);
  EXPECT_EQ(d.shell.data.pending_requests, 1u);
  // Static, so the lambda below can read it without a capture.
  static Instant now{};
  d.tab.clock = [] { return now; };
  d.draw();  // the keys act on the request on screen, once it has been read
  now += ReadingClock<std::string>::kReadTime;
  d.key(ch(U'y'));
  const auto approvals = sent_of<Action::ApproveRequest>(d.daemon);
  ASSERT_EQ(approvals.size(), 1u);
  EXPECT_EQ(approvals[0].request_id, "r1");
  EXPECT_TRUE(shows(d.draw(), "approve queued")) << d.draw();
  EXPECT_EQ(d.shell.data.pending_requests, 0u) << "a request being decided is no longer counted as pending";

  d.daemon.replies["ListRequests"] = json("[" + request_record("r1", "Approved") + "]");
  d.pump();
  EXPECT_TRUE(d.shell.logged("Request APPROVED"));
  EXPECT_EQ(d.daemon.count("ListRequests"), 2u);
  ASSERT_EQ(d.tab.requests.size(), 1u);
  EXPECT_EQ(d.tab.requests[0].status, vorn_db::RequestStatus::Approved);
  const std::string screen = d.draw();
  EXPECT_FALSE(shows(screen, "queued")) << screen;
}

// Two log entries; following keeps the newest, index 1, selected. g jumps to the first and stops
// following. c copies the selected entry in the current form; r switches the form, so the second c
// copies pretty JSON. The daemon receives nothing.
TEST(LogsAlone, TheChosenEntryIsShownAndCopiedInTheChosenFormThroughTheShell) {
  TabDriver<LogsTab> d;
  d.shell.clipboard = "";
  d.shell.log_info("first entry");
  d.shell.log_warn("second entry");
  d.tab.on_entry(true, false, 1);
  d.tab.on_entry(true, false, 2);
  EXPECT_EQ(d.tab.selected, 1u) << "following: the newest";
  d.press(ch(U'g'));
  EXPECT_EQ(d.tab.selected, 0u);
  EXPECT_FALSE(d.tab.follow);
  d.press(ch(U'c'));
  EXPECT_EQ(d.shell.clipboard, d.shell.activity[0].to_human_readable());
  d.press(ch(U'r'));
  d.press(ch(U'c'));
  EXPECT_EQ(d.shell.clipboard, d.shell.activity[0].to_json_pretty());
  EXPECT_TRUE(shows(d.draw(), "first entry"));
  EXPECT_TRUE(d.daemon.sent.empty());
}

// Row 0 toggles hide_balance: the shell applies it live and the daemon gets the whole settings as
// JSON, which must parse back with the flag set. In the second half the daemon refuses, yet the
// toggle back to false stays live and the status carries the daemon's error text.
TEST(SettingsAlone, AnEditIsAppliedThroughTheShellAndSentToTheDaemon) {
  TabDriver<SettingsTab> d;
  d.daemon.confirm({"UpdateSettings", "UpdateRpcOverrides"});
  d.tab.selected = 0;  // the balance shown or hidden
  d.key(code(KeyCode::Enter));
  ASSERT_FALSE(d.shell.applied.empty());
  EXPECT_TRUE(d.shell.applied.back().settings.hide_balance);
  EXPECT_TRUE(d.shell.live_config.settings.hide_balance);
  const auto updates = sent_of<Action::UpdateSettings>(d.daemon);
  ASSERT_EQ(updates.size(), 1u);
  auto sent = vorn_config::settings_from_json(updates[0].settings_json);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->hide_balance);
  d.pump();
  EXPECT_EQ(d.tab.status.text, "Settings saved");

  d.daemon.replies["UpdateSettings"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("read-only"));
  d.press(code(KeyCode::Enter));
  EXPECT_FALSE(d.shell.live_config.settings.hide_balance) << "the edit is live whether or not it is stored";
  EXPECT_EQ(d.tab.status.text, "Save failed: Daemon error: read-only");
}

// The left bordered column's rows run together without their blanks: text
// wrapped over several rows reads whole.
std::string left_column_run(const std::string& screen) {
  // The bar is a three-byte UTF-8 character, so offsets past it use kBar.size(), not 1.
  static constexpr std::string_view kBar = "│";
  std::string run;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    // The last line may have no newline; it then runs to the end of the screen.
    if (end == std::string::npos) end = screen.size();
    const std::string_view line(screen.data() + start, end - start);
    // Lines without a bar add nothing; with no closing bar, find returns npos and substr takes the
    // rest of the line.
    if (const auto open = line.find(kBar); open != std::string_view::npos) {
      const auto inside = line.substr(open + kBar.size());
      for (char c : inside.substr(0, inside.find(kBar))) {
        if (c != ' ') run += c;
      }
    }
    // Skips the newline; past the end, the loop condition stops.
    start = end + 1;
  }
  return run;
}

// Each of `texts` is on the screen whole.
void expect_whole(const std::string& screen, std::initializer_list<std::string_view> texts) {
  // Each missing text is reported separately, with the whole screen.
  for (std::string_view text : texts) EXPECT_TRUE(shows(screen, text)) << text << " is cut:\n" << screen;
}

// At 80x24 the content area beside the sidebar and above the status bar.
constexpr std::uint16_t kSmallestWidth = 55;
// Every drawing below uses this size, so a key hint or row that does not fit fails there.
constexpr std::uint16_t kSmallestHeight = 21;

// Walking j through the twelve rows and checking selected each time proves that every row can be
// reached and that none is skipped. Three k presses from row 11 land on row 8, Devnet RPC. Edited
// there, the long URL plus /more, the cursor bar and the edit keys must read whole once the
// column's rows are joined.
TEST(SettingsAlone, AtTheSmallestSizeEveryRowIsReachedDrawnAndItsKeysWhole) {
  TabDriver<SettingsTab> d;
  d.shell.live_config.wallet.solana.overrides.devnet_rpc_url = "http://127.0.0.1:8899/a/long/devnet/path";
  struct Row {
    std::string_view label;  // drawn after the selection mark
    std::string_view keys;   // the row's own key hint, none for a toggle
  };
  const Row rows[] = {{"Hide Balances", ""}, {"Animation", ""},  {"Theme", "<>"},      {"Level", "<>"},
                      {"In-Memory", "<>"},   {"Enabled", ""},    {"Path", "(Enter/Bksp)"}, {"Max Size", "<>"},
                      {"Devnet RPC", "(Enter/Bksp)"}, {"Testnet RPC", "(Enter/Bksp)"},
                      {"Mainnet RPC", "(Enter/Bksp)"}, {"[Save Settings]", ""}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i > 0) d.key(ch(U'j'));
    ASSERT_EQ(d.tab.selected, i);
    const std::string screen = d.draw(kSmallestWidth, kSmallestHeight);
    EXPECT_TRUE(shows(screen, ">" + std::string(rows[i].label))) << "row " << i << " not drawn:\n" << screen;
    if (!rows[i].keys.empty()) {
      EXPECT_TRUE(shows(screen, rows[i].keys)) << "row " << i << ":\n" << screen;
    }
  }

  // Edited, a long address wraps: its end, the cursor and the keys are on screen.
  for (int up = 0; up < 3; ++up) d.key(ch(U'k'));
  ASSERT_EQ(d.tab.selected, 8u);
  d.key(code(KeyCode::Enter));
  d.type("/more");
  const std::string editing = d.draw(kSmallestWidth, kSmallestHeight);
  EXPECT_TRUE(shows(left_column_run(editing), "http://127.0.0.1:8899/a/long/devnet/path/more|(Enter/Esc)")) << editing;
}

TEST(ContactsAlone, AtTheSmallestSizeTheSelectedContactTheAddressEndAndEveryKeyAreDrawn) {
  TabDriver<ContactsTab> d;
  // Thirty contacts named Contact 10 to Contact 39, with ids 1 to 30, more than the list can show
  // at once.
  for (int i = 0; i < 30; ++i) {
    d.shell.data.contacts.push_back({.id = i + 1,
                                     .name = "Contact " + std::to_string(10 + i),
                                     .address = std::string(kBobAddress),
                                     .network = "solana",
                                     .memo = std::nullopt,
                                     .created_at = 0});
  }
  // Twenty-nine j presses move from index 0 to 29, the last contact, so the list must scroll to
  // draw Contact 39.
  for (int i = 0; i < 29; ++i) d.key(ch(U'j'));
  ASSERT_EQ(d.tab.selected, 29u);
  const std::string list = d.draw(kSmallestWidth, kSmallestHeight);
  EXPECT_TRUE(shows(list, "Contact 39")) << "the selected contact is not drawn:\n" << list;
  // Shortened in its middle, the address still ends as it does.
  EXPECT_TRUE(shows(list, "AWWM solana")) << list;
  EXPECT_TRUE(shows(list, "[c] Copy addr")) << list;

  d.key(ch(U'n'));
  ASSERT_EQ(d.tab.form, ContactForm::Add);
  const std::string form = d.draw(kSmallestWidth, kSmallestHeight);
  expect_whole(form, {"[Tab/Up/Down] Switch field", "[Enter] Save", "[Esc] Cancel"});
}

// n opens the wizard at Name; typing bot and pressing Enter reaches Scope, whose Next hint counts
// 0 wallets before anything is toggled.
TEST(KeysAlone, AtTheSmallestSizeTheNewKeyWizardShowsEveryKeyWhole) {
  TabDriver<KeysTab> d;
  d.press(ch(U'n'));
  ASSERT_EQ(d.tab.wizard.create_step, SlkCreateStep::Name);
  const std::string name = d.draw(kSmallestWidth, kSmallestHeight);
  expect_whole(name, {"[Tab] Cycle preset", "[Enter] Next", "[Esc] Cancel"});
  d.type("bot");
  d.press(code(KeyCode::Enter));
  ASSERT_EQ(d.tab.wizard.create_step, SlkCreateStep::Scope);
  const std::string scope = d.draw(kSmallestWidth, kSmallestHeight);
  expect_whole(scope, {"Select wallets and address book access:", "[Space] Toggle",
                               "[Enter] Next (0 wallets)", "[Esc] Back"});
  // All wallets, then on to the summary: its warning is read to its end.
  d.press(ch(U' '));
  // At most four Enters reach Review, so the test does not depend on how many steps lie between
  // Scope and Review; the assertion below catches a wizard that never gets there.
  for (int step = 0; step < 4 && d.tab.wizard.create_step != SlkCreateStep::Review; ++step) {
    d.press(code(KeyCode::Enter));
  }
  ASSERT_EQ(d.tab.wizard.create_step, SlkCreateStep::Review);
  const std::string review = d.draw(kSmallestWidth, kSmallestHeight);
  EXPECT_TRUE(shows(review, "in the future).")) << review;
  EXPECT_TRUE(shows(review, "[Enter] Create SLK | [Esc] Back")) << review;
}

// The pair popup, then a proposal pushed straight into the tab and opened with Enter, then the
// list with that proposal row: each must show all of its key hints whole.
TEST(DAppsAlone, AtTheSmallestSizeTheListAndItsPopupsShowEveryKeyWhole) {
  TabDriver<DappsTab> d;
  d.press(ch(U'p'));
  ASSERT_EQ(d.tab.view, DappsView::Pair);
  const std::string pair = d.draw(kSmallestWidth, kSmallestHeight);
  expect_whole(pair, {"[Enter] Connect", "[Esc] Cancel", "[Ctrl+v] Paste"});
  d.press(code(KeyCode::Escape));

  d.tab.proposals.push_back({.id = 1,
                             .topic = "abcdef0123456789",
                             .name = "Jupiter",
                             .description = "",
                             .url = "https://jup.ag",
                             .required_methods = {"solana_signTransaction"},
                             .required_chains = {"solana:devnet"},
                             .optional_methods = {},
                             .expiry = 0});
  d.tab.selected = 0;
  d.press(code(KeyCode::Enter));
  ASSERT_EQ(d.tab.view, DappsView::ProposalDetail);
  const std::string proposal = d.draw(kSmallestWidth, kSmallestHeight);
  expect_whole(proposal, {"[y] Approve", "[n] Reject", "[Esc] Back"});

  // The list under the popup: its keys break between keys too.
  d.press(code(KeyCode::Escape));
  ASSERT_EQ(d.tab.view, DappsView::List);
  const std::string list = d.draw(kSmallestWidth, kSmallestHeight);
  expect_whole(list, {"[PROPOSAL] Jupiter", "[p] Pair", "[Enter] Details", "[y] Approve", "[n] Reject", "[d] Disconnect"});
}

// After a save from row 0 the selection stays on that row, and the outcome must still be drawn
// beside it at the smallest size.
TEST(SettingsAlone, AtTheSmallestSizeTheSavesOutcomeIsShownWhereverTheSelectionIs) {
  TabDriver<SettingsTab> d;
  d.daemon.confirm({"UpdateSettings", "UpdateRpcOverrides"});
  d.tab.selected = 0;
  d.press(code(KeyCode::Enter));
  ASSERT_EQ(d.tab.status.text, "Settings saved");
  const std::string screen = d.draw(kSmallestWidth, kSmallestHeight);
  EXPECT_TRUE(shows(screen, ">Hide Balances")) << screen;
  EXPECT_TRUE(shows(screen, "Settings saved")) << screen;
}

}  // namespace

}  // namespace tabs_alone_test
