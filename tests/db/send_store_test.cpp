// The kept sends and the one reading of them every road asks before paying
// again: which earlier transfer a new one would repeat.
#include <algorithm>
#include <cstdint>

#include "core/landing.hpp"
#include "db/send_db.hpp"
#include "db/time_text.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;

using SendStore = DbFixture;

constexpr const char* kWallet = "11111111-2222-3333-4444-555555555555";

SendRecord transfer(std::string signature, std::string recipient = "R1", std::optional<std::string> mint = std::nullopt,
                    std::string amount = "300000000") {
  return SendRecord{std::move(signature), kWallet, std::nullopt, "transfer", std::move(recipient), std::move(mint),
                    std::move(amount), 1000, SendState::Unsure, std::nullopt};
}

std::vector<std::string> holding(const SendDb& sends, std::string landed_since, std::string recipient = "R1",
                                 std::optional<std::string> mint = std::nullopt, std::string amount = "300000000",
                                 LandingsHeld held = LandingsHeld::ToldMayHaveLanded) {
  auto alike = block_on(sends.holding_alike(kWallet, std::move(recipient), std::move(mint), std::move(amount),
                                            std::move(landed_since), held));
  EXPECT_TRUE(alike) << alike.error().to_string();
  std::vector<std::string> signatures;
  if (alike)
    for (const auto& s : *alike) signatures.push_back(s.signature);
  return signatures;
}

// What holds a repeat: a send that may still land, and one that landed after
// its sender was told it may have landed, for as long as the caller's window.
TEST_F(SendStore, ARepeatIsHeldByWhatMayLandAndByALandingItsSenderWasNotToldOf) {
  const SendDb sends(pool());
  for (auto sig : {"unsure", "landed-told", "landed-answered", "failed-told", "other-recipient", "other-amount"}) {
    SendRecord r = transfer(sig);
    if (std::string(sig) == "other-recipient") r.recipient = "R2";
    if (std::string(sig) == "other-amount") r.amount = "300000001";
    ASSERT_TRUE(block_on(sends.record(r)));
  }
  ASSERT_TRUE(block_on(sends.record(transfer("token", "R1", "MintA"))));
  for (auto sig : {"landed-told", "failed-told", "unsure"}) ASSERT_TRUE(block_on(sends.mark_answered_unsure(sig)));
  ASSERT_TRUE(block_on(sends.settle("landed-told", SendState::Landed, std::nullopt, SenderHears::Now)));
  ASSERT_TRUE(block_on(sends.settle("landed-answered", SendState::Landed, std::nullopt, SenderHears::Now)));
  ASSERT_TRUE(block_on(sends.settle("failed-told", SendState::Failed, std::string("expired"), SenderHears::Now)));

  const std::string an_hour_ago = utc_text(vorn_codec::utc_now() - std::chrono::hours(1));
  const std::string in_an_hour = utc_text(vorn_codec::utc_now() + std::chrono::hours(1));
  EXPECT_EQ(holding(sends, an_hour_ago), (std::vector<std::string>{"unsure", "landed-told"}));
  // Past the window only what may still land holds.
  EXPECT_EQ(holding(sends, in_an_hour), (std::vector<std::string>{"unsure"}));
  EXPECT_EQ(holding(sends, an_hour_ago, "R1", "MintA"), (std::vector<std::string>{"token"}));
  EXPECT_TRUE(holding(sends, an_hour_ago, "R3").empty());
  // On the human's road every landing in the window holds, whatever its sender was answered.
  EXPECT_EQ(holding(sends, an_hour_ago, "R1", std::nullopt, "300000000", LandingsHeld::Every),
            (std::vector<std::string>{"unsure", "landed-told", "landed-answered"}));
  EXPECT_EQ(holding(sends, in_an_hour, "R1", std::nullopt, "300000000", LandingsHeld::Every),
            (std::vector<std::string>{"unsure"}));

  auto told = block_on(sends.find("landed-told"));
  ASSERT_TRUE(told && *told);
  EXPECT_TRUE((*told)->answered_unsure);
  EXPECT_TRUE((*told)->settled_at);
  auto unsure = block_on(sends.find("unsure"));
  ASSERT_TRUE(unsure && *unsure);
  EXPECT_FALSE((*unsure)->settled_at);
}

