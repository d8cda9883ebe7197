/*
 * Drives the daemon's agent socket the way an agent would: a bare request waits for the human's
 * approval, while a request wrapped with a key token is checked against that key's wallets, grants
 * and budget, then run at once, refused, or parked for the human when the key falls back. Each
 * test builds wallets through the fixture on the shared RPC peer, queues per-method faults there,
 * and sends one or more requests. It then reads the agent's answer, the key's amount_used and
 * usage rows, the pending request list and the peer's balances. SetUp clears queued faults, so
 * each test starts without those.
 */
#include <algorithm>
#include <cstdio>
#include <future>

#include <fmt/format.h>

#include "key_route_fixture.hpp"
#include "proto/tx_filter.hpp"

namespace dadur::test {
namespace {

// The wallet is created with no password and never unlocked, yet both the human's send and an
// approved agent send from it must succeed.
TEST_F(KeyRoute, ACleartextWalletSendsWithoutAPassword) {
  auto created = ok_data(Action{Action::WalletCreate{"open", std::nullopt, "solana"}});
  const std::string id = created.find("id")->as_string();
  ok_data(Action{Action::WalletUpdateSettings{id, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
  ok_data(Action{Action::WalletAirdrop{id, 1.0}});
  auto to = ok_data(Action{Action::WalletCreate{"sealed", std::string("pw"), "solana"}});
  const std::string to_address = to.find("address")->as_string();

  // Never unlocked: the human's send goes through, and so does an approved agent request.
  auto sent = ok_data(Action{Action::WalletSend{id, to_address, "0.25"}});
  EXPECT_FALSE(sent.find("signature")->as_string().empty());
  // This request has no key envelope, so it parks until the human approves it; the loop below
  // waits for that before approving.
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(Request{Request::WalletSend{"agent-1", "open", to_address, "0.3"}}));
  // A generous deadline: under a loaded machine parking can take seconds.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!parked("agent-1") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  auto approved = ok_data(Action{Action::ApproveRequest{"agent-1"}});
  EXPECT_TRUE(approved.find("outcome")->find("success")->as_bool()) << json(approved);
  // 0.25 SOL from the human plus 0.3 SOL from the agent is 550,000,000 lamports at the payee.
  EXPECT_EQ(RpcPeer::shared().balance(to_address), 550'000'000u);

  // A password wallet still asks.
  const std::string sealed_id = to.find("id")->as_string();
  // The sealed wallet was created with password "pw" and never unlocked, so a send from it must be
  // refused with PasswordRequired rather than run.
  EXPECT_EQ(command(Action{Action::WalletSend{sealed_id, to_address, "0.1"}}).status,
            zere_zover::DaemonResponseStatus::PasswordRequired);
}

// Twenty concurrent keyed sends race a 0.3 SOL budget; the key must reserve each claim atomically
// so exactly three get through.
TEST_F(KeyRoute, ParallelSendsNeverSpendPastTheKeysBudget) {
  auto from = funded_wallet("payer");
  auto to = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string token = create_key(from.find("id")->as_string(), "0.3");

  // Amounts differ a little so that no two transfers are the same
  // transaction; any three fit the budget, no four do.
  auto lamports = [](int i) { return 90'000'000u + static_cast<unsigned>(i) * 100u; };
  // Each future opens its own agent connection, so the daemon sees twenty requests at once rather
  // than one queue on one socket.
  std::vector<std::future<std::optional<Response>>> answers;
  for (int i = 0; i < 20; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      AgentConnection agent(daemon->agent_socket());
      agent.send_line(send_line(token, "send-" + std::to_string(i), "payer", to.find("address")->as_string(),
                                fmt::format("0.{:09}", lamports(i))));
      return agent.read_response(60s);
    }));
  }
  // Every answer must be either a successful transfer or a key refusal; a failed transfer fails
  // the test.
  int sent = 0, refused = 0;
  std::uint64_t moved = 0;
  for (int i = 0; i < 20; ++i) {
    auto r = answers[i].get();
    ASSERT_TRUE(r.has_value());
    if (auto* t = std::get_if<Response::TransactionResult>(&r->kind)) {
      EXPECT_TRUE(t->success) << t->error.value_or("");
      sent += t->success ? 1 : 0;
      moved += t->success ? lamports(i) : 0;
    } else {
      EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);
      ++refused;
    }
  }
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(refused, 17);
  // The payee holds exactly the lamports of the successful answers, so no refused request moved
  // any funds.
  EXPECT_EQ(RpcPeer::shared().balance(to.find("address")->as_string()), moved);
  // Nothing went to the human.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), 0u);
}

// One key connection in sequence: an in-scope read runs at once, an out-of-scope wallet and an
// over-budget send are refused, and a revoked key stops working.
TEST_F(KeyRoute, KeyRunsAllowedRequestsAtOnceAndRefusesOthers) {
  auto w = funded_wallet("main");
  auto other = ok_data(Action{Action::WalletCreate{"other", std::nullopt, "solana"}});
  const std::string token = create_key(w.find("id")->as_string(), "1");
  AgentConnection agent(daemon->agent_socket());

  // Kept so the same envelope, with request id "d1", can be sent again after revocation.
  zere_zover::McpRequestEnvelope details{token, Request{Request::WalletDetails{"d1", "main"}}};
  agent.send_line(zere_zover::to_json(details));
  auto r = agent.read_response();
  ASSERT_TRUE(r);
  auto* d = std::get_if<Response::WalletDetails>(&r->kind);
  ASSERT_NE(d, nullptr) << zere_zover::to_json(*r);
  EXPECT_EQ(d->address, w.find("address")->as_string());

  // A wallet outside the key's scope.
  zere_zover::McpRequestEnvelope outside{token, Request{Request::WalletBalance{"d2", "other"}}};
  agent.send_line(zere_zover::to_json(outside));
  r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);

  // Over the budget.
  agent.send_line(send_line(token, "d3", "main", other.find("address")->as_string(), "5"));
  r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);

  // A revoked key no longer works.
  auto keys = ok_data(Action{Action::SlkList{}});
  ASSERT_EQ(keys.items().size(), 1u);
  ok_data(Action{Action::SlkRevoke{keys.items()[0].find("id")->as_string()}});
  // "d1" was already used, yet the expected answer is the revocation, so the key's status is
  // judged before the request id's reuse.
  agent.send_line(zere_zover::to_json(details));
  r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_EQ(zere_zover::to_json(*r), R"({"type":"error","request_id":"d1","message":"SLK is Revoked, not active"})");
}

