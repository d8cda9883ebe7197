// The shared state's pieces: the coroutine lock, the approval table and its
// reply channel, the unlocked-wallet cache and the endpoint of a wallet.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service_fixture.hpp"
#include "wc/chain_id.hpp"

namespace vorn_service {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Suspends only the calling coroutine on a steady timer bound to that coroutine's own executor, so
// other coroutines keep running during the delay. The test thread's blocking sleeps use
// std::this_thread::sleep_for instead.
asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(d);
  co_await t.async_wait(asio::use_awaitable);
}

// Timeline: r1 holds a read guard from 0 to 80ms. The writer asks at 10ms. The late reader asks at
// 30ms, while r1 still reads. The expected order shows r2 entering only after the writer leaves,
// so a queued writer holds back readers that arrive after it. It also shows guards staying valid
// across co_await.
TEST(RwLockTest, AWaitingWriterHoldsBackLaterReadersAndGuardsSurviveSuspension) {
  test::Runtime rt;
  auto shared = std::make_shared<Shared<std::vector<std::string>>>();
  std::mutex mu;
  std::vector<std::string> order;
  // A coroutine may resume on a different thread from the one it started on, so every append to
  // order goes through mu.
  auto note = [&](std::string s) {
    std::lock_guard g(mu);
    order.push_back(std::move(s));
  };
  auto first_reader = [&]() -> asio::awaitable<void> {
    auto g = co_await shared->read();
    note("r1 in");
    // The read guard stays alive across this suspension. The writer must keep waiting for the
    // whole 80ms, not just until the first co_await.
    co_await sleep_for(80ms);  // held across a suspension
    note("r1 out");
  };
  auto writer = [&]() -> asio::awaitable<void> {
    // This 10ms head start makes sure r1 already holds its read guard when the write request
    // arrives.
    co_await sleep_for(10ms);
    auto g = co_await shared->write();
    note("w in");
    g->push_back("written");
    co_await sleep_for(20ms);
    note("w out");
  };
  auto late_reader = [&]() -> asio::awaitable<void> {
    // At 30ms the writer is already queued (it asked at 10ms) and r1 still reads (until 80ms).
    // This is exactly the case where a reader could slip past a waiting writer.
    co_await sleep_for(30ms);
    auto g = co_await shared->read();
    note("r2 sees " + std::to_string(g->size()));
  };
  auto a = asio::co_spawn(rt.io(), first_reader(), asio::use_future);
  auto b = asio::co_spawn(rt.io(), writer(), asio::use_future);
  auto c = asio::co_spawn(rt.io(), late_reader(), asio::use_future);
  a.get();
  b.get();
  c.get();
  // r1 runs 0–80ms and w runs 80–100ms. r2 runs after that and sees the one element the writer
  // pushed.
  EXPECT_EQ(order, (std::vector<std::string>{"r1 in", "r1 out", "w in", "w out", "r2 sees 1"}));
  // try_write succeeds only if no guard is still held, so this proves all three guards were
  // released.
  EXPECT_TRUE(shared->try_write().has_value());
}

