// The actor end to end: pairing, proposal, approval with the stored row, restart
// with the session restored, disconnect, failures, and the ways it ends.

#include "../link/log_capture.hpp"
#include "actor_harness.hpp"

using namespace actor_test;
using namespace vorn_wc;
using vorn_json::Value;
namespace cmd = zere_zover::wc_command;

// Both runs share db, dapp, session_topic and session_key: the row and key from the first run are
// what the second run needs to restore the session and talk to it. Each script fills captured
// variables, and the assertions read them after run() returns.
TEST(WcActor, PairApproveStoreRestartRestoreAndDisconnect) {
  ScratchDb db("flow");
  ScriptedDApp dapp;
  std::string session_topic;
  std::optional<SymKey> session_key;

  // First run: pair, receive the proposal, approve it; the settled session is stored.
  std::vector<WcEvent> pairing, proposed;
  std::vector<std::string> approve_logs, reject_logs;
  std::vector<vorn_db::WcSessionRow> stored_after_approve;
  // 99 cannot be mistaken for the expected 0, so the later check also fails if list_active failed
  // and never wrote the count; rows_after_disconnect uses the same sentinel.
  std::size_t stored_before_ack = 99;
  auto first = [&](ActorRun& run) -> asio::awaitable<void> {
    {
      // The braces end the moved-from command's scope, so the next block can declare its own c.
      zere_zover::WcCommand c = cmd::Pair{dapp.uri()};
      co_await run.send(std::move(c));
    }
    // until returns every event up to and including the first one of the named type, so pairing
    // holds the pairing log line and ends with PairingSubscribed.
    pairing = co_await run.until<events::PairingSubscribed>();
    run.relay->push(dapp.propose(77));
    proposed = co_await run.until<events::SessionProposed>();
    {
      zere_zover::WcCommand c = cmd::ApproveProposal{"wallet-1", kWalletAddress, "solana:dev", 77, {}};
      co_await run.send(std::move(c));
    }
    // A second command is served only after the approval has finished.
    {
      // Rejecting 77 after the approval fails with "no pending proposal: 77", which shows the
      // approval consumed the proposal; its failure log marks that the approval ran to completion.
      zere_zover::WcCommand c = cmd::RejectProposal{77, {}};
      co_await run.send(std::move(c));
    }
    approve_logs = co_await run.logs_until("WC: reject proposal failed");
    // Nothing is stored until the DApp acknowledges the settlement.
    if (auto before = co_await db.store().list_active()) stored_before_ack = before->size();
    {
      // The DApp derives the session key from the first published message (the answer on the
      // pairing); the second is the sealed wc_sessionSettle. The acknowledgement reuses the
      // settle's id so the actor can match it to that request.
      const auto key = dapp.session_key(run.relay->published.at(0).message);
      const auto settle = open_sealed(key, run.relay->published.at(1).message);
      const std::string ack = R"({"id":)" + std::to_string(settle.find("id")->as_uint()) + R"(,"jsonrpc":"2.0","result":true})";
      run.relay->push(vorn_wc::RelayPush{derive_topic(key), seal(key, ack), 0, 1103});
    }
    // SessionSettled comes only after the acknowledgement, and only then is the row written.
    co_await run.until<events::SessionSettled>();
    // Proposal 78 checks a reject that succeeds; its refusal is the fifth published message.
    run.relay->push(dapp.propose(78));
    co_await run.until<events::SessionProposed>();
    {
      zere_zover::WcCommand c = cmd::RejectProposal{78, {}};
      co_await run.send(std::move(c));
    }
    reject_logs = co_await run.logs_until("WC: proposal 78");
    auto rows = co_await db.store().list_active();
    if (rows) stored_after_approve = *rows;
    // Closing the command channel makes the actor shut down; waiting for its shutdown log keeps
    // run() from returning before the actor has ended.
    run.commands->close();
    co_await run.logs_until("WC: actor shutting down");
  };
  {
    ActorRun run;
    run.run(db.store(), first);
    EXPECT_TRUE(run.ended);
    // Ending the actor also closes its relay connection.
    EXPECT_TRUE(run.relay->closed);

    ASSERT_GE(pairing.size(), 2u);
    // The pairing log is labelled "abc" while the subscribed topic is the DApp's pairing topic;
    // PairingSubscribed carries both, as uri_topic and topic.
    EXPECT_EQ(log_text(pairing[0]), "info WC [abc]: pairing with URI");
    auto& subscribed = std::get<events::PairingSubscribed>(pairing.back());
    EXPECT_EQ(subscribed.uri_topic, "abc");
    EXPECT_EQ(subscribed.topic, dapp.pairing_topic);
    ASSERT_TRUE(std::holds_alternative<events::SessionProposed>(proposed.back()));
    EXPECT_EQ(std::get<events::SessionProposed>(proposed.back()).proposal_id, 77u);

    EXPECT_EQ(log_text(proposed.front()),
              "info WC [" + dapp.pairing_topic.substr(0, 8) + "]: subscribed, waiting for proposal");
    // The approval log shows the wallet address in shortened form, not in full.
    EXPECT_NE(std::find(approve_logs.begin(), approve_logs.end(), "info WC: approving proposal 77 with wallet Walle...1111"),
              approve_logs.end());
    EXPECT_EQ(approve_logs.back(), "error WC: reject proposal failed: Protocol error: no pending proposal: 77");

    ASSERT_FALSE(reject_logs.empty());
    EXPECT_EQ(reject_logs.back(), "info WC: proposal 78 rejected on relay");

    // Answer on the pairing, then the settlement on the new session topic, the
    // two session events once it was acknowledged, then the refusal of 78.
    ASSERT_EQ(run.relay->published.size(), 5u);
    // The session topic is derived from the key, and the settle must have been published on that
    // topic rather than the pairing topic.
    session_key = dapp.session_key(run.relay->published[0].message);
    session_topic = derive_topic(*session_key);
    EXPECT_EQ(run.relay->published[1].topic, session_topic);
    EXPECT_EQ(open_sealed(*session_key, run.relay->published[1].message).find("method")->as_string(),
              "wc_sessionSettle");

    EXPECT_EQ(stored_before_ack, 0u) << "a session the DApp has not settled is not stored";
    ASSERT_EQ(stored_after_approve.size(), 1u);
    EXPECT_EQ(stored_after_approve[0].topic, session_topic);
    EXPECT_EQ(stored_after_approve[0].wallet_address, kWalletAddress);
    // The peer name "Demo" comes from the DApp's proposal metadata and is kept in the row.
    EXPECT_EQ(stored_after_approve[0].peer_name, "Demo");
  }
  // The second run needs the key from the first; ASSERT stops here if the first run never produced
  // it.
  ASSERT_TRUE(session_key);

  // Second run: the stored session comes back and answers the DApp; the user
  // then disconnects it and its row goes.
  std::vector<WcEvent> restored, pinged, requested, deleted;
  std::vector<std::string> request_logs;
  std::vector<std::string> disconnect_logs;
  std::size_t rows_after_disconnect = 99;
  auto second = [&](ActorRun& run) -> asio::awaitable<void> {
    // On start the restored session is reported as SessionSettled before the "restored" log, so
    // waiting for the first Log returns both events.
    restored = co_await run.until<events::Log>();
    // A ping sealed with the restored key on the session topic must be answered with result true;
    // that answer is published[0] of this run.
    run.relay->push(RelayPush{session_topic,
                              seal(*session_key, R"({"id":7,"jsonrpc":"2.0","method":"wc_sessionPing","params":{}})"),
                              0, 1114});
    pinged = co_await run.until<events::SessionPinged>();
    run.relay->push(RelayPush{
        session_topic,
        seal(*session_key,
             R"({"id":6,"jsonrpc":"2.0","method":"wc_sessionRequest","params":{"chainId":"solana:dev","request":{"method":"solana_signMessage","params":{"message":"aGk="}}}})"),
        0, 1108});
    // SessionRequest carries request 6; approving it with "sig" publishes result "sig" as
    // published[1].
    requested = co_await run.until<events::SessionRequest>();
    {
      zere_zover::WcCommand c = cmd::ApproveRequest{Value("sig"), 6};
      co_await run.send(std::move(c));
    }
    request_logs = co_await run.logs_until("WC: request 6");
    {
      zere_zover::WcCommand c = cmd::Disconnect{session_topic};
      co_await run.send(std::move(c));
    }
    // The relay's deletion log comes first and SessionDeleted last; the row is removed by then.
    deleted = co_await run.until<events::SessionDeleted>();
    auto rows = co_await db.store().list_active();
    if (rows) rows_after_disconnect = rows->size();
    {
      // Repeating the Disconnect fails with "session not found", which shows the first one also
      // dropped the session from memory, not only its row.
      zere_zover::WcCommand c = cmd::Disconnect{session_topic};
      co_await run.send(std::move(c));
    }
    disconnect_logs = co_await run.logs_until("WC [" + session_topic.substr(0, 8) + "]: delete session failed");
    run.commands->close();
  };
  {
    ActorRun run;
    run.run(db.store(), second);
    ASSERT_EQ(restored.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<events::SessionSettled>(restored[0]));
    EXPECT_EQ(std::get<events::SessionSettled>(restored[0]).topic, session_topic);
    EXPECT_EQ(std::get<events::SessionSettled>(restored[0]).peer_metadata.name, "Demo");
    EXPECT_EQ(log_text(restored[1]), "info WC: restored 1 session(s)");
    // Only the restored session topic is subscribed; the pairing from the first run is not
    // subscribed again.
    EXPECT_EQ(run.relay->subscribed, std::vector<std::string>{session_topic});

    ASSERT_TRUE(std::holds_alternative<events::SessionPinged>(pinged.back()));
    EXPECT_EQ(open_sealed(*session_key, run.relay->published.at(0).message).find("result")->as_bool(), true);
    ASSERT_TRUE(std::holds_alternative<events::SessionRequest>(requested.back()));
    EXPECT_EQ(std::get<events::SessionRequest>(requested.back()).method, "solana_signMessage");
    EXPECT_EQ(request_logs.back(), "info WC: request 6 approved on relay");
    EXPECT_EQ(open_sealed(*session_key, run.relay->published.at(1).message).find("result")->as_string(), "sig");

    // The relay answer comes first, then the forwarded SessionDeleted.
    const std::string short_t = session_topic.substr(0, 8);
    ASSERT_GE(deleted.size(), 2u);
    EXPECT_EQ(log_text(deleted[deleted.size() - 2]), "info WC [" + short_t + "]: session deleted on relay");
    EXPECT_EQ(std::get<events::SessionDeleted>(deleted.back()).topic, session_topic);
    EXPECT_EQ(rows_after_disconnect, 0u);
    EXPECT_EQ(disconnect_logs.back(),
              "error WC [" + short_t + "]: delete session failed: Protocol error: session not found: " + session_topic);
    // The topic is unsubscribed once, because the repeated Disconnect fails before reaching the
    // relay.
    EXPECT_EQ(run.relay->unsubscribed, std::vector<std::string>{session_topic});
  }
}