// The same bytes signed again are the same transaction: kept once, as the
// send that kept it first, whatever became of it; a second keeping changes
// nothing and says so.
TEST_F(SendStore, ASignatureKeptBeforeStaysTheFirstSendsWhateverItsState) {
  const SendDb sends(pool());
  for (SendState first : {SendState::Unsure, SendState::Failed, SendState::Landed}) {
    const std::string signature = "sig-" + std::string(stored_text(first));
    SCOPED_TRACE(signature);
    SendRecord mine = transfer(signature);
    mine.request_id = "first-request";
    auto kept = block_on(sends.record(mine));
    ASSERT_TRUE(kept) << kept.error().to_string();
    EXPECT_TRUE(*kept);
    if (first != SendState::Unsure) {
      ASSERT_TRUE(block_on(sends.settle(signature, first, std::string("as it ended"), SenderHears::Now)));
    }
    auto before = block_on(sends.find(signature));
    ASSERT_TRUE(before && *before);

    SendRecord again = transfer(signature);
    again.request_id = "second-request";
    auto second = block_on(sends.record(again));
    ASSERT_TRUE(second) << second.error().to_string();
    EXPECT_FALSE(*second);
    auto after = block_on(sends.find(signature));
    ASSERT_TRUE(after && *after);
    EXPECT_EQ(stored_text((*after)->state), stored_text(first));
    EXPECT_EQ((*after)->error, (*before)->error);
    EXPECT_EQ((*after)->request_id, std::optional<std::string>("first-request"));
  }
}

// A stop loses every answer still owed: a send still unsure, and one whose
// sender still waited whatever the chain had settled it as, counts as answered
// "may have landed" (a landed one holds its repeat, and each is shown with how
// it ended); one whose sender was told, and an earlier release's row, stay as
// they were.
TEST_F(SendStore, AStopMarksEverySendWhoseAnswerItLostAsAnsweredUnsure) {
  const SendDb sends(pool());
  enum class Before : std::uint8_t {
    Waiting,          // the sender waits: nothing settled it
    PassLanded,       // the settling pass found it landed while its sender waited
    PassFailed,       // ... found it never landed
    ToldLanded,       // the human's own send, told as its end was kept
    ToldFailed,
    AgentToldLanded,  // an approved request's send: settled by the pass, then its agent handed the answer
    EarlierRelease,   // landed, kept by a release that did not note a waiting sender
  };
  struct Case {
    const char* signature;
    Before before;
    SendState at_start;
    bool answered_unsure;  // held (when landed) and shown, after the start
  };
  const Case cases[] = {
      {"waiting", Before::Waiting, SendState::Unsure, true},
      {"pass-landed", Before::PassLanded, SendState::Landed, true},
      {"pass-failed", Before::PassFailed, SendState::Failed, true},
      {"told-landed", Before::ToldLanded, SendState::Landed, false},
      {"told-failed", Before::ToldFailed, SendState::Failed, false},
      {"agent-told-landed", Before::AgentToldLanded, SendState::Landed, false},
      {"earlier-release", Before::EarlierRelease, SendState::Landed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    // Each to its own recipient: what holds a repeat is read per case.
    SendRecord send = transfer(c.signature, std::string("R-") + c.signature);
    if (c.before == Before::AgentToldLanded) send.request_id = std::string("request-") + c.signature;
    ASSERT_TRUE(block_on(sends.record(send)));
    switch (c.before) {
      case Before::Waiting:
        break;
      case Before::PassLanded:
        ASSERT_TRUE(block_on(sends.settle_from_chain(c.signature, ChainEnd::Landed, std::nullopt)));
        break;
      case Before::PassFailed:
        ASSERT_TRUE(block_on(sends.settle_from_chain(c.signature, ChainEnd::NeverLanded, std::string("expired"))));
        break;
      case Before::ToldLanded:
        ASSERT_TRUE(block_on(sends.settle(c.signature, SendState::Landed, std::nullopt, SenderHears::Now)));
        break;
      case Before::ToldFailed:
        ASSERT_TRUE(block_on(sends.settle(c.signature, SendState::Failed, std::string("refused"), SenderHears::Now)));
        break;
      case Before::AgentToldLanded:
        ASSERT_TRUE(block_on(sends.settle_from_chain(c.signature, ChainEnd::Landed, std::nullopt)));
        ASSERT_TRUE(block_on(sends.mark_sender_answered(*send.request_id)));
        break;
      case Before::EarlierRelease:
        ASSERT_TRUE(block_on(sends.settle_from_chain(c.signature, ChainEnd::Landed, std::nullopt)));
        sql(std::string("UPDATE sends SET sender_waits = 0 WHERE signature = '") + c.signature + "'");
        break;
    }
  }
  ASSERT_TRUE(block_on(sends.close_interrupted_requests()));
  // A second start changes nothing.
  ASSERT_TRUE(block_on(sends.close_interrupted_requests()));

  const std::string an_hour_ago = utc_text(vorn_codec::utc_now() - std::chrono::hours(1));
  auto shown = block_on(sends.shown_of_wallet(kWallet, an_hour_ago));
  ASSERT_TRUE(shown) << shown.error().to_string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    auto kept = block_on(sends.find(c.signature));
    ASSERT_TRUE(kept && *kept);
    // What the chain decided stays decided.
    EXPECT_EQ(stored_text((*kept)->state), stored_text(c.at_start));
    EXPECT_EQ((*kept)->answered_unsure, c.answered_unsure);
    const bool listed = std::ranges::any_of(*shown, [&](const SendRecord& s) { return s.signature == c.signature; });
    EXPECT_EQ(listed, c.answered_unsure);
    const bool held_by_it = c.at_start != SendState::Failed && c.answered_unsure;
    EXPECT_EQ(holding(sends, an_hour_ago, std::string("R-") + c.signature),
              held_by_it ? std::vector<std::string>{c.signature} : std::vector<std::string>{});
  }
}