// Eight readers start first. Then eight writer/reader pairs are queued behind them. The readers
// must overlap one another, and each writer must run alone.
TEST(RwLockTest, ManyReadersShareAndWritersExclude) {
  test::Runtime rt;
  auto shared = std::make_shared<Shared<int>>(0);
  // inside counts the readers currently holding a guard. most records the highest value inside has
  // reached.
  std::atomic<int> inside{0}, most{0};
  auto reader = [&]() -> asio::awaitable<void> {
    auto g = co_await shared->read();
    int now = ++inside;
    int seen = most.load();
    // Raises most to now only if now is larger. On failure compare_exchange_weak reloads seen, so
    // the loop ends once the store succeeds or another reader has stored a value at least as high.
    // For example, seen=2 and now=3 stores 3, while seen=4 and now=3 stops at once.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    co_await sleep_for(20ms);
    --inside;
  };
  auto writer = [&]() -> asio::awaitable<void> {
    auto g = co_await shared->write();
    // A write guard excludes all readers, so no reader can be counted inside while it is held.
    EXPECT_EQ(inside.load(), 0);
    ++*g;
  };
  std::vector<std::future<void>> all;
  for (int i = 0; i < 8; ++i) all.push_back(asio::co_spawn(rt.io(), reader(), asio::use_future));
  // Gives the first eight readers time to take their read guards together before any writer is
  // queued.
  std::this_thread::sleep_for(5ms);
  for (int i = 0; i < 8; ++i) {
    all.push_back(asio::co_spawn(rt.io(), writer(), asio::use_future));
    all.push_back(asio::co_spawn(rt.io(), reader(), asio::use_future));
  }
  for (auto& f : all) f.get();
  // A peak above one proves that at least two readers held read guards at the same time.
  EXPECT_GT(most.load(), 1);
  // Each of the eight writers increments once, so the value goes from 0 to 8.
  EXPECT_EQ(*shared->try_read().value(), 8);
}

// Builds a wallet-list request carrying the given id. Each test entry then has a request matching
// its own id.
zere_zover::McpRequest wallet_list_request(std::string id) {
  return zere_zover::McpRequest{zere_zover::McpRequest::WalletList{std::move(id)}};
}

// Both entries use the id r1. The table keeps the first one and refuses the second without
// consuming it.
TEST(PendingTest, AnIdAlreadyParkedIsRefusedAndTheFirstRequestStays) {
  test::Runtime rt;
  PendingRequests table;
  auto first = ReplyChannel::make(rt.io().get_executor());
  auto second = ReplyChannel::make(rt.io().get_executor());
  PendingAgentRequest a{"r1", "wallet_list", "List wallets", wallet_list_request("r1"), std::move(first.sender), {}};
  PendingAgentRequest b{"r1", "wallet_list", "Other", wallet_list_request("r1"), std::move(second.sender), {}};
  EXPECT_TRUE(table.insert(std::move(a)));
  // insert takes an rvalue, yet a refused entry is not moved from. The next line checks this
  // through b's unchanged description.
  EXPECT_FALSE(table.insert(std::move(b)));
  EXPECT_EQ(b.description, "Other");  // left with the caller
  // Removing an unknown id yields an empty optional and leaves r1 in place.
  EXPECT_FALSE(table.remove("r2").has_value());
  // remove returns the entry itself. Its description shows that the first insertion is the one
  // that stayed.
  auto taken = table.remove("r1");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->description, "List wallets");
  EXPECT_EQ(table.size(), 0u);
}

// Covers the four ways a reply wait ends: a reply already queued, a dropped sender, a timeout
// followed by a late reply, and a reply sent while the wait is suspended.
TEST(PendingTest, TheReplyArrivesOnceOrTheChannelClosesOrTimesOut) {
  test::Runtime rt;
  {
    auto ch = ReplyChannel::make(rt.io().get_executor());
    // A channel carries one reply. The first send is accepted, and every later send returns false.
    EXPECT_TRUE(ch.sender.send(zere_zover::error_response("r", "approved")));
    EXPECT_FALSE(ch.sender.send(zere_zover::error_response("r", "again")));
    // The reply is already queued, so the wait completes at once rather than after the 5s limit.
    auto out = rt.run(ch.receiver.wait(5s));
    ASSERT_EQ(out.kind, ReplyWait::Received);
    EXPECT_EQ(*out.response, zere_zover::error_response("r", "approved"));
  }
  {
    auto ch = ReplyChannel::make(rt.io().get_executor());
    { ReplySender dropped = std::move(ch.sender); }
    // Dropping the only sender closes the channel. The wait reports Closed immediately instead of
    // timing out.
    EXPECT_EQ(rt.run(ch.receiver.wait(5s)).kind, ReplyWait::Closed);
  }
  {
    auto ch = ReplyChannel::make(rt.io().get_executor());
    // Nothing is sent within 30ms, so the wait times out. The channel itself stays open.
    EXPECT_EQ(rt.run(ch.receiver.wait(30ms)).kind, ReplyWait::TimedOut);
    // A wait that ended decides nothing: whoever took the request out of the
    // table answers, and the next wait receives it, once.
    EXPECT_TRUE(ch.sender.send(zere_zover::error_response("r", "decided just now")));
    auto out = rt.run(ch.receiver.wait(5s));
    ASSERT_EQ(out.kind, ReplyWait::Received);
    EXPECT_EQ(*out.response, zere_zover::error_response("r", "decided just now"));
    EXPECT_FALSE(ch.sender.send(zere_zover::error_response("r", "again")));
    // After its single reply has been taken, the channel reports Closed even though ch.sender
    // still exists.
    EXPECT_EQ(rt.run(ch.receiver.wait(5s)).kind, ReplyWait::Closed);
  }
  {
    auto ch = ReplyChannel::make(rt.io().get_executor());
    // The wait runs on the io context while the test thread sleeps 20ms and then sends, waking a
    // wait that is already suspended.
    auto waiting = asio::co_spawn(rt.io(), ch.receiver.wait(5s), asio::use_future);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ch.sender.send(zere_zover::error_response("r", "while waiting")));
    EXPECT_EQ(waiting.get().kind, ReplyWait::Received);
  }
}