// A failed pairing gives three events in order: the pairing log, PairingFailed, then an error log
// repeating its text. The label is the URI's topic, cut to eight characters in logs, or "unknown"
// when no topic could be parsed.
TEST(WcActor, PairingFailuresAreReportedWithTheLabelTopic) {
  ScratchDb db("pairfail");
  // A 64-character topic whose expiryTimestamp of 1 is already past, so the URI parses but is
  // refused as expired.
  const std::string expired = "wc:" + std::string(64, 'f') + "@2?expiryTimestamp=1&symKey=" + kPairKeyHex;
  std::vector<WcEvent> bad, old;
  auto script = [&](ActorRun& run) -> asio::awaitable<void> {
    {
      zere_zover::WcCommand c = cmd::Pair{"https://not-a-pairing-uri"};
      co_await run.send(std::move(c));
    }
    bad = co_await run.until<events::PairingFailed>();
    // next() takes the single event after PairingFailed, which is the error log.
    bad.push_back(co_await run.next());
    {
      zere_zover::WcCommand c = cmd::Pair{expired};
      co_await run.send(std::move(c));
    }
    old = co_await run.until<events::PairingFailed>();
    old.push_back(co_await run.next());
    run.commands->close();
  };
  ActorRun run;
  run.run(db.store(), script);

  ASSERT_EQ(bad.size(), 3u);
  EXPECT_EQ(log_text(bad[0]), "info WC [unknown]: pairing with URI");
  auto& failed = std::get<events::PairingFailed>(bad[1]);
  EXPECT_EQ(failed.topic, "unknown");
  EXPECT_TRUE(failed.error.starts_with("Invalid pairing URI: ")) << failed.error;
  EXPECT_EQ(log_text(bad[2]), "error WC [unknown]: pairing failed: " + failed.error);

  ASSERT_EQ(old.size(), 3u);
  EXPECT_EQ(log_text(old[0]), "info WC [ffffffff]: pairing with URI");
  auto& expired_failed = std::get<events::PairingFailed>(old[1]);
  EXPECT_EQ(expired_failed.topic, std::string(64, 'f'));
  EXPECT_EQ(expired_failed.error,
            "Protocol error: Login code expired - please refresh the DApp page and copy a new connection code");
  // Neither failure subscribes any topic.
  EXPECT_TRUE(run.relay->subscribed.empty());
  // The pairing key never shows in any text.
  for (const auto& e : {bad[0], bad[1], bad[2], old[0], old[1], old[2]}) {
    EXPECT_EQ(log_text(e).find(kPairKeyHex), std::string::npos);
    if (auto* f = std::get_if<events::PairingFailed>(&e)) {
      EXPECT_EQ(f->error.find(kPairKeyHex), std::string::npos);
    }
  }
}

