// The daemon's side of WalletConnect: the three decision and listing actions,
// and the task that reads the actor's events.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "daemon/wc_events.hpp"
#include "daemon_fixture.hpp"
#include "db/block_on.hpp"
#include "db/wc_session_db.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
namespace cmd = zere_zover::wc_command;

// Records what the dispatcher hands to the WalletConnect sender and decides how each decision is
// answered.
struct WalletConnectActions : DaemonFixture {
  // Commands the dispatcher hands to the actor; protected by mu.
  std::mutex mu;
  // Read by tests only after their actions return, under the same lock the sender takes.
  std::vector<zere_zover::WcCommand> sent;
  // What the stand-in actor answers a decision: none for done, else the failure.
  std::optional<std::string> outcome;

  // A stand-in actor that answers each decision at once with `outcome`.
  void install_actor() {
    // Returning true tells the dispatcher the command was taken; done runs before the command is
    // stored, so the dispatcher's wait for the answer ends at once, with outcome empty for success
    // or holding the failure text.
    set_wc_sender([this](zere_zover::WcCommand c) {
      std::lock_guard lock(mu);
      if (auto* a = std::get_if<cmd::ApproveProposal>(&c)) a->done(outcome);
      if (auto* r = std::get_if<cmd::RejectProposal>(&c)) r->done(outcome);
      sent.push_back(std::move(c));
      return true;
    });
  }
};

// No sender is installed here, and each of the three actions fails with the same text instead of
// waiting.
TEST_F(WalletConnectActions, AnswerThatNoActorRunsLikeWcConnect) {
  EXPECT_EQ(error_of(Action{Action::WcApproveProposal{7, "w"}}), "WalletConnect actor not running");
  EXPECT_EQ(error_of(Action{Action::WcRejectProposal{7}}), "WalletConnect actor not running");
  EXPECT_EQ(error_of(Action{Action::WcSessionList{}}), "WalletConnect actor not running");
}

// Checks that approval resolves the wallet by name or by id and sends that wallet's own address
// and a chain id derived from its network setting.
TEST_F(WalletConnectActions, ApprovalCarriesTheStoredWalletsOwnAddressAndChain) {
  install_actor();
  auto devnet = ok_data(Action{Action::WalletCreate{"devnet one", std::nullopt, "solana"}});
  auto mainnet = ok_data(Action{Action::WalletCreate{"main", std::nullopt, "solana"}});
  // The wallet is addressed by its name and its network set to MainNet, so the second approval
  // below must carry a different chain id from the first.
  ok_data(Action{Action::WalletUpdateSettings{"main", std::string("MainNet"), std::nullopt, std::nullopt}});

  // A proposal id well past 32 bits, checked unchanged at the actor's side below.
  auto reply = ok_data(Action{Action::WcApproveProposal{1733000000000123, "devnet one"}});
  EXPECT_EQ(json(reply), R"({"approved":true,"chain_id":"solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1","wallet_address":")" +
                             devnet.find("address")->as_string() + "\"}");
  ok_data(Action{Action::WcApproveProposal{5, mainnet.find("id")->as_string()}});
  // An unknown wallet is refused before any command is sent, which is why the actor sees three
  // commands, not four.
  EXPECT_EQ(error_of(Action{Action::WcApproveProposal{6, "nobody"}}), "Wallet 'nobody' not found");
  EXPECT_EQ(json(ok_data(Action{Action::WcRejectProposal{9}})), R"({"rejected":true})");

  std::lock_guard lock(mu);
  ASSERT_EQ(sent.size(), 3u);
  const auto& first = std::get<cmd::ApproveProposal>(sent[0]);
  EXPECT_EQ(first.proposal_id, 1733000000000123u);
  EXPECT_EQ(first.wallet_id, devnet.find("id")->as_string());
  EXPECT_EQ(first.wallet_address, devnet.find("address")->as_string());
  EXPECT_EQ(first.chain_id, "solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1");
  const auto& second = std::get<cmd::ApproveProposal>(sent[1]);
  EXPECT_EQ(second.wallet_address, mainnet.find("address")->as_string());
  EXPECT_EQ(second.chain_id, "solana:5eykt4UsFv8P8NJdTREpY1vzqKqZKvdp");
  EXPECT_EQ(std::get<cmd::RejectProposal>(sent[2]).proposal_id, 9u);
}