// A watch for a waiter that never leaves: it ends only when cancelled, and says so.
WaiterGone watch_until_cancelled(std::atomic<bool>& ended) {
  // Captures ended by reference, so the atomic must outlive the watch. Each caller keeps it on its
  // own stack until the wait returns.
  return [&ended]() -> asio::awaitable<void> {
    // A deadline of time_point::max never arrives, so only cancellation can end this timer wait.
    asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
    (void)co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
    // as_tuple turns the cancellation error into a value instead of an exception. The coroutine
    // therefore reaches this line and records that it ended.
    ended = true;
  };
}

// wait_until races the reply, a deadline and a watch for the waiter leaving. Whichever ends first
// decides the outcome, and the watch must not outlive the wait.
TEST(PendingTest, AWaitEndsWhenItsWaiterLeavesAndItsWatchEndsWithTheWait) {
  test::Runtime rt;
  // clock.now() plus a limit gives the absolute deadline that wait_until expects.
  const WaitClock& clock = *steady_wait_clock();
  // As on an agent connection: the wait and its watch share one strand.
  auto strand = asio::make_strand(rt.io());
  // Spawns wait_until on the shared strand, drives it to completion and returns its ReplyWait.
  auto wait = [&](ReplyReceiver& receiver, std::chrono::milliseconds limit, WaiterGone gone) {
    return rt.run(asio::co_spawn(strand, receiver.wait_until(clock, clock.now() + limit, std::move(gone)),
                                 asio::use_awaitable));
  };
  {
    auto ch = ReplyChannel::make(strand);
    // A watch that returns at once means the waiter is already gone. The wait reports WaiterLeft
    // despite the 5s limit.
    WaiterGone left = []() -> asio::awaitable<void> { co_return; };
    EXPECT_EQ(wait(ch.receiver, 5s, left), ReplyWait::WaiterLeft);
    // Leaving decides nothing: whoever holds the request may still answer.
    EXPECT_TRUE(ch.sender.send(zere_zover::error_response("r", "answered after all")));
  }
  // before prepares the channel, limit is added to the clock to form the deadline, and ends is the
  // outcome expected.
  struct Case {
    const char* name;
    std::function<void(ReplyChannel&)> before;
    std::chrono::milliseconds limit;
    ReplyWait ends;
  };
  const Case cases[] = {
      {"answered", [](ReplyChannel& ch) { ch.sender.send(zere_zover::error_response("r", "approved")); }, 5s,
       ReplyWait::Received},
      {"sender dropped", [](ReplyChannel& ch) { ReplySender dropped = std::move(ch.sender); }, 5s, ReplyWait::Closed},
      {"timed out", [](ReplyChannel&) {}, 30ms, ReplyWait::TimedOut},
  };
  // Every case uses a watch that ends only when cancelled. watch_ended therefore shows that
  // wait_until cancels its watch on each of these outcomes.
  for (const auto& c : cases) {
    auto ch = ReplyChannel::make(strand);
    c.before(ch);
    std::atomic<bool> watch_ended{false};
    EXPECT_EQ(wait(ch.receiver, c.limit, watch_until_cancelled(watch_ended)), c.ends) << c.name;
    EXPECT_TRUE(watch_ended) << c.name << ": the watch still runs after the wait";
  }
  {
    // An answer from another thread ends a wait that is already asleep.
    auto ch = ReplyChannel::make(strand);
    std::atomic<bool> watch_ended{false};
    // This thread sends from outside the strand while the wait is suspended on it, so the send
    // must wake a waiter across threads.
    std::thread human([&] {
      std::this_thread::sleep_for(20ms);
      ch.sender.send(zere_zover::error_response("r", "while waiting"));
    });
    EXPECT_EQ(wait(ch.receiver, 5s, watch_until_cancelled(watch_ended)), ReplyWait::Received);
    human.join();
    EXPECT_TRUE(watch_ended);
    // After a Received wait the reply can be taken once. The second take_response is empty.
    EXPECT_EQ(*ch.receiver.take_response(), zere_zover::error_response("r", "while waiting"));
    EXPECT_FALSE(ch.receiver.take_response().has_value());
  }
}