// The key's budget is 0.1 with fallback on, so a 0.5 send is not refused but parked for the human.
TEST_F(KeyRoute, BrokenRuleGoesToTheHumanWhenTheKeyFallsBack) {
  auto w = funded_wallet("main");
  auto other = ok_data(Action{Action::WalletCreate{"other", std::nullopt, "solana"}});
  const std::string token = create_key(w.find("id")->as_string(), "0.1", true);
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(send_line(token, "big", "main", other.find("address")->as_string(), "0.5"));
  // Waits at most 400 × 5 ms for the request to park.
  for (int i = 0; i < 400 && !parked("big"); ++i)
    std::this_thread::sleep_for(5ms);
  // The human is told which key sent it and which of its limits it broke; never the token.
  std::string sent_by;
  // The parked details carry the breach as the key's id, name, code and message; the token itself
  // must appear nowhere in them.
  const std::string details = parked_details("big", &sent_by);
  EXPECT_EQ(sent_by, fmt::format(R"j({{"code":"AMOUNT_EXCEEDS_BUDGET","key_id":"{}","key_name":"agent",)j"
                                 R"j("message":"Requested 0.5 exceeds remaining budget of 0.1 (total: 0.1)"}})j",
                                 active_key_id()));
  EXPECT_EQ(details.find(token), std::string::npos) << details;
  // Approval answers the agent on the same connection that sent the request, with the transaction
  // result.
  ok_data(Action{Action::ApproveRequest{"big"}});
  auto r = agent.read_response(60s);
  ASSERT_TRUE(r);
  auto* t = std::get_if<Response::TransactionResult>(&r->kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(*r);
  EXPECT_TRUE(t->success) << t->error.value_or("");
  // 0.5 SOL is 500,000,000 lamports at the recipient.
  EXPECT_EQ(RpcPeer::shared().balance(other.find("address")->as_string()), 500'000'000u);
}

// Failures that stop a keyed send before a transaction is handed to the chain must leave
// amount_used at "0".
TEST_F(KeyRoute, SendsThatFailBeforeAnythingIsSentLeaveTheBudgetAlone) {
  auto main = funded_wallet("main");
  auto vault = ok_data(Action{Action::WalletCreate{"vault", std::string("pw"), "solana"}});
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to = payee.find("address")->as_string();
  // The key covers both the funded wallet and the password-sealed vault, so the vault case fails
  // on the lock, not on scope.
  const std::string token = create_key(main.find("id")->as_string(), "1", false, {vault.find("id")->as_string()});

  struct Case {
    const char* what;
    std::string wallet, recipient, amount, error_start;
  };
  // Ten decimal places is finer than one lamport (nine places), so the amount is rejected as
  // invalid.
  const Case cases[] = {
      {"recipient that is no address", "main", "not-an-address", "0.1", "Send failed: RPC error: Invalid recipient"},
      {"locked wallet", "vault", to, "0.1", "Wallet is locked"},
      {"amount finer than a lamport", "main", to, "0.0000000001", "Invalid amount: 0.0000000001"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto r = keyed(token, Request{Request::WalletSend{"b" + std::to_string(n++), c.wallet, c.recipient, c.amount}});
    std::string text = zere_zover::to_json(r);
    // Only the start of each error text is matched, since the rest may carry chain detail.
    EXPECT_NE(text.find(c.error_start), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(amount_used(), "0") << c.what;
  }

  // A failure after the transfer went out (the confirmation query fails) keeps the charge.
  vorn_json::Value behind = vorn_json::Value::object();
  behind.set("status", 200);
  behind.set("body", *vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"node is behind"}})"));
  // getSignatureStatuses fails after sendTransaction succeeded, so the transfer is out; the answer
  // reports failure but the 0.1 charge stays.
  fault("getSignatureStatuses", std::move(behind));
  auto r = keyed(token, Request{Request::WalletSend{"b-sent", "main", to, "0.1"}});
  auto* t = std::get_if<Response::TransactionResult>(&r.kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
  EXPECT_FALSE(t->success);
  EXPECT_EQ(amount_used(), "0.1");
  // The payee really received 100,000,000 lamports, confirming the charge matches funds that left.
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
}

// A keyed send's claim on the budget follows where its transaction got to:
// given back when the chain never saw it or failed it, kept when it may have
// landed, and the usage row says how it ended.
TEST_F(KeyRoute, AFailedSendGivesItsBudgetBackOnlyWhenNothingReachedTheChain) {
  // Each case runs in order on one key with budget 10, and amount_used accumulates across cases.
  auto main = funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to = payee.find("address")->as_string();
  const std::string token = create_key(main.find("id")->as_string(), "10");
  const std::string key_id = ok_data(Action{Action::SlkList{}}).items()[0].find("id")->as_string();

  // Builds a fault that answers HTTP 200 with the given JSON-RPC body, so the node seems to reply
  // with an error.
  auto rpc_error_body = [](const char* text) {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("status", 200);
    f.set("body", *vorn_json::parse(text));
    return f;
  };
  // A fault that drops the connection, so the daemon cannot tell whether the node took the
  // transaction.
  auto drop = [] {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("drop", true);
    return f;
  };
  struct Case {
    const char* what;
    std::string amount;
    std::optional<std::pair<std::string, vorn_json::Value>> fault;
    bool success;
    std::string used_after, outcome;
  };
  // Traced: the two "3" sends exceed the 2 SOL funds and are refused in simulation (0); then +0.09
  // = 0.09, +0.1 = 0.19, +0.11 = 0.3, +0.12 = 0.42; the last lands but fails on chain, so its 0.13
  // is returned and 0.42 remains.
  const Case cases[] = {
      {"refused in simulation (insufficient funds)", "3", std::nullopt, false, "0", "failed"},
      {"refused again", "3", std::nullopt, false, "0", "failed"},
      // Amounts differ so that no two transfers are the same payment.
      // The node that refused it holds the signed bytes: it may land.
      {"refused by the node", "0.09",
       std::pair{std::string("sendTransaction"),
                 rpc_error_body(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Transaction simulation failed: Blockhash not found"}})")},
       false, "0.09", "unknown"},
      {"sent", "0.1", std::nullopt, true, "0.19", "success"},
      {"handed over, the connection lost", "0.11", std::pair{std::string("sendTransaction"), drop()}, false, "0.3",
       "unknown"},
      {"sent, the confirmation unknown", "0.12",
       std::pair{std::string("getSignatureStatuses"),
                 rpc_error_body(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"node is behind"}})")},
       false, "0.42", "unknown"},
      {"landed and failed on the chain", "0.13",
       std::pair{std::string("getSignatureStatuses"),
                 rpc_error_body(R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":1},"value":[{"slot":1,"confirmations":null,"err":{"InstructionError":[0,{"Custom":1}]},"confirmationStatus":"finalized"}]}})")},
       false, "0.42", "failed"},  // it paid nothing but the base fee: the claim goes back
  };
  // A new blockhash at every signing, as on a cluster: a send the node refused
  // is not the next one's transaction.
  RpcPeer::shared().control("freshBlockhashes", fields({{"on", true}}));
  int n = 0;
  for (const auto& c : cases) {
    // The fault, when set, is queued just before its own send so it hits that send's call of the
    // method.
    if (c.fault) fault(c.fault->first, c.fault->second);
    auto r = keyed(token, Request{Request::WalletSend{"o" + std::to_string(n++), "main", to, c.amount}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << c.what << ": " << zere_zover::to_json(r);
    EXPECT_EQ(t->success, c.success) << c.what << ": " << t->error.value_or("");
    EXPECT_EQ(amount_used(), c.used_after) << c.what;
    auto uses = ok_data(Action{Action::SlkUsageHistory{key_id}});
    // n was already incremented for this case, so it equals the number of keyed sends so far, one
    // usage row each.
    ASSERT_EQ(uses.items().size(), static_cast<std::size_t>(n)) << c.what;
    // Usage history lists newest first, so index 0 is the send just made.
    const auto& newest = uses.items()[0];
    ASSERT_NE(newest.find("outcome"), nullptr) << c.what << ": " << json(newest);
    EXPECT_EQ(newest.find("outcome")->as_string(), c.outcome) << c.what << ": " << json(newest);
    EXPECT_EQ(newest.find("success")->as_bool(), c.success) << c.what;
  }
  // The blockhash mode is switched back so later tests on the shared peer do not inherit it; SetUp
  // clears only faults.
  RpcPeer::shared().control("freshBlockhashes", fields({{"on", false}}));
}

// Like the parallel budget race, but some sends fail in simulation; their claims must be released
// so the key counts only what moved.
TEST_F(KeyRoute, ParallelSendsThatPartlyFailSpendOnlyWhatWasSent) {
  auto from = funded_wallet("payer");
  auto to = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to_address = to.find("address")->as_string();
  const std::string token = create_key(from.find("id")->as_string(), "0.3");
  // Six of the twenty are refused by the node in simulation: nothing of theirs is sent.
  for (int i = 0; i < 6; ++i) {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("status", 200);
    f.set("body", *vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"node is busy"}})"));
    fault("simulateTransaction", std::move(f));
  }
  auto lamports = [](int i) { return 90'000'000u + static_cast<unsigned>(i) * 100u; };
  std::vector<std::future<std::optional<Response>>> answers;
  for (int i = 0; i < 20; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      AgentConnection agent(daemon->agent_socket());
      agent.send_line(send_line(token, "race-" + std::to_string(i), "payer", to_address,
                                fmt::format("0.{:09}", lamports(i))));
      return agent.read_response(60s);
    }));
  }
  int sent = 0;
  std::uint64_t moved = 0;
  for (int i = 0; i < 20; ++i) {
    auto r = answers[i].get();
    ASSERT_TRUE(r.has_value());
    if (auto* t = std::get_if<Response::TransactionResult>(&r->kind)) {
      sent += t->success ? 1 : 0;
      moved += t->success ? lamports(i) : 0;
    } else {
      EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);
    }
  }
  // At most three succeed, since the budget fits three; fewer is allowed when the faults hit
  // would-be winners.
  EXPECT_LE(sent, 3);
  EXPECT_EQ(RpcPeer::shared().balance(to_address), moved);
  // The key counts exactly what left the wallet...
  auto sol_text = [](std::uint64_t l) {
    std::string frac = fmt::format("{:09}", l % 1'000'000'000u);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return fmt::format("{}", l / 1'000'000'000u) + (frac.empty() ? "" : "." + frac);
  };
  // amount_used must equal the sum that left the wallet, written in the same trimmed form.
  EXPECT_EQ(amount_used(), sol_text(moved));
  // ...so what the failures claimed is spendable again: three sends in all.
  RpcPeer::shared().control("clearFaults");
  // Retries with new amounts until three sends in total succeeded, at most six more tries; each
  // must succeed now that faults are cleared.
  for (int i = 20; sent < 3 && i < 26; ++i) {
    auto r = keyed(token, Request{Request::WalletSend{"after-" + std::to_string(i), "payer", to_address,
                                                      fmt::format("0.{:09}", lamports(i))}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
    ASSERT_TRUE(t->success) << t->error.value_or("");
    ++sent;
  }
  EXPECT_EQ(sent, 3);
  // After three sends about 0.27 SOL is used, leaving under 0.03, so 0.09 must be refused.
  auto over = keyed(token, Request{Request::WalletSend{"over", "payer", to_address, "0.09"}});
  EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(over.kind)) << zere_zover::to_json(over);
}