// With outcome set, done reports a failure, and the dispatcher returns it under a "Failed to
// approve/reject proposal: " prefix instead of a plain acceptance.
TEST_F(WalletConnectActions, ADecisionReportsWhatTheActorDidNotOnlyThatItWasQueued) {
  install_actor();
  auto wallet = ok_data(Action{Action::WalletCreate{"w", std::nullopt, "solana"}});
  outcome = "no pending proposal: 9";
  EXPECT_EQ(error_of(Action{Action::WcApproveProposal{9, "w"}}),
            "Failed to approve proposal: no pending proposal: 9");
  EXPECT_EQ(error_of(Action{Action::WcRejectProposal{9}}), "Failed to reject proposal: no pending proposal: 9");

  // An actor that ends without serving the command.
  set_wc_sender([](zere_zover::WcCommand) { return true; });
  // This sender takes the command and drops it without calling done; the caller still gets an
  // answer, reported as the actor having stopped.
  EXPECT_EQ(error_of(Action{Action::WcRejectProposal{9}}), "Failed to reject proposal: WalletConnect actor stopped");
}

// A sender that returns false means the command could not be handed over; the text tells the human
// the relay is unreachable and to restart, without the raw "channel closed" wording.
TEST_F(WalletConnectActions, ASenderThatRefusesSaysTheRelayIsGoneAndWhatToDo) {
  set_wc_sender([](zere_zover::WcCommand) { return false; });
  const std::string said = error_of(Action{Action::WcRejectProposal{1}});
  EXPECT_NE(said.find("WalletConnect is not connected: the relay could not be reached"), std::string::npos) << said;
  EXPECT_NE(said.find("restart the daemon"), std::string::npos) << said;
  EXPECT_EQ(said.find("channel closed"), std::string::npos) << said;
}