// A file of a release that kept no mark of a waiting sender shows who was
// never answered (a keyed use whose claim is still open, an approved request
// without an outcome), but not whether an agent heard of a send settled while
// it waited: once the mark is added every agent's send that landed counts as
// waiting, and the start holds it as it holds this release's own, for as long
// as the hold's window after its landing. The human's own sends are not marked.
TEST_F(SendStore, AnEarlierReleasesFileMarksTheSendsWhoseSenderMayNeverHaveBeenAnswered) {
  const SendDb sends(pool());
  enum class Road : std::uint8_t { Keyed, Approved, Human };
  struct Case {
    const char* signature;
    Road road;
    const char* state;
    bool still_open;  // the keyed use's claim is open; the approved request has no outcome
    int landed_minutes_ago;
    bool waits;  // what the added column says of it
  };
  const Case cases[] = {
      {"keyed-open", Road::Keyed, "landed", true, 0, true},
      {"keyed-kept", Road::Keyed, "landed", false, 0, true},
      {"keyed-kept-long-ago", Road::Keyed, "landed", false, 11, true},
      {"keyed-failed", Road::Keyed, "failed", false, 0, false},
      {"approved-no-outcome", Road::Approved, "landed", true, 0, true},
      {"approved-with-outcome", Road::Approved, "landed", false, 0, true},
      {"humans-own", Road::Human, "landed", false, 0, false},
  };
  sql("INSERT INTO slks (id, token, name, wallet_ids, valid_from, valid_until, created_at) "
      "VALUES ('key-1', 'token-1', 'key', '[]', 'a', 'b', 'c')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    const std::string signature = c.signature;
    SendRecord send = transfer(signature, "R-" + signature);
    if (c.road != Road::Human) send.request_id = "request-" + signature;
    ASSERT_TRUE(block_on(sends.record(send)));
    // Settled, as the settling pass found it while its sender waited.
    const std::string settled_at = utc_text(vorn_codec::utc_now() - std::chrono::minutes(c.landed_minutes_ago));
    sql(std::string("UPDATE sends SET state = '") + c.state + "', settled_at = '" + settled_at +
        "' WHERE signature = '" + signature + "'");
    const bool landed = std::string(c.state) == "landed";
    switch (c.road) {
      case Road::Keyed:
        sql("INSERT INTO slk_usage (id, slk_id, timestamp, operation, wallet_id, network, success, request_id, "
            "claim, outcome) VALUES ('use-" + signature + "', 'key-1', 't', 'wallet_send', '" + kWallet +
            "', 'devnet', " + (c.still_open || !landed ? "0" : "1") + ", 'request-" + signature + "', " +
            (c.still_open ? "'open', NULL" : landed ? "'kept', 'success'" : "'given_back', 'failed'") + ")");
        break;
      case Road::Approved:
        sql("INSERT INTO requests (id, action, description, status, received_at, began_at, outcome_success) "
            "VALUES ('request-" + signature + "', 'wallet_send', 'd', 'approved', 't', 't', " +
            (c.still_open ? "NULL" : "1") + ")");
        break;
      case Road::Human:
        break;
    }
  }
  // The earlier release's shape: no such column, then this release's migration.
  sql("ALTER TABLE sends DROP COLUMN sender_waits");
  {
    auto c = side();
    auto migrated = run_all_migrations(c);
    ASSERT_TRUE(migrated) << migrated.error().to_string();
    for (const Case& k : cases) {
      SCOPED_TRACE(k.signature);
      auto waits = query_optional(
          c, "SELECT sender_waits FROM sends WHERE signature = ?", [&](Statement& s) { s.bind(1, k.signature); },
          [](const Statement& s) { return s.integer("sender_waits"); });
      ASSERT_TRUE(waits && *waits);
      EXPECT_EQ(**waits != 0, k.waits);
    }
    // Migrated again, nothing changes: the column is this release's now.
    ASSERT_TRUE(run_all_migrations(c));
  }
  ASSERT_TRUE(block_on(sends.close_interrupted_requests()));
  const std::string ten_minutes_ago = utc_text(vorn_codec::utc_now() - std::chrono::minutes(10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    auto kept = block_on(sends.find(c.signature));
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((*kept)->answered_unsure, c.waits);
    const bool held = c.waits && std::string(c.state) == "landed" && c.landed_minutes_ago < 10;
    EXPECT_EQ(holding(sends, ten_minutes_ago, std::string("R-") + c.signature),
              held ? std::vector<std::string>{c.signature} : std::vector<std::string>{});
  }
}

// The human's own send keeps the id of the command that asked for it, so an
// interface whose answer to that command was lost finds it among the wallet's
// shown sends, while it may land and once it settled after a stop; an agent's
// send has none.
TEST_F(SendStore, AHumansSendKeepsItsCommandIdAndIsShownByIt) {
  const SendDb sends(pool());
  SendRecord own = transfer("sig-own");
  own.command_id = "5f0c3a8e-6a4b-4d7e-9c1f-2b3d4e5f6a7b";
  SendRecord agents = transfer("sig-agent", "R2");
  agents.request_id = "agent-request";
  ASSERT_TRUE(block_on(sends.record(own)));
  ASSERT_TRUE(block_on(sends.record(agents)));
  const auto command_of = [&](const std::string& signature) {
    auto kept = block_on(sends.find(signature));
    EXPECT_TRUE(kept && *kept) << signature;
    return kept && *kept ? (*kept)->command_id : std::optional<std::string>("not kept");
  };
  EXPECT_EQ(command_of("sig-own"), own.command_id);
  EXPECT_EQ(command_of("sig-agent"), std::nullopt);

  ASSERT_TRUE(block_on(sends.close_interrupted_requests()));
  ASSERT_TRUE(block_on(sends.settle("sig-own", SendState::Landed, std::nullopt, SenderHears::Now)));
  const std::string an_hour_ago = utc_text(vorn_codec::utc_now() - std::chrono::hours(1));
  auto shown = block_on(sends.shown_of_wallet(kWallet, an_hour_ago));
  ASSERT_TRUE(shown) << shown.error().to_string();
  std::vector<std::pair<std::string, std::optional<std::string>>> listed;
  for (const auto& s : *shown) listed.emplace_back(s.signature, s.command_id);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                        {"sig-own", own.command_id}, {"sig-agent", std::nullopt}}));
}