// The wallet an agent or a page names is resolved once, exactly: an empty
// name or a short id prefix names none, and the human approves the wallet that
// will pay, by name and address, whatever happens to the names meanwhile.
TEST_F(KeyRoute, TheWalletTheHumanApprovesIsTheWalletThatPays) {
  // The agent requests here are bare, so each parks and is shown to the human through the event
  // stream read below.
  auto main = funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to = payee.find("address")->as_string();
  const std::string main_id = main.find("id")->as_string();
  const std::string main_address = main.find("address")->as_string();
  // Opened before the requests so their request_received events are captured.
  auto events = watch_events();

  // An empty name: shown as naming no wallet, and approving it pays nothing.
  AgentConnection empty(daemon->agent_socket());
  // A bare send naming the empty string as wallet.
  empty.send_line(zere_zover::to_json(Request{Request::WalletSend{"empty", "", to, "0.1"}}));
  auto received = events->read_line().value_or("");
  EXPECT_NE(received.find("(no wallet named)"), std::string::npos) << received;
  ok_data(Action{Action::ApproveRequest{"empty"}});
  auto r = empty.read_response(60s);
  ASSERT_TRUE(r.has_value());
  // The empty name must not match any wallet even after approval, and nothing is paid.
  EXPECT_EQ(zere_zover::to_json(*r), R"({"type":"error","request_id":"empty","message":"Wallet '' not found"})");
  EXPECT_EQ(RpcPeer::shared().balance(to), 0u);

  // A named wallet: shown by name and address; renamed and replaced by another
  // "main" while it waits, the one that was shown still pays.
  AgentConnection named(daemon->agent_socket());
  named.send_line(zere_zover::to_json(Request{Request::WalletSend{"named", "main", to, "0.1"}}));
  const std::string shown = fmt::format("Send 0.1 SOL from 'main ({})' to {}", main_address, to);
  // Skips event lines for other requests until the one for "named" arrives, then checks its
  // description.
  for (;;) {
    auto line = events->read_line();
    ASSERT_TRUE(line.has_value()) << "no request_received for 'named'";
    if (line->find("\"named\"") == std::string::npos) continue;
    EXPECT_NE(line->find(shown), std::string::npos) << *line;
    break;
  }
  auto listed = ok_data(Action{Action::ListRequests{}});
  bool seen = false;
  for (const auto& row : listed.items()) {
    if (row.find("id")->as_string() != "named") continue;
    seen = true;
    EXPECT_EQ(row.find("description")->as_string(), shown);
    // The parked row records the wallet's name, address and id at request time, which is what
    // approval pays from.
    EXPECT_EQ(row.find("details")->find("wallet")->as_string(), "main") << json(row);
    EXPECT_EQ(row.find("details")->find("wallet_address")->as_string(), main_address) << json(row);
    EXPECT_EQ(row.find("details")->find("wallet_id")->as_string(), main_id) << json(row);
  }
  EXPECT_TRUE(seen) << json(listed);
  // Renames the shown wallet and creates a new "main" while the request waits; approval must still
  // pay from the original by its id.
  ok_data(Action{Action::WalletRename{main_id, "old main"}});
  auto decoy = funded_wallet("main");
  ok_data(Action{Action::ApproveRequest{"named"}});
  r = named.read_response(60s);
  ASSERT_TRUE(r.has_value());
  auto* t = std::get_if<Response::TransactionResult>(&r->kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(*r);
  EXPECT_TRUE(t->success) << t->error.value_or("");
  // The new "main" keeps exactly its 2 SOL airdrop, so it paid nothing.
  EXPECT_EQ(RpcPeer::shared().balance(decoy.find("address")->as_string()), 2'000'000'000u);
  // The original started at 2 SOL, sent 0.1 plus a fee, so it holds under 1.9 SOL.
  EXPECT_LT(RpcPeer::shared().balance(main_address), 1'900'000'000u);

  // A page's send with an empty wallet id, or an id prefix shorter than the
  // short id, names no wallet either.
  for (const std::string& query : {std::string(), main_id.substr(0, 3)}) {
    EXPECT_EQ(error_of(Action{Action::WalletSend{query, to, "0.1"}}), "Wallet '" + query + "' not found");
  }
  // Only the one approved send of 0.1 SOL reached the payee.
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
}

// The key covers only "main", so the keyed wallet list must omit "other".
TEST_F(KeyRoute, AKeyedReadSeesOnlyTheKeysWalletsAndContacts) {
  auto main = funded_wallet("main");
  ok_data(Action{Action::WalletCreate{"other", std::nullopt, "solana"}});
  ok_data(Action{Action::AddressBookAdd{"alice", "SysvarRent111111111111111111111111111111111", std::nullopt, std::nullopt}});
  const std::string token = create_key(main.find("id")->as_string(), "1");

  auto r = keyed(token, Request{Request::WalletList{"l1"}});
  auto* list = std::get_if<Response::WalletList>(&r.kind);
  ASSERT_NE(list, nullptr) << zere_zover::to_json(r);
  ASSERT_EQ(list->wallets.size(), 1u);
  EXPECT_EQ(list->wallets[0].name, "main");

  // This key may see every address; a key without that scope sees none of them.
  r = keyed(token, Request{Request::AddressBookList{"a1"}});
  auto* contacts = std::get_if<Response::AddressBookEntries>(&r.kind);
  ASSERT_NE(contacts, nullptr) << zere_zover::to_json(r);
  EXPECT_EQ(contacts->contacts.size(), 1u);
  // The narrow key leaves all_addresses unset and gets an empty contact list instead of a refusal.
  Action::SlkCreate narrow;
  narrow.name = "narrow";
  narrow.wallet_ids = {main.find("id")->as_string()};
  narrow.duration_secs = 600;
  narrow.can_balance = true;
  const std::string narrow_token = ok_data(Action{narrow}).find("token")->as_string();
  r = keyed(narrow_token, Request{Request::AddressBookList{"a2"}});
  contacts = std::get_if<Response::AddressBookEntries>(&r.kind);
  ASSERT_NE(contacts, nullptr) << zere_zover::to_json(r);
  EXPECT_TRUE(contacts->contacts.empty());
}

// A request id answered once is rejected on reuse, whether its first use was keyed or bare.
TEST_F(KeyRoute, ARequestIdIsUsedOnceOnTheKeyRouteToo) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  auto first = keyed(token, Request{Request::WalletDetails{"same", "main"}});
  EXPECT_TRUE(std::holds_alternative<Response::WalletDetails>(first.kind)) << zere_zover::to_json(first);
  EXPECT_EQ(zere_zover::to_json(keyed(token, Request{Request::WalletDetails{"same", "main"}})),
            R"({"type":"error","request_id":"same","message":"Request id already used: same"})");

  // An id that waits for the human is not reused under a key either.
  AgentConnection human(daemon->agent_socket());
  human.send_line(zere_zover::to_json(Request{Request::WalletDetails{"asked", "main"}}));
  // The bare request is still waiting for the human; its id must already count as used.
  wait_pending("asked");
  EXPECT_EQ(zere_zover::to_json(keyed(token, Request{Request::WalletDetails{"asked", "main"}})),
            R"({"type":"error","request_id":"asked","message":"Request id already used: asked"})");
}

// Both a successful and a failed keyed read leave a usage row, written before the agent gets its
// answer.
TEST_F(KeyRoute, AKeyedReadRecordsItsUseAndHowItEndedBeforeItIsAnswered) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  auto details = keyed(token, Request{Request::WalletDetails{"r-ok", "main"}});
  EXPECT_TRUE(std::holds_alternative<Response::WalletDetails>(details.kind)) << zere_zover::to_json(details);

  vorn_json::Value down = vorn_json::Value::object();
  down.set("status", 200);
  down.set("body", *vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"node is down"}})"));
  // The node's error makes the balance read fail with a plain error, not a key refusal.
  fault("getBalance", std::move(down));
  auto balance = keyed(token, Request{Request::WalletBalance{"r-failed", "main"}});
  ASSERT_TRUE(std::holds_alternative<Response::Error>(balance.kind)) << zere_zover::to_json(balance);

  // Newest first: the failed balance, then the details; neither charged anything.
  auto keys = ok_data(Action{Action::SlkList{}});
  ASSERT_EQ(keys.items().size(), 1u);
  auto usage = ok_data(Action{Action::SlkUsageHistory{keys.items()[0].find("id")->as_string()}});
  ASSERT_EQ(usage.items().size(), 2u) << json(usage);
  EXPECT_EQ(usage.items()[0].find("operation")->as_string(), "wallet_balance");
  EXPECT_FALSE(usage.items()[0].find("success")->as_bool());
  ASSERT_NE(usage.items()[0].find("error"), nullptr) << json(usage);
  // The usage row keeps the node's error text.
  EXPECT_NE(usage.items()[0].find("error")->as_string().find("node is down"), std::string::npos) << json(usage);
  EXPECT_EQ(usage.items()[1].find("operation")->as_string(), "wallet_details");
  EXPECT_TRUE(usage.items()[1].find("success")->as_bool());
  // Reads are free: neither the success nor the failure charged the budget.
  EXPECT_EQ(amount_used(), "0");
}