// A 300s entry counts at 299.9s but not at exactly 300s. A zero-timeout entry never counts and is
// not kept.
TEST(UnlockedWalletsTest, AnEntryCountsForFewerWholeSecondsThanItsTimeoutThenGoes) {
  auto t0 = std::chrono::steady_clock::now();
  auto now = t0;
  // The clock is a lambda reading now by reference, so assigning now moves the cache's time
  // without sleeping.
  UnlockedWallets cache([&] { return now; });
  const auto id = vorn_codec::uuid_v4();
  const auto never = vorn_codec::uuid_v4();
  cache.insert(id, vorn_wallet::WalletSecrets{vorn_wallet::SecretString("words"), vorn_wallet::SecretBytes(32, 7)}, 300);
  cache.insert(never, vorn_wallet::WalletSecrets{}, 0);
  EXPECT_FALSE(cache.is_unlocked(never));
  now = t0 + 299'900ms;
  EXPECT_TRUE(cache.is_unlocked(id));
  EXPECT_EQ(cache.secrets(id)->seed_phrase.view(), "words");
  // Only id remains, which shows the insert with timeout 0 stored nothing.
  EXPECT_EQ(cache.size(), 1u);  // the zero-timeout entry was dropped
  // The deadline is exclusive: at exactly unlock time plus 300s the entry no longer counts.
  now = t0 + 300s;
  EXPECT_FALSE(cache.is_unlocked(id));
  // purge_expired removes the one expired entry and returns how many it removed.
  EXPECT_EQ(cache.purge_expired(), 1u);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.secrets(id).has_value());
}

// Re-inserting at 8s moves unlocked_at to 8s, so the 10s timeout now runs to 18s. At 15s the entry
// still counts even though 15s have passed since the first insert.
TEST(UnlockedWalletsTest, UnlockingAgainRestartsTheTimer) {
  auto t0 = std::chrono::steady_clock::now();
  auto now = t0;
  UnlockedWallets cache([&] { return now; });
  const auto id = vorn_codec::uuid_v4();
  cache.insert(id, vorn_wallet::WalletSecrets{}, 10);
  now = t0 + 8s;
  cache.insert(id, vorn_wallet::WalletSecrets{}, 10);
  EXPECT_EQ(cache.unlocked_at(id), now);
  now = t0 + 15s;
  EXPECT_TRUE(cache.is_unlocked(id));
  // The second insert replaced the entry for the same id rather than adding another.
  EXPECT_EQ(cache.size(), 1u);
}

