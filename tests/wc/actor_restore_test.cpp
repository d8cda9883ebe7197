// Stored sessions at start: expired rows purged, unreadable or unreachable rows
// deleted, the others restored newest first and announced.

#include <chrono>

#include "actor_harness.hpp"
#include "wc/restore.hpp"

using namespace actor_test;
using namespace vorn_wc;
namespace cmd = zere_zover::wc_command;

namespace {

// Wall-clock seconds since the epoch; expiries below are set relative to it.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A complete, valid row in which only the topic, the creation time and the expiry vary; tests then
// change one field to break it.
vorn_db::WcSessionRow stored_row(const std::string& topic, std::int64_t created_at, std::int64_t expiry) {
  vorn_db::WcSessionRow row;
  row.topic = topic;
  row.pairing_topic = "pairing-" + topic;
  // 32 bytes, where the broken rows use 16.
  row.sym_key.assign(32, 7);
  row.peer_name = "DApp " + topic;
  row.peer_icons = R"(["https://icon"])";
  row.namespaces = "{}";
  row.self_public_key = "aa";
  row.peer_public_key = "bb";
  row.wallet_id = "wallet-1";
  row.wallet_address = kWalletAddress;
  row.expiry = expiry;
  row.created_at = created_at;
  return row;
}

void save(const ScratchDb& db, vorn_db::WcSessionRow row) {
  ASSERT_TRUE(vorn_db::block_on(db.store().save_session(std::move(row))));
}

std::vector<std::string> topics_of(const std::vector<vorn_db::WcSessionRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.topic);
  return out;
}

// Events seen before the answer to a command sent after start-up.
asio::awaitable<std::vector<WcEvent>> events_before_first_command(ActorRun& run) {
  {
    // A reject for an id nothing holds produces a known failure Log; every event before it is what
    // start-up produced.
    zere_zover::WcCommand c = cmd::RejectRequest{424242};
    co_await run.send(std::move(c));
  }
  std::vector<WcEvent> seen;
  while (true) {
    auto e = co_await run.next();
    auto* log = std::get_if<events::Log>(&e);
    // Stops at that failure Log or at a time-out; the stopping Log is not collected.
    if (log != nullptr && (log->level == "timeout" || log->message.starts_with("WC: reject request failed"))) break;
    seen.push_back(std::move(e));
  }
  // Closing the command channel lets the actor end, so ActorRun::run can return.
  run.commands->close();
  co_return seen;
}

// Wraps handle_session_db_event in an awaitable that yields a value, so block_on can run it and
// the test can check the result.
asio::awaitable<bool> apply_db_event(const vorn_db::WcSessionDb& store, const WcEvent& event) {
  co_await handle_session_db_event(store, event);
  co_return true;
}

}  // namespace

TEST(WcActorRestore, PurgesDropsBrokenRowsAndRestoresTheRestNewestFirst) {
  ScratchDb db("restore");
  const auto now = now_seconds();
  // Rows by created_at: short-key 100, older 200, unreachable 250, newer 300 and expires-now 400;
  // only older and newer can be restored.
  save(db, stored_row("older-session", 200, now + 1000));
  auto odd_icons = stored_row("newer-session", 300, now + 1000);
  odd_icons.peer_icons = "not json";
  save(db, odd_icons);
  save(db, stored_row("expires-now", 400, now));  // expiry equal to the start second: purged
  // A 16-byte key instead of the 32 that stored_row sets.
  auto short_key = stored_row("short-key-row", 100, now + 1000);
  short_key.sym_key.assign(16, 1);
  save(db, short_key);
  // Valid on its own, but made unreachable by the refused subscribe below.
  save(db, stored_row("unreachable", 250, now + 1000));

  std::vector<WcEvent> seen;
  auto script = [&](ActorRun& run) -> asio::awaitable<void> { seen = co_await events_before_first_command(run); };
  ActorRun run;
  // Subscribing to this topic fails, so this row is not restored.
  run.relay->refuse.insert("unreachable");
  run.run(db.store(), script);

  // Five rows give two SessionSettled events, newer (300) and then older (200), plus one summary
  // Log.
  ASSERT_EQ(seen.size(), 3u);
  auto& first = std::get<events::SessionSettled>(seen[0]);
  auto& second = std::get<events::SessionSettled>(seen[1]);
  EXPECT_EQ(first.topic, "newer-session");
  // Icons that are not JSON yield an empty list, and the session is restored anyway.
  EXPECT_TRUE(first.peer_metadata.icons.empty());
  EXPECT_EQ(second.topic, "older-session");
  EXPECT_EQ(second.peer_metadata.icons, std::vector<std::string>{"https://icon"});
  EXPECT_EQ(log_text(seen[2]), "info WC: restored 2 session(s)");
  // Newest first; "unreachable" was refused, so it does not appear among the recorded
  // subscriptions.
  EXPECT_EQ(run.relay->subscribed, (std::vector<std::string>{"newer-session", "older-session"}));

  // Only the restored rows are left; the expired and the broken ones are gone.
  auto all = vorn_db::block_on(db.store().list_active_at(0));
  ASSERT_TRUE(all);
  EXPECT_EQ(topics_of(*all), (std::vector<std::string>{"newer-session", "older-session"}));
}

TEST(WcActorRestore, NothingIsAnnouncedWhenNoRowComesBack) {
  struct Case {
    const char* name;
    bool with_rows;
  };
  // "empty" starts with no rows; "allfail" stores two rows, and both fail, one on its short key
  // and one on the refused subscribe.
  for (const Case c : {Case{"empty", false}, Case{"allfail", true}}) {
    SCOPED_TRACE(c.name);
    ScratchDb db(c.name);
    if (c.with_rows) {
      auto bad = stored_row("short-key-row", 100, now_seconds() + 1000);
      bad.sym_key.assign(16, 1);
      save(db, bad);
      save(db, stored_row("unreachable", 200, now_seconds() + 1000));
    }
    std::vector<WcEvent> seen;
    auto script = [&](ActorRun& run) -> asio::awaitable<void> { seen = co_await events_before_first_command(run); };
    ActorRun run;
    run.relay->refuse.insert("unreachable");
    run.run(db.store(), script);
    // front() is evaluated only when the expectation fails, that is, when seen is not empty.
    EXPECT_TRUE(seen.empty()) << log_text(seen.front());
    // The rows that failed are deleted from the database, not just skipped.
    EXPECT_TRUE(db.rows().empty());
  }
}

TEST(WcActorRestore, OnlySessionDeletedRemovesTheRow) {
  ScratchDb db("dbevent");
  const auto store = db.store();
  save(db, stored_row("kept", 100, now_seconds() + 1000));
  save(db, stored_row("gone", 200, now_seconds() + 1000));

  // A SessionPinged event leaves its row in place; the SessionDeleted event below removes "gone".
  WcEvent pinged = events::SessionPinged{"kept"};
  WcEvent deleted = events::SessionDeleted{"gone", "DApp", "DApp disconnected"};
  EXPECT_TRUE(vorn_db::block_on(apply_db_event(store, pinged)));
  EXPECT_TRUE(vorn_db::block_on(apply_db_event(store, deleted)));
  // Only "kept" is left after both events are applied.
  EXPECT_EQ(topics_of(db.rows()), std::vector<std::string>{"kept"});
}