// The agent reads the prefix before the engine's whole text, as nested as that is.
TEST_F(KeyRoute, AKeyedBalanceOfAnUnavailableEndpointNestsTheRpcErrorText) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  // Three 503 faults are queued for getBalance; the expected text repeats the "RPC error: " prefix
  // three times before the HTTP status.
  for (int attempt = 0; attempt < 3; ++attempt) {
    vorn_json::Value unavailable = vorn_json::Value::object();
    unavailable.set("status", 503);
    fault("getBalance", std::move(unavailable));
  }
  EXPECT_EQ(zere_zover::to_json(keyed(token, Request{Request::WalletBalance{"r-503", "main"}})),
            R"({"type":"error","request_id":"r-503",)"
            R"("message":"RPC error: RPC error: RPC error: HTTP status 503 Service Unavailable"})");
}

// A key refusal still uses up its request id; with fallback on, the same refusal parks for the
// human instead.
TEST_F(KeyRoute, ARefusedKeyedReadUsesItsIdAndFallsBackOnlyWhenTheKeySaysSo) {
  auto main = funded_wallet("main");
  ok_data(Action{Action::WalletCreate{"other", std::nullopt, "solana"}});
  const std::string strict = create_key(main.find("id")->as_string(), "1");
  auto refused = keyed(strict, Request{Request::WalletBalance{"r-out", "other"}});
  EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(refused.kind)) << zere_zover::to_json(refused);
  EXPECT_EQ(zere_zover::to_json(keyed(strict, Request{Request::WalletDetails{"r-out", "main"}})),
            R"({"type":"error","request_id":"r-out","message":"Request id already used: r-out"})");

  // The strict key is revoked first so active_key_id finds exactly one active key, the lenient
  // one.
  ok_data(Action{Action::SlkRevoke{ok_data(Action{Action::SlkList{}}).items()[0].find("id")->as_string()}});
  const std::string lenient = create_key(main.find("id")->as_string(), "1", true);
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(zere_zover::McpRequestEnvelope{lenient, Request{Request::WalletDetails{"r-ask", "other"}}}));
  // The out-of-scope read parks because the lenient key falls back to approval.
  wait_pending("r-ask");
  std::string sent_by;
  parked_details("r-ask", &sent_by);
  const std::string other_id = ok_data(Action{Action::WalletDetails{"other"}}).find("id")->as_string();
  // The breach names the other wallet by its id, fetched through the human's action.
  EXPECT_EQ(sent_by, fmt::format(R"j({{"code":"WALLET_NOT_IN_SCOPE","key_id":"{}","key_name":"agent",)j"
                                 R"j("message":"Wallet {} is not in SLK scope"}})j",
                                 active_key_id(), other_id));
  ok_data(Action{Action::ApproveRequest{"r-ask"}});
  auto r = agent.read_response(60s);
  ASSERT_TRUE(r);
  auto* d = std::get_if<Response::WalletDetails>(&r->kind);
  ASSERT_NE(d, nullptr) << zere_zover::to_json(*r);
  // Once approved, the details returned are of the out-of-scope wallet the agent named.
  EXPECT_EQ(d->name, "other");
}