// Before any session is stored the list is empty; of the two rows saved next, only the one still
// unexpired is listed.
TEST_F(WalletConnectActions, SessionListGivesTheStoredActiveSessions) {
  install_actor();
  EXPECT_EQ(json(ok_data(Action{Action::WcSessionList{}})), "[]");
  vorn_db::WcSessionDb store(db_pool());
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The row's 32-byte field, its JSON columns and its other ids are stored but never reach the
  // listing checked below.
  vorn_db::WcSessionRow row{"t1", "p1", std::vector<std::uint8_t>(32, 7), "Demo", "https://demo", "d", "[]", "{}",
                            "self", "peer", "w1", "Addr1", now + 600, now};
  ASSERT_TRUE(vorn_db::block_on(store.save_session(row)));
  // The same row saved again under a new topic with an expiry one second in the past, so it counts
  // as inactive.
  row.topic = "old";
  row.expiry = now - 1;
  ASSERT_TRUE(vorn_db::block_on(store.save_session(row)));
  // Only six fields appear per session, in key order; the expired "old" topic is left out.
  EXPECT_EQ(json(ok_data(Action{Action::WcSessionList{}})),
            R"([{"created_at":)" + std::to_string(now) + R"(,"expiry":)" + std::to_string(now + 600) +
                R"(,"peer_name":"Demo","peer_url":"https://demo","topic":"t1","wallet_address":"Addr1"}])");
}

namespace ev = vorn_wc::events;

// Checks the event text sent to interfaces: identifiers and readable texts are kept, while request
// params, key material and URI query pieces are left out.
TEST(WcSessionEvent, CarriesIdsAndTextsButNoParamsKeysOrUriQuery) {
  ev::SessionRequest request{"topic1", 42, "solana_signMessage", *vorn_json::parse(R"({"message":"secret"})"),
                             "solana:dev", vorn_wc::AppMetadata{"Demo", "d", "https://demo", {}}};
  // With true, the request event carries the "rejected" answer and its reason; the params holding
  // "secret" do not appear.
  auto told = wc_session_event(request, true);
  EXPECT_EQ(told.event, zere_zover::DaemonEventType::WcSessionEvent);
  EXPECT_EQ(vorn_json::to_compact(told.data),
            R"({"answer":"rejected","chain_id":"solana:dev","kind":"SessionRequest","method":"solana_signMessage",)"
            R"("peer_name":"Demo","peer_url":"https://demo","reason":"DApps cannot ask this wallet for signatures",)"
            R"("request_id":42,"topic":"topic1"})");

  // The "pubhex" value does not appear in the event, and an empty method list still shows as [].
  ev::SessionProposed proposed{7, "pair", vorn_wc::AppMetadata{"Demo", "d", "https://demo", {"i"}}, "pubhex",
                               {"solana:dev"}, {"solana_signMessage"}, {}, {"solana:opt"}};
  const std::string p = vorn_json::to_compact(wc_session_event(proposed, false).data);
  EXPECT_EQ(p, R"({"kind":"SessionProposed","optional_chains":["solana:opt"],"optional_methods":[],"pairing_topic":"pair","peer_description":"d",)"
               R"("peer_icons":["i"],"peer_name":"Demo","peer_url":"https://demo","proposal_id":7,)"
               R"("required_chains":["solana:dev"],"required_methods":["solana_signMessage"]})");

  EXPECT_EQ(vorn_json::to_compact(wc_session_event(ev::Log{"warn", "WC: relay connection closed"}, false).data),
            R"({"kind":"Log","level":"warn","message":"WC: relay connection closed"})");

  // A malformed query piece of a pairing URI may be its key: it stays out.
  const std::string key = "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303";
  // The failure text ends with a query piece; both the PairingFailed error and the Log message are
  // cut off before it.
  const std::string failure = "Invalid pairing URI: malformed query param: " + key;
  EXPECT_EQ(vorn_json::to_compact(wc_session_event(ev::PairingFailed{"abc", failure}, false).data),
            R"({"error":"Invalid pairing URI: malformed query param","kind":"PairingFailed","topic":"abc"})");
  EXPECT_EQ(vorn_json::to_compact(wc_session_event(ev::Log{"error", "WC [abc]: pairing failed: " + failure}, false).data),
            R"({"kind":"Log","level":"error","message":"WC [abc]: pairing failed: Invalid pairing URI: malformed query param"})");
}

// With no client connected, 200 events flow through without stalling the
// actor, and every signing request still gets its rejection queued.
TEST(WcEventDrain, TwoHundredEventsWithoutClientsLoseNoCommand) {
  // Both channels are bounded and share one io_context; the drain runs with a bus that has no
  // clients.
  boost::asio::io_context io;
  auto events = std::make_shared<vorn_wc::WcEventChannel>(io.get_executor(), vorn_wc::kWcEventCapacity);
  auto commands = std::make_shared<vorn_wc::WcCommandChannel>(io.get_executor(), vorn_wc::kWcCommandCapacity);
  auto bus = std::make_shared<EventBus>();
  boost::asio::co_spawn(io, drain_wc_events(events, commands, bus), boost::asio::detached);

  constexpr std::uint64_t kEvents = 200;
  std::vector<std::uint64_t> rejected;
  std::chrono::steady_clock::duration sending{};
  // Even indexes send signing requests (ids 0, 2, …, 198) and odd ones logs; every send must
  // succeed within 500ms although commands are read only after all 200 are sent, so the drain has
  // to keep taking events while its rejections wait for room.
  auto actor = [&]() -> boost::asio::awaitable<void> {
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < kEvents; ++i) {
      vorn_wc::WcEvent e = i % 2 ? vorn_wc::WcEvent(ev::Log{"info", "x"})
                                 : vorn_wc::WcEvent(ev::SessionRequest{"t", i, "solana_signMessage", {}, "c", {}});
      // The actor's own bound: an event that finds no room in time is dropped.
      auto sent = co_await vorn_wc::send_wc_event(*events, std::move(e), 500ms);
      EXPECT_EQ(sent, vorn_wc::EventSend::Sent);
    }
    sending = std::chrono::steady_clock::now() - started;
    // The actor takes its commands only now, long after the queue (32) filled.
    while (rejected.size() < kEvents / 2) {
      auto [ec, c] = co_await commands->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
      EXPECT_FALSE(ec);
      if (ec) break;
      // Every command must be a RejectRequest; std::get throws on any other.
      rejected.push_back(std::get<cmd::RejectRequest>(c).request_id);
    }
    // Closing the event channel is what ends the drain coroutine.
    events->close();
  };
  boost::asio::co_spawn(io, actor(), boost::asio::detached);
  // run_for caps the test at 60s if the drain or the actor stalls.
  io.run_for(60s);
  ASSERT_EQ(rejected.size(), kEvents / 2);
  std::sort(rejected.begin(), rejected.end());
  // Sorted, rejected[i] must equal 2 * i: each even request id is rejected exactly once, none lost
  // or doubled.
  for (std::uint64_t i = 0; i < kEvents / 2; ++i) EXPECT_EQ(rejected[i], 2 * i);
  std::printf("[figure] 200 events without clients: %.3f ms for the actor to send\n",
              std::chrono::duration<double, std::milli>(sending).count());
}