// A malformed URI names its faulty piece, which may be the pairing key itself
// (or a piece of it): no diagnostic line, event or client text carries any
// piece of the query, at any level.
TEST(WcActor, NoPieceOfAPairingUrisQueryReachesALog) {
  // Each URI breaks its query in a different way: a key with no "=", a bare piece with no name,
  // the key given as the expiry value, and a non-hex character inside the key. LogCapture gathers
  // the diagnostic log text, separate from the events the actor sends.
  ScratchDb db("pairquery");
  link_test::LogCapture logs;
  const std::string topic(64, 'a');
  const std::vector<std::string> uris = {
      "wc:" + topic + "@2?symKey" + kPairKeyHex,
      "wc:" + topic + "@2?relay-protocol=irn&" + kPairKeyHex,
      "wc:" + topic + "@2?expiryTimestamp=" + kPairKeyHex + "&symKey=" + kPairKeyHex,
      "wc:" + topic + "@2?symKey=" + kPairKeyHex.substr(0, 40) + "z" + kPairKeyHex.substr(41),
  };
  std::vector<WcEvent> told;
  auto script = [&](ActorRun& run) -> asio::awaitable<void> {
    for (const auto& uri : uris) {
      zere_zover::WcCommand c = cmd::Pair{uri};
      co_await run.send(std::move(c));
      auto events = co_await run.until<events::PairingFailed>();
      told.insert(told.end(), events.begin(), events.end());
      told.push_back(co_await run.next());
    }
    run.commands->close();
  };
  ActorRun run;
  run.run(db.store(), script);
  // Each URI must produce exactly three events, as in the test above.
  ASSERT_EQ(told.size(), 3 * uris.size());
  const std::string logged = logs.text();
  // The failure is still reported in the log, just with no piece of the query in it.
  EXPECT_NE(logged.find("Pairing failed: Invalid pairing URI: malformed query param"), std::string::npos) << logged;
  // "z" stands at position 40 of the broken key: neither it nor its place is told.
  for (const std::string& piece : {kPairKeyHex.substr(0, 16), std::string("'z'"), std::string("position 40")}) {
    // Each piece is checked in the captured log, in every event's log text and in every
    // PairingFailed error.
    EXPECT_EQ(logged.find(piece), std::string::npos) << logged;
    for (const auto& e : told) {
      EXPECT_EQ(log_text(e).find(piece), std::string::npos) << log_text(e);
      if (auto* f = std::get_if<events::PairingFailed>(&e)) {
        EXPECT_EQ(f->error.find(piece), std::string::npos) << f->error;
      }
    }
  }
}