// A keyed request is checked in order: the key, its status, the wallet, then
// the amount and the key's limits; the first that fails answers.
TEST_F(KeyRoute, AKeyedSendIsCheckedKeyFirstThenWalletThenAmount) {
  auto main = funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to = payee.find("address")->as_string();
  // A revoked key's token, kept to check that revocation is reported before the wallet is looked
  // at.
  const std::string revoked = create_key(main.find("id")->as_string(), "1");
  ok_data(Action{Action::SlkRevoke{ok_data(Action{Action::SlkList{}}).items()[0].find("id")->as_string()}});
  const std::string token = create_key(main.find("id")->as_string(), "1");
  struct Case {
    std::string token, wallet, amount, answer;
  };
  // Each case breaks an earlier check together with later ones, so the expected answer shows which
  // check runs first: unknown key, then revocation, then wallet, then amount parsing, then the
  // key's limits.
  const Case cases[] = {
      {"slk_unknown", "main", "abc", R"("message":"SLK not found or invalid")"},
      {revoked, "nowhere", "abc", R"("message":"SLK is Revoked, not active")"},
      {token, "nowhere", "abc", R"("message":"Wallet 'nowhere' not found")"},
      {token, "nowhere", "5", R"("message":"Wallet 'nowhere' not found")"},
      {token, "", "0.1", R"("message":"Wallet '' not found")"},
      {token, "main", "abc", R"("message":"Invalid amount: abc")"},
      {token, "main", "5", R"("type":"slk_validation_error")"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every case gets its own request id, so none is refused as a reused id.
    auto r = keyed(c.token, Request{Request::WalletSend{"o" + std::to_string(n++), c.wallet, to, c.amount}});
    const std::string text = zere_zover::to_json(r);
    EXPECT_NE(text.find(c.answer), std::string::npos) << c.wallet << " " << c.amount << ": " << text;
  }
  // No case moved funds to the payee.
  EXPECT_EQ(RpcPeer::shared().balance(to), 0u);
}

// An unparsable amount is a plain error, even on a key that would otherwise fall back to the
// human.
TEST_F(KeyRoute, AnAmountThatIsNoNumberIsRefusedBeforeTheKeysLimits) {
  auto main = funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  // The key falls back to the human, who must not see this request.
  const std::string token = create_key(main.find("id")->as_string(), "1", true);
  // "1e3" in exponent form counts as not a number, the same as "abc".
  for (const std::string amount : {"1e3", "abc"}) {
    auto r = keyed(token, Request{Request::WalletSend{"n-" + amount, "main", payee.find("address")->as_string(), amount}});
    EXPECT_EQ(zere_zover::to_json(r), R"({"type":"error","request_id":"n-)" + amount +
                                          R"(","message":"Invalid amount: )" + amount + R"("})");
  }
  // Nothing was parked and nothing charged.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), 0u);
  EXPECT_EQ(amount_used(), "0");
}