class ResolveRpcTest : public test::ServiceFixture {};

TEST_F(ResolveRpcTest, WalletSettingsChooseTheEndpoint) {
  vorn_config::Config config;
  config.wallet.solana.network = vorn_config::SolanaNetwork::Mainnet;
  config.wallet.solana.overrides.mainnet_rpc_url = "https://mine.example/rpc";
  open(config);
  // The configured network is mainnet with an overridden mainnet URL. Rows: no settings gives that
  // URL; a known cluster with its own RPC keeps the RPC and labels it custom; an unknown cluster
  // falls back to the configured network; "DEV" is matched regardless of case; "custom" without a
  // URL gives an empty one.
  struct Case {
    std::optional<std::string> cluster;
    std::optional<std::string> rpc;
    WalletRpc expected;
  } cases[] = {
      {std::nullopt, std::nullopt, {"https://mine.example/rpc", "MAINNET"}},
      {"testnet", "http://own:1", {"http://own:1", "TESTNET (custom RPC)"}},
      {"bogus", "http://own:1", {"http://own:1", "MAINNET (custom RPC)"}},
      {"bogus", std::nullopt, {"https://mine.example/rpc", "MAINNET"}},
      {"DEV", std::nullopt, {"https://api.devnet.solana.com", "DEVNET"}},
      {"custom", std::nullopt, {"", "CUSTOM"}},
  };
  for (const auto& c : cases) {
    vorn_wallet::Wallet w;
    w.custom_cluster = c.cluster;
    w.custom_rpc_url = c.rpc;
    // value_or("-") names the failing row in the message, or "-" when the row has no cluster.
    EXPECT_EQ(cstate().resolve_wallet_rpc(w), c.expected) << c.cluster.value_or("-");
  }
}

// The network a wallet's transfers use is the one it announces to DApps: a
// wallet without its own cluster is on the configured default, not on devnet.
TEST_F(ResolveRpcTest, TheEffectiveNetworkFollowsTheEndpointRule) {
  vorn_config::Config config;
  config.wallet.solana.network = vorn_config::SolanaNetwork::Mainnet;
  open(config);
  // A missing or unknown cluster gives the configured network with is_default true. Any recognised
  // name, including the aliases "dev" and "mainnet-beta", gives is_default false, even when it
  // names the configured network itself.
  struct Case {
    std::optional<std::string> cluster;
    vorn_config::SolanaNetwork network;
    bool is_default;
    std::string chain;
  } cases[] = {
      {std::nullopt, vorn_config::SolanaNetwork::Mainnet, true, std::string(vorn_wc::kSolanaMainnetChainId)},
      {"bogus", vorn_config::SolanaNetwork::Mainnet, true, std::string(vorn_wc::kSolanaMainnetChainId)},
      {"testnet", vorn_config::SolanaNetwork::Testnet, false, std::string(vorn_wc::kSolanaTestnetChainId)},
      {"dev", vorn_config::SolanaNetwork::Devnet, false, std::string(vorn_wc::kSolanaDevnetChainId)},
      {"mainnet-beta", vorn_config::SolanaNetwork::Mainnet, false, std::string(vorn_wc::kSolanaMainnetChainId)},
  };
  for (const auto& c : cases) {
    vorn_wallet::Wallet w;
    w.custom_cluster = c.cluster;
    const EffectiveNetwork got = effective_network(cstate().config.wallet.solana, w);
    EXPECT_EQ(got.network, c.network) << c.cluster.value_or("-");
    EXPECT_EQ(got.is_default, c.is_default) << c.cluster.value_or("-");
    // Turns the network's text form back into a chain id. The chain a wallet announces therefore
    // matches the network its transfers resolve to.
    EXPECT_EQ(vorn_wc::wallet_cluster_to_chain_id(std::string(vorn_config::text_form(got.network))), c.chain)
        << c.cluster.value_or("-");
  }
}

}  // namespace
}  // namespace vorn_service