// A payload that cannot be read as base64 only gives a warning, and the actor keeps serving: the
// next proposal still yields SessionProposed. hang_up then closes the relay from its side, which
// ends the actor without the command channel being closed first.
TEST(WcActor, BadRelayMessageIsReportedAndTheNextIsServed) {
  ScratchDb db("relaymsg");
  ScriptedDApp dapp;
  std::vector<std::string> logs;
  std::vector<WcEvent> proposed;
  auto script = [&](ActorRun& run) -> asio::awaitable<void> {
    {
      zere_zover::WcCommand c = cmd::Pair{dapp.uri()};
      co_await run.send(std::move(c));
    }
    co_await run.until<events::PairingSubscribed>();
    run.relay->push(RelayPush{dapp.pairing_topic, "!!not base64", 0, 1100});
    logs = co_await run.logs_until("WC: relay message error");
    run.relay->push(dapp.propose(5));
    proposed = co_await run.until<events::SessionProposed>();
    run.relay->hang_up();
    auto closing = co_await run.logs_until("WC: relay connection closed");
    logs.insert(logs.end(), closing.begin(), closing.end());
  };
  ActorRun run;
  run.run(db.store(), script);

  EXPECT_TRUE(run.ended);
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                         [](const std::string& l) {
                           return l.starts_with("warn WC: relay message error: Decryption failed: ");
                         }),
            logs.end());
  EXPECT_TRUE(std::holds_alternative<events::SessionProposed>(proposed.back()));
  EXPECT_EQ(logs.back(), "warn WC: relay connection closed");
  // Once ended, the daemon's sends fail at once.
  zere_zover::WcCommand late = cmd::Disconnect{"t"};
  // Once the actor has ended, the command channel is closed, so try_send returns false instead of
  // queueing.
  EXPECT_FALSE(run.commands->try_send(error_code{}, std::move(late)));
  EXPECT_FALSE(run.commands->is_open());
}