TEST_F(KeyRoute, KeyInfoNamesTheKeysWallets) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  // The key asks about its own token and gets back its wallets by name and address.
  auto r = keyed(token, Request{Request::GetSlkInfo{"i1", token}});
  auto* info = std::get_if<Response::SlkInfo>(&r.kind);
  ASSERT_NE(info, nullptr) << zere_zover::to_json(r);
  ASSERT_TRUE(info->info.has_value());
  ASSERT_GE(info->info->wallets.size(), 1u);
  EXPECT_EQ(info->info->wallets[0].name, "main");
  EXPECT_EQ(info->info->wallets[0].address, main.find("address")->as_string());
}

// On the key route an agent learns only about the key it presents.
TEST_F(KeyRoute, KeyInfoTellsOnlyAboutThePresentedKey) {
  auto main = funded_wallet("main");
  auto vault = ok_data(Action{Action::WalletCreate{"vault", std::nullopt, "solana"}});
  const std::string mine = create_key(main.find("id")->as_string(), "1");
  Action::SlkCreate other;
  other.name = "other agent";
  other.wallet_ids = {vault.find("id")->as_string()};
  other.duration_secs = 3600;
  other.can_balance = true;
  const std::string theirs = ok_data(Action{other}).find("token")->as_string();

  struct Case {
    const char* what;
    std::string token;
    bool found;
  };
  const Case cases[] = {{"no token: the key presented", "", true},
                        {"its own token", mine, true},
                        {"another key's token", theirs, false},
                        {"an unknown token", "slk_unknown", false}};
  int n = 0;
  for (const auto& c : cases) {
    auto r = keyed(mine, Request{Request::GetSlkInfo{"k" + std::to_string(n++), c.token}});
    auto* info = std::get_if<Response::SlkInfo>(&r.kind);
    ASSERT_NE(info, nullptr) << c.what << ": " << zere_zover::to_json(r);
    EXPECT_EQ(info->found, c.found) << c.what;
    const std::string text = zere_zover::to_json(r);
    // "vault" and "other agent" belong only to the other key, so their absence shows none of its
    // data leaked.
    EXPECT_EQ(text.find("vault"), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(text.find("other agent"), std::string::npos) << c.what << ": " << text;
    if (c.found) {
      EXPECT_EQ(info->info->name, "agent") << c.what;
    }
  }
}

// Giving up a key, or asking about it by its token, needs no approval: it
// only takes power away or tells what the token's holder may already do.
TEST_F(KeyRoute, RevokingAndReadingAKeyByItsTokenRunAtOnce) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  // Sends a request without a key envelope and waits only 5 s, so a request that parks for the
  // human shows as "no answer at once".
  auto bare = [this](Request request) {
    AgentConnection agent(daemon->agent_socket());
    agent.send_line(zere_zover::to_json(request));
    auto r = agent.read_response(5s);
    return r ? zere_zover::to_json(*r) : std::string("no answer at once");
  };

  const std::string info = bare(Request{Request::GetSlkInfo{"t1", token}});
  EXPECT_NE(info.find(R"("type":"slk_info","request_id":"t1","found":true)"), std::string::npos) << info;
  EXPECT_NE(info.find(R"("name":"agent")"), std::string::npos) << info;
  // An empty and an unknown token give ids "t-" and "t-slk_unknown", each answering found false
  // with null info.
  for (const std::string& none : {std::string(), std::string("slk_unknown")}) {
    EXPECT_EQ(bare(Request{Request::GetSlkInfo{"t-" + none, none}}),
              R"({"type":"slk_info","request_id":"t-)" + none + R"(","found":false,"info":null})");
  }
  EXPECT_EQ(bare(Request{Request::SlkRevoke{"t2", "slk_unknown"}}),
            R"({"type":"slk_revoked","request_id":"t2","revoked":false,"message":"SLK not found"})");
  // Revoking the key by its own token needs no approval and succeeds.
  EXPECT_EQ(bare(Request{Request::SlkRevoke{"t3", token}}),
            R"({"type":"slk_revoked","request_id":"t3","revoked":true,"message":"SLK revoked"})");
  // The key is revoked now, and nothing waited for the human.
  EXPECT_EQ(zere_zover::to_json(keyed(token, Request{Request::WalletDetails{"t4", "main"}})),
            R"({"type":"error","request_id":"t4","message":"SLK is Revoked, not active"})");
  // None of the bare key requests parked for the human.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), 0u);
  // An id is used once here too.
  EXPECT_EQ(bare(Request{Request::SlkRevoke{"t3", token}}),
            R"({"type":"error","request_id":"t3","message":"Request id already used: t3"})");
  // Everything else without a key still waits.
  AgentConnection waits(daemon->agent_socket());
  // A bare wallet list is not one of the key-token requests, so it parks for approval.
  waits.send_line(zere_zover::to_json(Request{Request::WalletList{"t5"}}));
  wait_pending("t5");
}