// A proposal stays listed from its announcement until the actor ends, so an
// interface that opens after the event still finds it; the table is bounded.
TEST(WcEventDrain, ProposalsAreKeptUntilTheActorEnds) {
  boost::asio::io_context io;
  auto events = std::make_shared<vorn_wc::WcEventChannel>(io.get_executor(), vorn_wc::kWcEventCapacity);
  auto commands = std::make_shared<vorn_wc::WcCommandChannel>(io.get_executor(), vorn_wc::kWcCommandCapacity);
  auto proposals = std::make_shared<PendingProposals>();
  // The drain runs with no bus here, only a proposals table.
  boost::asio::co_spawn(io, drain_wc_events(events, commands, nullptr, proposals), boost::asio::detached);
  std::string listed_before_end;
  auto actor = [&]() -> boost::asio::awaitable<void> {
    // Two more proposals than the table holds, so the two oldest must be pushed out.
    for (std::uint64_t id = 1; id <= PendingProposals::kCapacity + 2; ++id) {
      ev::SessionProposed p;
      p.proposal_id = id;
      p.proposer_metadata.name = "DApp " + std::to_string(id);
      // Named: g++ 12 destroys a temporary of a co_await expression twice.
      vorn_wc::WcEvent e(std::move(p));
      co_await vorn_wc::send_wc_event(*events, std::move(e), 500ms);
    }
    // The drain takes them in its own time.
    boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor);
    // Polls every 10ms, up to 500 times (about 5s), until the drain has filled the table.
    for (int i = 0; i < 500 && proposals->list().items().size() < PendingProposals::kCapacity; ++i) {
      pause.expires_after(10ms);
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
    // One more event behind the proposals; removing id 5 then plays the part of a decision.
    vorn_wc::WcEvent last(ev::Log{"info", "x"});
    co_await vorn_wc::send_wc_event(*events, std::move(last), 500ms);
    proposals->remove(5);
    // The snapshot is taken before closing, since the table is cleared once the drain ends.
    listed_before_end = vorn_json::to_compact(proposals->list());
    events->close();
  };
  boost::asio::co_spawn(io, actor(), boost::asio::detached);
  io.run_for(10s);
  // The two oldest made room; the decided one is gone; the order is kept.
  EXPECT_EQ(listed_before_end.find(R"("proposal_id":1,)"), std::string::npos);
  EXPECT_EQ(listed_before_end.find(R"("proposal_id":2,)"), std::string::npos);
  EXPECT_EQ(listed_before_end.find(R"("proposal_id":5,)"), std::string::npos);
  // DApp 3, the oldest kept, must come before the newest, so insertion order survives eviction.
  EXPECT_LT(listed_before_end.find(R"("peer_name":"DApp 3")"), listed_before_end.find(R"("peer_name":"DApp 66")"));
  // Once the drain has ended the table is empty.
  EXPECT_EQ(vorn_json::to_compact(proposals->list()), "[]");
}

}  // namespace
}  // namespace dadur::test
