#include "tui/daemon_link.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "client/connection.hpp"
#include "client/served_database.hpp"
#include "tui/panic_hook.hpp"

namespace vorn::tui {

namespace asio = boost::asio;
using ziza_dodezi::DaemonClient;
using ziza_dodezi::DaemonClientError;

namespace {

constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLongestRetry = std::chrono::milliseconds(4'000);
// A daemon whose socket does not answer at once is down.
constexpr auto kReconnectLimit = std::chrono::milliseconds(1'000);

// How long an action on a connection of its own waits for its answer: the
// client's bound, or a shorter one tests set to see a wait run out while the
// daemon keeps working.
std::optional<std::chrono::milliseconds> own_reply_bound() {
  static const std::optional<std::chrono::milliseconds> bound = []() -> std::optional<std::chrono::milliseconds> {
    const char* text = std::getenv("VORN_TUI_REPLY_TIMEOUT_MS_FOR_TESTS");
    if (text == nullptr || *text == '\0') return ziza_dodezi::ClientOptions{}.reply_timeout;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (*end != '\0' || ms <= 0) return ziza_dodezi::ClientOptions{}.reply_timeout;
    return std::chrono::milliseconds(ms);
  }();
  return bound;
}

// Failures that mean the connection itself is gone, not that the daemon said no.
bool connection_failed(const DaemonClientError& e) {
  switch (e.kind) {
    case DaemonClientError::Kind::Connect:
    case DaemonClientError::Kind::Send:
    case DaemonClientError::Kind::Receive:
    case DaemonClientError::Kind::Closed: return true;
    case DaemonClientError::Kind::Serialization:
    case DaemonClientError::Kind::DaemonError:
    case DaemonClientError::Kind::PasswordRequired:
    case DaemonClientError::Kind::UnsafeSocketDir: return false;
  }
  return false;
}

struct Queued {
  zere_zover::DaemonAction action;
  std::function<void(DaemonReply)> done;
  std::function<void()> sent;  // may be empty
};

// The human's decisions: each goes out at once on a connection of its own,
// never behind a long action. An approval is answered only once the daemon
// has carried the request out (a send waits for the chain), so approvals under
// way hold their connections long; a denial is answered at once. Each has a
// way of its own, so no number of approvals under way holds up a denial.
enum class Decision : std::uint8_t { None, Approval, Denial };

Decision decision_of(const zere_zover::DaemonAction& action) {
  const std::string_view kind = zere_zover::name(action);
  if (kind == "ApproveRequest" || kind == "WcApproveProposal") return Decision::Approval;
  if (kind == "DenyRequest" || kind == "WcRejectProposal") return Decision::Denial;
  return Decision::None;
}

// Actions whose execution may take long (the chain, Argon2id, a network peer):
// each runs on a connection of its own. Everything else keeps the order it
// was handed over in.
bool runs_apart(const zere_zover::DaemonAction& action) {
  static constexpr std::array<std::string_view, 15> kApart = {
      "WcConnect",       "WalletCreate", "WalletImport",   "WalletBalance",    "WalletTokenList",
      "WalletTransactions", "WalletSend", "WalletTokenSend", "WalletSwap",     "WalletCloseTokenAccount",
      "WalletAirdrop",   "UnlockWallet", "WalletExportSeed", "WalletChangeProtection", "RelayEnable"};
  const std::string_view kind = zere_zover::name(action);
  return std::find(kApart.begin(), kApart.end(), kind) != kApart.end();
}

// At most this many long actions run at once; more wait for one to finish,
// and at most kMostWaiting wait: one more is refused at once.
constexpr std::size_t kMostApart = 8;
constexpr std::size_t kMostWaiting = 64;
// The daemon takes 256 interface connections, web pages included. Approvals
// under way may hold most of what this interface leaves itself (with its
// request, event, long-action and spare connections it stays under 200), so
// an approval waits only when the daemon could not take it anyway.
constexpr std::size_t kMostApprovals = 160;
// Denials are answered at once: their cap is met only by a flood, and then
// the extra ones wait in their own queue.
constexpr std::size_t kMostDenials = 32;
// Idle connections kept for the next action that runs apart.
constexpr std::size_t kSpareKept = 2;

}  // namespace

struct DaemonLink::Impl : std::enable_shared_from_this<DaemonLink::Impl> {
  Impl(asio::io_context& context, std::filesystem::path path, ziza_dodezi::EventSender tx,
       std::optional<std::filesystem::path> database)
      : io(context), socket(std::move(path)), events(std::move(tx)), own_database(std::move(database)) {}

  asio::io_context& io;
  const std::filesystem::path socket;
  const ziza_dodezi::EventSender events;
  const std::optional<std::filesystem::path> own_database;

  // Touched only on the I/O thread.
  std::optional<DaemonClient> client;
  std::deque<Queued> queue;  // oldest first
  bool pumping = false;
  std::vector<DaemonClient> spare;  // idle connections for actions that run apart
  // One way for long actions, one for approvals and one for denials, each with its cap.
  struct Way {
    std::size_t cap = 0;
    std::deque<Queued> waiting;  // over the cap, oldest first
    std::size_t running = 0;
  };
  Way long_way{kMostApart, {}, 0};
  Way approval_way{kMostApprovals, {}, 0};
  Way denial_way{kMostDenials, {}, 0};
  std::uint64_t generation = 0;  // counts go_down: a connection to a daemon gone is not kept

  mutable std::mutex mu;                             // guards the fields below
  std::optional<ziza_dodezi::EventListener> listener;  // a handle; its task runs on the I/O thread
  bool up = false;
  bool connecting = false;
  bool restored = false;  // an attempt of `tend` succeeded and was not reported yet
  std::optional<ziza_dodezi::DatabaseRefusal> other_database;  // why the last attempt was refused, until one succeeds
  bool other_database_news = false;           // that refusal is new and was not reported yet
  // Touched only by the UI task's `tend`.
  bool loss_reported = false;
  std::chrono::steady_clock::duration retry_after = kFirstRetry;
  std::optional<std::chrono::steady_clock::time_point> next_attempt;

  // On the I/O thread.
  asio::awaitable<std::optional<DaemonClientError>> open_both(std::chrono::milliseconds limit) {
    ziza_dodezi::ClientOptions options;
    options.connect_timeout = limit;
    auto connected = co_await DaemonClient::connect(socket, options);
    if (!connected) co_return std::move(connected.error());
    // Before the connection is kept or any event is listened to; the event
    // connection is judged the same way: the daemon may be replaced between the two.
    if (auto refused = co_await judge(*connected)) co_return refused;
    // A named value: GCC 12 mishandles temporaries in a co_await expression.
    ziza_dodezi::ConnectionJudge judged = [self = shared_from_this()](DaemonClient& connection) {
      return self->judge(connection);
    };
    auto listening = co_await ziza_dodezi::spawn_event_listener(socket, events, limit, std::move(judged));
    if (!listening) co_return std::move(listening.error());
    client.emplace(std::move(*connected));
    const std::scoped_lock lock(mu);
    listener.emplace(std::move(*listening));
    up = true;
    other_database.reset();
    other_database_news = false;
    co_return std::nullopt;
  }

  // On the I/O thread: a new connection is used only once its daemon said it
  // serves the terminal's own file; a refusal is kept and answered as the error.
  asio::awaitable<std::optional<DaemonClientError>> judge(DaemonClient& connection) {
    if (!own_database) co_return std::nullopt;
    auto question = ziza_dodezi::served_database_question();
    auto status = co_await connection.request(std::move(question), ziza_dodezi::kServedDatabaseAnswerLimit);
    const ziza_dodezi::ServedAnswer served = ziza_dodezi::served_answer_of(status);
    // A connection that failed is no daemon's answer: tried again later.
    if (!served && !served.error().cannot_say) co_return std::move(status.error());
    auto same = ziza_dodezi::same_database(socket.parent_path(), *own_database, served);
    if (same) co_return std::nullopt;
    std::string text = same.error().text;
    refuse(std::move(same.error()));
    co_return DaemonClientError::daemon_error(std::move(text));
  }

  // Keeps why the daemon answering was refused; said again only when it changed.
  void refuse(ziza_dodezi::DatabaseRefusal why) {
    const std::scoped_lock lock(mu);
    if (other_database && other_database->kind == why.kind && other_database->text == why.text) return;
    other_database = std::move(why);
    other_database_news = true;
  }

  // On the I/O thread: drops both connections; the event listener is ended so
  // it cannot deliver a stale stream after the new one. A request in flight on
  // the dropped connection ends as Closed, its connection kept until then.
  void go_down() {
    client.reset();
    spare.clear();
    ++generation;
    const std::scoped_lock lock(mu);
    up = false;
    if (listener) listener->abort();
    listener.reset();
  }

  // On the I/O thread: sends the queued actions one after the other.
  asio::awaitable<void> pump() {
    while (!queue.empty()) {
      Queued next = std::move(queue.front());
      queue.pop_front();
      DaemonReply reply = std::unexpected(DaemonClientError::closed());
      const std::uint64_t sent_in = generation;
      if (client && next.sent) next.sent();
      if (client) reply = co_await client->request(std::move(next.action));
      // Dropped meanwhile, the link may already be up again on a new connection.
      if (!reply && connection_failed(reply.error()) && sent_in == generation) go_down();
      next.done(std::move(reply));
    }
    pumping = false;
  }

  // On the I/O thread: one action on an idle or a new connection of its own.
  asio::awaitable<void> run_apart(Way& way, Queued next) {
    const std::uint64_t opened_in = generation;
    std::optional<DaemonClient> own;
    DaemonReply reply = std::unexpected(DaemonClientError::closed());
    if (!spare.empty()) {
      own.emplace(std::move(spare.back()));
      spare.pop_back();
    } else if (client) {
      ziza_dodezi::ClientOptions options;
      options.connect_timeout = kReconnectLimit;
      options.reply_timeout = own_reply_bound();
      auto connected = co_await DaemonClient::connect(socket, options);
      std::optional<DaemonClientError> refused;
      if (connected) refused = co_await judge(*connected);
      if (!connected) {
        reply = std::unexpected(std::move(connected.error()));
      } else if (refused) {
        // Another daemon answers where the terminal's was: nothing is sent
        // to it, and the link is dropped so the reconnection says why.
        reply = std::unexpected(std::move(*refused));
        if (opened_in == generation) go_down();
      } else {
        own.emplace(std::move(*connected));
      }
    }
    if (own && next.sent) next.sent();
    if (own) reply = co_await own->request(std::move(next.action));
    const bool lost = !reply && connection_failed(reply.error());
    // A wait that ran out leaves the daemon there, still at work on the
    // action: only this connection, whose answer may yet come, is dropped.
    const bool late = !reply && reply.error().how_lost() == vorn_core::AnswerLost::NoAnswerInTime;
    if (lost && !late && opened_in == generation) go_down();
    if (!lost && own && opened_in == generation && spare.size() < kSpareKept) spare.push_back(std::move(*own));
    next.done(std::move(reply));
    --way.running;
    start_apart(way);
  }

  // On the I/O thread: starts waiting actions of `way` up to its cap.
  void start_apart(Way& way) {
    while (way.running < way.cap && !way.waiting.empty()) {
      Queued next = std::move(way.waiting.front());
      way.waiting.pop_front();
      ++way.running;
      asio::co_spawn(
          io,
          [self = shared_from_this(), &way, next = std::move(next)]() mutable {
            return self->run_apart(way, std::move(next));
          },
          crash_on_exception);
    }
  }
};

DaemonLink::DaemonLink(asio::io_context& io, std::filesystem::path client_socket, ziza_dodezi::EventSender events,
                       std::optional<std::filesystem::path> own_database)
    : impl_(std::make_shared<Impl>(io, std::move(client_socket), std::move(events), std::move(own_database))) {}

// The I/O thread has stopped by now: the client's socket closes here, before
// its I/O context goes.
DaemonLink::~DaemonLink() {
  close();
  impl_->client.reset();
  impl_->spare.clear();
  impl_->queue.clear();
  impl_->long_way.waiting.clear();
  impl_->approval_way.waiting.clear();
  impl_->denial_way.waiting.clear();
}

void DaemonLink::close() {
  const std::scoped_lock lock(impl_->mu);
  if (impl_->listener) impl_->listener->abort();
}

void DaemonLink::connect(std::chrono::milliseconds limit,
                         std::function<void(std::optional<DaemonClientError>)> done) {
  {
    const std::scoped_lock lock(impl_->mu);
    impl_->connecting = true;
  }
  asio::co_spawn(
      impl_->io,
      [impl = impl_, limit, done = std::move(done)]() -> asio::awaitable<void> {
        auto failed = co_await impl->open_both(limit);
        {
          const std::scoped_lock lock(impl->mu);
          impl->connecting = false;
        }
        done(std::move(failed));
      },
      crash_on_exception);
}

void DaemonLink::submit(zere_zover::DaemonAction action, std::function<void(DaemonReply)> done, Lane lane,
                        std::function<void()> sent) {
  asio::post(impl_->io, [impl = impl_, action = std::move(action), done = std::move(done), lane,
                         sent = std::move(sent)]() mutable {
    const Decision decision = decision_of(action);
    if (decision != Decision::None || lane == Lane::Own || runs_apart(action)) {
      Impl::Way* chosen = &impl->long_way;
      switch (decision) {
        case Decision::None: break;
        case Decision::Approval: chosen = &impl->approval_way; break;
        case Decision::Denial: chosen = &impl->denial_way; break;
      }
      Impl::Way& way = *chosen;
      if (&way == &impl->long_way && way.running >= way.cap && way.waiting.size() >= kMostWaiting) {
        done(std::unexpected(too_many_waiting()));
        return;
      }
      way.waiting.push_back(Queued{std::move(action), std::move(done), std::move(sent)});
      impl->start_apart(way);
      return;
    }
    impl->queue.push_back(Queued{std::move(action), std::move(done), std::move(sent)});
    if (std::exchange(impl->pumping, true)) return;
    asio::co_spawn(impl->io, [impl]() { return impl->pump(); }, crash_on_exception);
  });
}

LinkChange DaemonLink::tend(std::chrono::steady_clock::time_point now) {
  Impl& s = *impl_;
  std::unique_lock lock(s.mu);
  if (std::exchange(s.restored, false)) {
    s.loss_reported = false;
    s.retry_after = kFirstRetry;
    s.next_attempt.reset();
    return LinkChange::Restored;
  }
  if (std::exchange(s.other_database_news, false)) return LinkChange::OtherDatabase;
  if (s.up && s.listener && s.listener->finished()) {
    s.up = false;
    asio::post(s.io, [impl = impl_] { impl->go_down(); });
  }
  if (s.up) return LinkChange::None;
  if (!s.loss_reported) {
    s.loss_reported = true;
    s.next_attempt = now + s.retry_after;
    return LinkChange::Lost;
  }
  if (s.connecting || (s.next_attempt && now < *s.next_attempt)) return LinkChange::None;
  lock.unlock();
  connect(kReconnectLimit, [impl = impl_](std::optional<DaemonClientError> failed) {
    const std::scoped_lock relock(impl->mu);
    if (!failed) {
      impl->restored = true;
      return;
    }
    impl->retry_after = std::min<std::chrono::steady_clock::duration>(impl->retry_after * 2, kLongestRetry);
    impl->next_attempt = std::chrono::steady_clock::now() + impl->retry_after;
  });
  return LinkChange::None;
}

bool DaemonLink::connected() const {
  const std::scoped_lock lock(impl_->mu);
  return impl_->up;
}

std::optional<ziza_dodezi::DatabaseRefusal> DaemonLink::other_database() const {
  const std::scoped_lock lock(impl_->mu);
  return impl_->other_database;
}

void DaemonLink::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(impl_->io, std::move(task), crash_on_exception);
}

}  // namespace vorn::tui