// History amounts are written in each transfer's own decimals, with its mint,
// and the amount filters read that same scale.
TEST_F(KeyRoute, HistoryAmountsUseEachMintsOwnDecimals) {
  // Sends a 6-decimal token and SOL before the key exists; the keyed history must still show both.
  auto main = funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to = payee.find("address")->as_string();
  const std::string mint = RpcPeer::shared()
                               .control("createMint", vorn_wallet::test::fields({{"decimals", 6}, {"program", "spl"}}))
                               .find("mint")
                               ->as_string();
  // 10,000,000 raw units at 6 decimals is 10 tokens, enough for the 1.5 sent next.
  RpcPeer::shared().control("mintTo", vorn_wallet::test::fields({{"mint", mint},
                                                                  {"owner", main.find("address")->as_string()},
                                                                  {"amount", 10'000'000}}));
  ok_data(Action{Action::WalletTokenSend{main.find("id")->as_string(), mint, to, "1.5"}});
  ok_data(Action{Action::WalletSend{main.find("id")->as_string(), to, "0.25"}});
  const std::string token = create_key(main.find("id")->as_string(), "1");

  // Runs one keyed history request and returns the sent entries as "amount mint"; the static
  // counter gives each call a fresh request id, since ids are single-use.
  auto history = [&](std::optional<zere_zover::TxFilter> filter) {
    static int asked = 0;
    auto r = keyed(token, Request{Request::WalletTransactions{"h" + std::to_string(asked++), "main", filter}});
    auto* list = std::get_if<Response::WalletTransactions>(&r.kind);
    if (list == nullptr) vorn_test::stop_test("no history: " + zere_zover::to_json(r));
    std::vector<std::string> shown;
    for (const auto& t : list->transactions)
      if (t.direction == "Sent") shown.push_back(t.amount + " " + t.token_mint.value_or("SOL"));
    return shown;
  };
  // Newest first: the SOL send came last; SOL shows nine decimals, the token its own six.
  EXPECT_EQ(history(std::nullopt), (std::vector<std::string>{"0.250000000 SOL", "1.500000 " + mint}));
  zere_zover::TxFilter at_least_one;
  // A minimum of 1 compares against each transfer in its own scale, so 1.5 tokens pass and 0.25
  // SOL does not.
  at_least_one.min_amount = "1";
  EXPECT_EQ(history(at_least_one), (std::vector<std::string>{"1.500000 " + mint}));
  zere_zover::TxFilter at_most_one;
  at_most_one.max_amount = "1";
  EXPECT_EQ(history(at_most_one), (std::vector<std::string>{"0.250000000 SOL"}));
  // The human's history list reads the same amounts.
  auto listed = ok_data(Action{Action::WalletTransactions{main.find("id")->as_string(), 10u, std::nullopt}});
  bool token_seen = false;
  for (const auto& t : listed.items())
    if (t.find("token_mint") && t.find("token_mint")->is_string() && t.find("token_mint")->as_string() == mint) {
      token_seen = true;
      EXPECT_EQ(t.find("amount")->as_string(), "1.500000") << json(t);
    }
  EXPECT_TRUE(token_seen) << json(listed);
}

// A swap's token symbols are resolved to mints before anything reads a mint.
TEST_F(KeyRoute, AKeyedSwapTakesTokenSymbols) {
  // Restarts the daemon so swap routes go to the peer; this must happen before any wallet or key
  // is made.
  restart_with_peer_swaps();
  auto main = funded_wallet("main");
  const std::string mint = vorn_wallet::test::swap_pool_mint(RpcPeer::shared());
  Action::SlkCreate k;
  k.name = "swapper";
  k.wallet_ids = {main.find("id")->as_string()};
  k.duration_secs = 3600;
  k.can_swap = true;
  k.can_balance = true;
  k.total_amount = "1";
  const std::string token = ok_data(Action{k}).find("token")->as_string();
  // The input is given as the symbol "SOL", which must resolve to a mint before the key's checks
  // read it.
  auto r = keyed(token, Request{Request::WalletSwap{"swap-1", "main", "SOL", mint, "0.3", std::nullopt,
                                                     std::string("raydium")}});
  auto* swap = std::get_if<Response::SwapResult>(&r.kind);
  ASSERT_NE(swap, nullptr) << zere_zover::to_json(r);
  EXPECT_TRUE(swap->success) << swap->error.value_or("");
  // The answer names the tokens as the agent did.
  EXPECT_EQ(swap->input_mint, "SOL");
  EXPECT_EQ(swap->output_mint, mint);
  // Swapping 0.3 SOL charges 0.3 of the key's budget.
  EXPECT_EQ(amount_used(), "0.3");
}

// A keyed use that failed is recorded as failed, whatever kind of answer says so.
TEST_F(KeyRoute, AKeyedUseThatFailedIsRecordedAsFailed) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  const std::string key_id = ok_data(Action{Action::SlkList{}}).items()[0].find("id")->as_string();
  // The revoke answer is an slk_revoked with revoked false, not an error type, yet the use must be
  // recorded as failed.
  EXPECT_EQ(zere_zover::to_json(keyed(token, Request{Request::SlkRevoke{"f1", "slk_nothing"}})),
            R"({"type":"slk_revoked","request_id":"f1","revoked":false,"message":"SLK not found"})");
  auto uses = ok_data(Action{Action::SlkUsageHistory{key_id}});
  ASSERT_EQ(uses.items().size(), 1u) << json(uses);
  EXPECT_EQ(uses.items()[0].find("outcome")->as_string(), "failed") << json(uses);
  EXPECT_FALSE(uses.items()[0].find("success")->as_bool()) << json(uses);
}