// A start closes only the approved requests this daemon began to run; rows an
// earlier version stored keep what they have, and one with a signature may
// have paid: it is kept as a send, settled from the chain.
TEST_F(SendStore, AStopClosesOnlyWhatThisDaemonBeganAndKeepsEveryStoredSignature) {
  const SendDb sends(pool());
  auto approved = [&](const std::string& id, const std::string& action, bool here) {
    ASSERT_TRUE(block_on(db->insert_request(id, action, "d")));
    if (here) {
      auto decided = block_on(db->decide_pending(id, RequestStatus::Approved));
      ASSERT_TRUE(decided && *decided);
    } else {
      ASSERT_TRUE(block_on(db->update_status(id, RequestStatus::Approved)));  // as an earlier version left it
    }
  };
  approved("began-sent", "wallet_send", true);
  SendRecord began = transfer("sig-began");
  began.request_id = "began-sent";
  ASSERT_TRUE(block_on(sends.record(began)));
  approved("began-unsent", "wallet_send", true);
  approved("began-read", "wallet_balance", true);
  approved("old-sent", "wallet_send", false);
  ASSERT_TRUE(block_on(db->update_tx_signature("old-sent", "sig-old")));
  approved("old-swap", "wallet_swap", false);
  ASSERT_TRUE(block_on(db->update_tx_signature("old-swap", "sig-old-swap")));
  approved("old-read", "wallet_balance", false);
  approved("old-unsigned", "wallet_send", false);

  auto closed = block_on(sends.close_interrupted_requests());
  ASSERT_TRUE(closed) << closed.error().to_string();
  EXPECT_EQ(closed->unsure, 3);
  EXPECT_EQ(closed->unsent, 2);
  auto outcomes = block_on(db->list_outcomes());
  ASSERT_TRUE(outcomes);
  struct Case {
    const char* id;
    std::string_view starts;
    const char* signature;  // "" for none
  };
  for (const Case& c : {Case{"began-sent", kStoppedAfterSending, "sig-began"},
                        Case{"began-unsent", kStoppedBeforeSending, ""}, Case{"began-read", kStoppedUnfinished, ""},
                        Case{"old-sent", kOutcomeNotKept, "sig-old"}, Case{"old-swap", kOutcomeNotKept, "sig-old-swap"}}) {
    SCOPED_TRACE(c.id);
    auto it = outcomes->find(c.id);
    ASSERT_NE(it, outcomes->end());
    EXPECT_FALSE(it->second.success);
    EXPECT_TRUE(it->second.error.value_or("").starts_with(c.starts)) << it->second.error.value_or("");
    EXPECT_EQ(it->second.signature.value_or(""), c.signature);
  }
  // What an earlier version ran without a signature keeps no outcome it never had.
  EXPECT_FALSE(outcomes->contains("old-read"));
  EXPECT_FALSE(outcomes->contains("old-unsigned"));
  for (auto [signature, kind] : {std::pair{"sig-old", "transfer"}, std::pair{"sig-old-swap", "swap"}}) {
    auto kept = block_on(sends.find(signature));
    ASSERT_TRUE(kept && *kept) << signature;
    EXPECT_EQ((*kept)->state, SendState::Unsure);
    EXPECT_EQ((*kept)->kind, kind);
    EXPECT_TRUE((*kept)->answered_unsure);
  }
  // A second start changes nothing.
  auto again = block_on(sends.close_interrupted_requests());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->unsure + again->unsent, 0);
}