// Closing the event channel makes forwarding the next event fail, which ends the actor; the script
// never closes the command channel, yet it ends up closed.
TEST(WcActor, EndsWhenTheDaemonDropsTheEventReceiver) {
  ScratchDb db("evclosed");
  ScriptedDApp dapp;
  auto script = [&](ActorRun& run) -> asio::awaitable<void> {
    {
      zere_zover::WcCommand c = cmd::Pair{dapp.uri()};
      co_await run.send(std::move(c));
    }
    co_await run.until<events::PairingSubscribed>();
    run.events->close();
    run.relay->push(dapp.propose(5));  // its SessionProposed cannot be forwarded
    co_return;
  };
  ActorRun run;
  run.run(db.store(), script);
  EXPECT_TRUE(run.ended);
  EXPECT_FALSE(run.commands->is_open());
}

// Each command names a proposal, request or session that does not exist, so each fails without
// storing or publishing anything. Only the two proposal decisions carry a Reply, and it receives
// the failure text.
TEST(WcActor, CommandFailuresAreReportedAndNothingIsStored) {
  ScratchDb db("cmdfail");
  // The human's decisions also hear the failure itself, not only the log.
  std::vector<std::optional<std::string>> replies;
  // Each call makes a new Reply that appends what it is given (the failure text, or an empty
  // optional) to replies.
  auto reply = [&replies] {
    return cmd::Reply([&replies](std::optional<std::string> failure) { replies.push_back(std::move(failure)); });
  };
  struct Case {
    // The command is built anew just before it is sent, since send takes it by move.
    std::function<zere_zover::WcCommand()> command;
    std::vector<std::string> logs;
  };
  const std::vector<Case> cases = {
      {[&] { return cmd::ApproveProposal{"w", "ABCDEFGHIJKL", "solana:dev", 9, reply()}; },
       {"info WC: approving proposal 9 with wallet ABCDEFGHIJKL",
        "error WC: approve proposal failed: Protocol error: no pending proposal: 9"}},
      {[&] { return cmd::RejectProposal{9, reply()}; },
       {"error WC: reject proposal failed: Protocol error: no pending proposal: 9"}},
      {[] { return cmd::ApproveRequest{Value(true), 4}; },
       {"error WC: approve request failed: Protocol error: no pending request: 4"}},
      {[] { return cmd::RejectRequest{4}; },
       {"error WC: reject request failed: Protocol error: no pending request: 4"}},
      {[] { return cmd::Disconnect{"abcdefghijk"}; },
       {"error WC [abcdefgh]: delete session failed: Protocol error: session not found: abcdefghijk"}},
  };
  std::vector<std::vector<std::string>> seen;
  auto script = [&](ActorRun& run) -> asio::awaitable<void> {
    for (const auto& c : cases) {
      zere_zover::WcCommand command = c.command();
      co_await run.send(std::move(command));
      std::vector<std::string> logs;
      // Exactly as many events are read as the row expects log lines, so an extra or missing event
      // shifts every later row and shows up as a mismatch.
      for (std::size_t i = 0; i < c.logs.size(); ++i) logs.push_back(log_text(co_await run.next()));
      seen.push_back(std::move(logs));
    }
    run.commands->close();
  };
  ActorRun run;
  run.run(db.store(), script);
  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(seen[i], cases[i].logs);
  // One reply per decision command, both carrying the failure; the other three commands reply to
  // no one.
  EXPECT_EQ(replies, (std::vector<std::optional<std::string>>{"Protocol error: no pending proposal: 9",
                                                              "Protocol error: no pending proposal: 9"}));
  EXPECT_TRUE(db.rows().empty());
  EXPECT_TRUE(run.relay->published.empty());
}