TEST_F(KeyRoute, AgentHistoryLimitIsCappedBeforeTheRpc) {
  auto main = funded_wallet("main");
  const std::string token = create_key(main.find("id")->as_string(), "1");
  // Clears the peer's call log so only this request's calls are counted.
  RpcPeer::shared().control("clearLog");
  zere_zover::TxFilter filter;
  // A limit far above what the daemon allows; the getSignaturesForAddress call must carry 1000
  // instead.
  filter.limit = 4'000'000'000u;
  auto r = keyed(token, Request{Request::WalletTransactions{"h1", "main", filter}});
  EXPECT_TRUE(std::holds_alternative<Response::WalletTransactions>(r.kind)) << zere_zover::to_json(r);
  vorn_json::Value clear = vorn_json::Value::object();
  clear.set("clear", true);
  auto log = RpcPeer::shared().control("log", clear);
  int asked = 0;
  for (const auto& entry : log.find("log")->items()) {
    const auto* method = entry.find("rpcMethod");
    if (!method || !method->is_string() || method->as_string() != "getSignaturesForAddress") continue;
    ++asked;
    EXPECT_EQ(entry.find("params")->items()[1].find("limit")->as_uint(), 1000u) << json(entry);
  }
  // Exactly one signature query was made.
  EXPECT_EQ(asked, 1);
}

// A bare send approved by the human stores the transaction's signature on its request row.
TEST_F(KeyRoute, AnApprovedTransferRecordsItsSignature) {
  funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(
      Request{Request::WalletSend{"pay", "main", payee.find("address")->as_string(), "0.2"}}));
  wait_pending("pay");
  ok_data(Action{Action::ApproveRequest{"pay"}});
  auto r = agent.read_response(60s);
  ASSERT_TRUE(r);
  auto* t = std::get_if<Response::TransactionResult>(&r->kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(*r);
  ASSERT_TRUE(t->success) << t->error.value_or("");
  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u);
  // The row's signature must equal the one the agent received.
  EXPECT_EQ(rows.items()[0].find("tx_signature")->as_string(), t->signature.value_or("?"));
}

namespace {

// Returns the element at floor(p × n), clamped to the last; for 200 samples and p 0.99 that is
// index 198. An empty list yields 0.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

// Restarts with a 60 s RPC timeout so the 10 s delay on sendTransaction does not end the keyed
// send early.
TEST_F(KeyRoute, HumanActionsAnswerPromptlyWhileAKeyedSendWaitsOnTheChain) {
  // A send that the chain holds for 10 s must not hold the human back.
  daemon->stop();
  daemon.reset();
  auto options = test_options(dir.path());
  options.service.rpc_tuning.http.total_timeout = std::chrono::milliseconds(60'000);
  start(std::move(options));
  auto main = funded_wallet("main");
  auto payee = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string to = payee.find("address")->as_string();
  const std::string token = create_key(main.find("id")->as_string(), "1");
  const std::string key_id = ok_data(Action{Action::SlkList{}}).items()[0].find("id")->as_string();

  vorn_json::Value delay = vorn_json::Value::object();
  delay.set("delayMs", 10'000);
  RpcPeer::shared().control("clearLog");
  // The peer holds the next sendTransaction for 10,000 ms before answering.
  fault("sendTransaction", std::move(delay));
  // Runs the keyed send on another thread, with a 90 s wait so its answer outlasts the delay.
  auto sending = std::async(std::launch::async, [&] {
    return keyed(token, Request{Request::WalletSend{"slow", "main", to, "0.1"}}, 90s);
  });
  // Measure only once the transfer is held at the chain.
  bool held = false;
  // Polls the peer's log for up to 4000 × 5 ms until sendTransaction shows up, so timing starts
  // only while the send is held.
  for (int i = 0; i < 4000 && !held; ++i) {
    const auto log = RpcPeer::shared().control("log");
    ASSERT_NE(log.find("log"), nullptr);
    for (const auto& entry : log.find("log")->items()) {
      const auto* method = entry.find("rpcMethod");
      held = held || (method && method->is_string() && method->as_string() == "sendTransaction");
    }
    if (!held) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(held) << "the keyed send never reached the chain";

  using Clock = std::chrono::steady_clock;
  // Times one human command in milliseconds and checks it answered Ok.
  auto timed = [&](Action action) {
    auto start = Clock::now();
    auto r = command(std::move(action));
    EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::Ok) << r.error.value_or("");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> status_ms, list_ms;
  // Revokes the key whose send is in flight; this must not wait for that send.
  const double revoke_ms = timed(Action{Action::SlkRevoke{key_id}});
  // Samples status and request-list commands for 5 s, well inside the 10 s hold.
  const auto until = Clock::now() + 5s;
  while (Clock::now() < until) {
    status_ms.push_back(timed(Action{Action::DaemonStatus{}}));
    list_ms.push_back(timed(Action{Action::ListRequests{}}));
  }
  // The send must still be pending, or the timings did not overlap the hold.
  const bool still_sending = sending.wait_for(0s) != std::future_status::ready;
  const double status_p99 = percentile(status_ms, 0.99), list_p99 = percentile(list_ms, 0.99);
  std::printf("while a keyed send waited: SlkRevoke %.1f ms; DaemonStatus p99 %.1f ms (n=%zu); "
              "ListRequests p99 %.1f ms (n=%zu)\n",
              revoke_ms, status_p99, status_ms.size(), list_p99, list_ms.size());
  // Records the measured times in the test report.
  RecordProperty("slk_revoke_ms", std::to_string(revoke_ms));
  RecordProperty("daemon_status_p99_ms", std::to_string(status_p99));
  RecordProperty("list_requests_p99_ms", std::to_string(list_p99));
  EXPECT_TRUE(still_sending) << "the send ended before the measurement did";
  // Bounds far above the goal (tens of ms) and far below the 10 s the chain holds the send.
  EXPECT_LT(revoke_ms, 2000.0);
  EXPECT_LT(status_p99, 2000.0);
  EXPECT_LT(list_p99, 2000.0);

  // The revocation holds for the next request; the send under way completes.
  EXPECT_EQ(zere_zover::to_json(keyed(token, Request{Request::WalletDetails{"after", "main"}})),
            R"({"type":"error","request_id":"after","message":"SLK is Revoked, not active"})");
  // The send admitted before revocation still completes successfully.
  auto sent = sending.get();
  auto* t = std::get_if<Response::TransactionResult>(&sent.kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(sent);
  EXPECT_TRUE(t->success) << t->error.value_or("");
}

}  // namespace
}  // namespace dadur::test