// A stop after an approved request's send was settled and before its
// outcome was stored: the request ends as its send did; only one whose send
// may still land reads "may have landed", and is settled with it later.
TEST_F(SendStore, AnInterruptedRequestTakesItsSettledSendsOutcome) {
  const SendDb sends(pool());
  struct Case {
    const char* id;
    SendState send;
    std::optional<std::string> send_error;
    bool success;
    std::optional<std::string> error;  // none: "may have landed" with the signature
  };
  const std::string not_sent = "RPC error: Transaction failed: HTTP status 400";
  const Case cases[] = {
      {"landed", SendState::Landed, std::nullopt, true, std::nullopt},
      {"failed", SendState::Failed, not_sent, false, not_sent},
      {"unsure", SendState::Unsure, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(block_on(db->insert_request(c.id, "wallet_send", "d")));
    ASSERT_TRUE(*block_on(db->decide_pending(c.id, RequestStatus::Approved)));
    SendRecord send = transfer(std::string("sig-") + c.id);
    send.request_id = c.id;
    ASSERT_TRUE(block_on(sends.record(send)));
    if (c.send != SendState::Unsure) {
      ASSERT_TRUE(block_on(sends.settle(send.signature, c.send, c.send_error, SenderHears::Later)));
    }
  }
  auto closed = block_on(sends.close_interrupted_requests());
  ASSERT_TRUE(closed) << closed.error().to_string();
  EXPECT_EQ(closed->settled, 2);
  EXPECT_EQ(closed->unsure, 1);
  EXPECT_EQ(closed->unsent, 0);
  auto outcomes = block_on(db->list_outcomes());
  ASSERT_TRUE(outcomes) << outcomes.error().to_string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string signature = std::string("sig-") + c.id;
    ASSERT_TRUE(outcomes->contains(c.id));
    const RequestOutcome& kept = outcomes->at(c.id);
    EXPECT_EQ(kept.success, c.success);
    EXPECT_EQ(kept.signature, signature);
    if (c.send == SendState::Unsure) {
      EXPECT_TRUE(kept.error.value_or("").starts_with(kStoppedAfterSending)) << kept.error.value_or("");
      EXPECT_EQ(vorn_core::may_have_landed_signature(kept.error.value_or("")), signature);
    } else {
      EXPECT_EQ(kept.error, c.error);
    }
  }
  // A second start changes nothing.
  auto again = block_on(sends.close_interrupted_requests());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->unsure + again->unsent + again->settled, 0);
}

}  // namespace
