// The port's daemon connection against a real daemon in this process: actions
// go out in order without the caller waiting, their answers run only on the
// UI task's drain, a daemon that went away fails requests at once, and a
// daemon that came back is connected to again, unless it serves another file
// than the one the interface reads. Against a stand-in daemon: connections
// dropped while a long reply arrives, and an event connection on another file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "../support/agent_connection.hpp"
#include "../support/temp_dir.hpp"
#include "daemon_call.hpp"
#include "daemon/daemon.hpp"
#include "db/address_book_record.hpp"
#include "port_settle.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/daemon_status.hpp"
#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

namespace daemon_link_test {
namespace {

using vorn::tui::App;
using vorn::tui::DaemonPort;
using vorn::tui::DaemonReply;
using vorn::tui::LinkChange;
using Action = zere_zover::DaemonAction;

const std::string kAnn = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
const std::string kBen = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

struct LinkOnDaemon : ::testing::Test {
  vorn_test::TempDir dir{"vorn-tui-link"};
  std::unique_ptr<dadur::Daemon> daemon;

  void start_daemon(const std::string& database = "vorn.db") {
    dadur::DaemonOptions o;
    o.socket_dir = dir.path() / "s";
    o.database = dir.path() / database;
    o.activity_log = dir.path() / "daemon.log";
    // No relay here: its addresses lead nowhere.
    o.service.relay_base_url = "http://127.0.0.1:9";
    o.service.relay_ws_base_url = "ws://127.0.0.1:9";
    auto started = dadur::Daemon::start(std::move(o));
    ASSERT_TRUE(started.has_value()) << started.error();
    daemon = std::move(*started);
  }
  void TearDown() override {
    if (daemon) daemon->stop();
  }
  // An interface connected to the daemon; its event stream kept unread.
  std::optional<ziza_dodezi::EventReceiver> events_unread;
  App connected_app(std::optional<std::filesystem::path> own_database = std::nullopt) {
    auto [events, received] = ziza_dodezi::event_channel();
    events_unread.emplace(std::move(received));
    auto connected = DaemonPort::connect(daemon->client_socket(), events, 2, std::move(own_database));
    if (!connected) vorn_test::stop_test("cannot connect: " + connected.error().to_string());
    return App::create(vorn_config::Config{}, *connected, daemon->client_socket());
  }
  // Wallet Main on devnet, whose chain is `chain`; its id.
  std::string main_on(std::uint16_t chain) {
    const auto call = [&](Action action) { return vorn_test::daemon_call(daemon->client_socket(), std::move(action)); };
    call(Action{Action::UpdateRpcOverrides{"http://127.0.0.1:" + std::to_string(chain), std::nullopt, std::nullopt}});
    const auto created = call(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}});
    if (created.find("id") == nullptr) vorn_test::stop_test("no wallet id");
    const std::string id = created.find("id")->as_string();
    call(Action{Action::WalletUpdateSettings{id, "devnet", std::nullopt, std::uint64_t{0}}});
    return id;
  }
  // Tends the connection as the UI loop does until it reports `wanted`.
  static bool tend_until(DaemonPort& port, LinkChange wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (port.tend(std::chrono::steady_clock::now()) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(LinkOnDaemon, AnswersComeInOrderOnTheDrainAndALostDaemonIsFoundAgain) {
  start_daemon();
  App app = connected_app();
  DaemonPort& port = *app.port;

  std::vector<std::string> answered;
  std::vector<std::thread::id> answered_on;
  std::vector<DaemonReply> replies;
  const auto note = [&](std::string tag) {
    return [&, tag](App&, DaemonReply reply) {
      answered.push_back(tag);
      answered_on.push_back(std::this_thread::get_id());
      replies.push_back(std::move(reply));
    };
  };
  app.request(Action{Action::AddressBookAdd{"Ann", kAnn, "solana", std::nullopt}}, note("add Ann"));
  app.request(Action{Action::AddressBookAdd{"Ben", kBen, "solana", std::nullopt}}, note("add Ben"));
  app.request(Action{Action::AddressBookList{}}, note("list"));
  EXPECT_TRUE(answered.empty()) << "nothing is answered before the UI task drains";
  ASSERT_TRUE(vorn_test::settle(app, [&] { return answered.size() == 3; }));
  EXPECT_EQ(answered, (std::vector<std::string>{"add Ann", "add Ben", "list"}));
  for (const auto& id : answered_on) EXPECT_EQ(id, std::this_thread::get_id()) << "answers run on the UI task";
  ASSERT_TRUE(replies[2].has_value()) << replies[2].error().to_string();
  auto rows = vorn_db::read_address_book_rows(vorn_json::In{*replies[2]});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 2u) << "the list was asked after both additions were answered";

  // The daemon stops: the loss is seen, and a request is refused at once.
  daemon->stop();
  daemon.reset();
  ASSERT_TRUE(tend_until(port, LinkChange::Lost));
  answered.clear();
  replies.clear();
  app.request(Action{Action::AddressBookList{}}, note("while away"));
  ASSERT_TRUE(vorn_test::settle(app, [&] { return !answered.empty(); }, std::chrono::seconds(2)));
  ASSERT_FALSE(replies[0].has_value());
  EXPECT_EQ(replies[0].error().kind, ziza_dodezi::DaemonClientError::Kind::Closed);

  // It comes back on the same socket: the connection is made again, and carries requests.
  start_daemon();
  ASSERT_TRUE(tend_until(port, LinkChange::Restored));
  answered.clear();
  replies.clear();
  app.request(Action{Action::AddressBookList{}}, note("back"));
  ASSERT_TRUE(vorn_test::settle(app, [&] { return !answered.empty(); }));
  ASSERT_TRUE(replies[0].has_value()) << replies[0].error().to_string();
  rows = vorn_db::read_address_book_rows(vorn_json::In{*replies[0]});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 2u);
}

// An interface reading the daemon's file itself keeps a connection only to a
// daemon serving that very file: one restarted on another file is refused on
// every attempt (naming both files, nothing sent to it), and the right one
// coming back is connected to again.
TEST_F(LinkOnDaemon, ADaemonServingAnotherFileIsNeverConnectedToAndTheRightOneIsFoundAgain) {
  start_daemon();
  App app = connected_app(dir.path() / "vorn.db");
  DaemonPort& port = *app.port;
  daemon->stop();
  daemon.reset();
  ASSERT_TRUE(tend_until(port, LinkChange::Lost));

  start_daemon("other.db");
  ASSERT_TRUE(tend_until(port, LinkChange::OtherDatabase));
  const auto said = port.other_database();
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, ziza_dodezi::DatabaseRefusal::Kind::OtherFile);
  EXPECT_NE(said->text.find("given the database " + (dir.path() / "vorn.db").string()), std::string::npos) << said->text;
  EXPECT_NE(said->text.find("serves " + (dir.path() / "other.db").string()), std::string::npos) << said->text;
  std::vector<DaemonReply> replies;
  app.request(Action{Action::AddressBookAdd{"Ann", kAnn, "solana", std::nullopt}},
              [&](App&, DaemonReply reply) { replies.push_back(std::move(reply)); });
  ASSERT_TRUE(vorn_test::settle(app, [&] { return !replies.empty(); }, std::chrono::seconds(2)));
  ASSERT_FALSE(replies[0].has_value());
  EXPECT_EQ(replies[0].error().kind, ziza_dodezi::DaemonClientError::Kind::Closed);
  // Attempts go on and stay refused, said once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1'500);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(port.tend(std::chrono::steady_clock::now()), LinkChange::None);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto listed = vorn_db::read_address_book_rows(
      vorn_json::In{vorn_test::daemon_call(daemon->client_socket(), Action{Action::AddressBookList{}})});
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty()) << "nothing reached the daemon on the other file";

  daemon->stop();
  daemon.reset();
  start_daemon();
  ASSERT_TRUE(tend_until(port, LinkChange::Restored));
  EXPECT_FALSE(port.other_database().has_value());
  replies.clear();
  app.request(Action{Action::AddressBookList{}}, [&](App&, DaemonReply reply) { replies.push_back(std::move(reply)); });
  ASSERT_TRUE(vorn_test::settle(app, [&] { return !replies.empty(); }));
  EXPECT_TRUE(replies[0].has_value()) << replies[0].error().to_string();
}

// An action that runs on a connection of its own, opened after the daemon was
// replaced by one on another file and before the link noticed, is not sent to
// that daemon: the new connection is judged as the link's own are.
TEST_F(LinkOnDaemon, AnActionApartIsNeverSentToADaemonOnAnotherFileThatReplacedTheRightOne) {
  start_daemon();
  App app = connected_app(dir.path() / "vorn.db");
  DaemonPort& port = *app.port;
  daemon->stop();
  daemon.reset();
  start_daemon("other.db");

  std::vector<DaemonReply> replies;
  app.request(Action{Action::AddressBookAdd{"Ann", kAnn, "solana", std::nullopt}},
              [&](App&, DaemonReply reply) { replies.push_back(std::move(reply)); }, vorn::tui::Lane::Own);
  ASSERT_TRUE(vorn_test::settle(app, [&] { return !replies.empty(); }, std::chrono::seconds(5)));
  ASSERT_FALSE(replies[0].has_value()) << "the action was answered by the daemon on the other file";
  const auto listed = vorn_db::read_address_book_rows(
      vorn_json::In{vorn_test::daemon_call(daemon->client_socket(), Action{Action::AddressBookList{}})});
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty()) << "nothing reached the daemon on the other file";
  ASSERT_TRUE(tend_until(port, LinkChange::OtherDatabase));
  ASSERT_TRUE(port.other_database().has_value());
  EXPECT_EQ(port.other_database()->kind, ziza_dodezi::DatabaseRefusal::Kind::OtherFile);
}

// A port whose first connection meets a daemon on another file does not start.
TEST_F(LinkOnDaemon, TheFirstConnectionToADaemonOnAnotherFileFailsNamingBoth) {
  start_daemon("other.db");
  auto [events, received] = ziza_dodezi::event_channel();
  auto connected = DaemonPort::connect(daemon->client_socket(), events, 2, dir.path() / "vorn.db");
  ASSERT_FALSE(connected.has_value());
  EXPECT_NE(connected.error().detail.find("serves " + (dir.path() / "other.db").string()), std::string::npos)
      << connected.error().debug_text();
}

// A local server that takes connections (the kernel's backlog does) and never
// says a word: every chain read against it hangs until its own time-out.
struct SilentServer {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  SilentServer() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(fd, 512), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
};

// With the chain silent, long actions fill their cap and a bounded queue (one
// more is refused at once, and none of the waiting ones has gone out), while
// a decision goes out and is answered at once.
TEST_F(LinkOnDaemon, ADecisionNeverWaitsBehindLongActionsAndTheirWaitIsBounded) {
  start_daemon();
  SilentServer chain;
  App app = connected_app();
  const std::string id = main_on(chain.port);

  // Eight chain reads run (and hang), sixty-four wait, one more is refused.
  constexpr std::size_t kRunning = 8, kWaiting = 64;
  std::size_t gone_out = 0;
  std::vector<DaemonReply> answered;
  for (std::size_t i = 0; i < kRunning + kWaiting + 1; ++i) {
    app.request(
        Action{Action::WalletBalance{id}}, [&](App&, DaemonReply reply) { answered.push_back(std::move(reply)); },
        vorn::tui::Lane::Own, [&](App&) { ++gone_out; });
  }
  ASSERT_TRUE(vorn_test::settle(app, [&] { return answered.size() == 1 && gone_out == kRunning; }, std::chrono::seconds(5)))
      << answered.size() << " answered, " << gone_out << " gone out";
  ASSERT_FALSE(answered[0].has_value());
  EXPECT_TRUE(vorn::tui::never_started(answered[0].error())) << answered[0].error().to_string();
  EXPECT_EQ(vorn::tui::daemon_failure_text(answered[0].error()),
            "too many actions are waiting for the daemon; try again when some have finished");

  // A decision (on a request the daemon does not hold) goes out and is answered at once.
  bool decision_out = false;
  std::optional<DaemonReply> decided;
  const auto asked = std::chrono::steady_clock::now();
  app.request(
      Action{Action::DenyRequest{"no-such-request"}}, [&](App&, DaemonReply reply) { decided = std::move(reply); },
      vorn::tui::Lane::InOrder, [&](App&) { decision_out = true; });
  ASSERT_TRUE(vorn_test::settle(app, [&] { return decided.has_value(); }, std::chrono::seconds(3)))
      << "the decision waited behind the chain reads";
  EXPECT_TRUE(decision_out);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  EXPECT_EQ(gone_out, kRunning) << "no waiting chain read went out meanwhile";
}

// Sixty-four approved sends hang on a silent chain, each holding its
// connection until the daemon has carried it out; a denial after them still
// reaches the daemon at once, and its agent hears it.
TEST_F(LinkOnDaemon, ADenialNeverWaitsBehindApprovalsUnderWay) {
  start_daemon();
  SilentServer chain;
  App app = connected_app();
  main_on(chain.port);
  const auto call = [&](Action action) { return vorn_test::daemon_call(daemon->client_socket(), std::move(action)); };

  // Sixty-five agents each ask for a send and wait for the human.
  constexpr std::size_t kApproved = 64;
  std::vector<std::unique_ptr<vorn_test::AgentConnection>> agents;
  for (std::size_t i = 0; i <= kApproved; ++i) {
    agents.push_back(std::make_unique<vorn_test::AgentConnection>(daemon->agent_socket()));
    ASSERT_TRUE(agents.back()->ok());
    agents.back()->send_line(R"j({"type":"wallet_send","request_id":"r)j" + std::to_string(i) +
                             R"j(","wallet_name":"Main","recipient":")j" + kAnn + R"j(","amount":"0.1"})j");
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (call(Action{Action::ListRequests{}}).items().size() < kApproved + 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the agents' requests were not all parked";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The human approves sixty-four: each goes out, and its execution hangs on the chain.
  std::size_t approvals_out = 0;
  std::size_t approvals_answered = 0;
  for (std::size_t i = 0; i < kApproved; ++i) {
    app.request(
        Action{Action::ApproveRequest{"r" + std::to_string(i)}}, [&](App&, DaemonReply) { ++approvals_answered; },
        vorn::tui::Lane::InOrder, [&](App&) { ++approvals_out; });
  }
  EXPECT_TRUE(vorn_test::settle(app, [&] { return approvals_out == kApproved; }, std::chrono::seconds(10)))
      << approvals_out << " approvals went out";
  EXPECT_EQ(approvals_answered, 0u) << "the approved sends were to hang on the silent chain";

  // Then denies the last: its agent hears it at once.
  const std::string last = "r" + std::to_string(kApproved);
  std::optional<DaemonReply> denied;
  app.request(Action{Action::DenyRequest{last}}, [&](App&, DaemonReply reply) { denied = std::move(reply); });
  ASSERT_TRUE(vorn_test::settle(app, [&] { return denied.has_value(); }, std::chrono::seconds(2)))
      << "the denial waited behind the approvals under way";
  EXPECT_TRUE(denied->has_value()) << denied->error().to_string();
  EXPECT_EQ(agents.back()->read_line(std::chrono::seconds(2)).value_or("(nothing heard)"),
            R"j({"type":"error","request_id":")j" + last + R"j(","message":"Request denied by user"})j");
}

namespace asio = boost::asio;
using UnixSocket = asio::local::stream_protocol::socket;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The status a daemon serving `file` gives (the file is made when missing).
vorn_json::Value status_naming(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) std::ofstream(file) << "";
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) vorn_test::stop_test("cannot stat " + file.string());
  zere_zover::DaemonStatusResponse status;
  status.pid = static_cast<std::uint32_t>(::getpid());
  status.device_name = "stand-in";
  status.database = file.string();
  status.database_device = static_cast<std::uint64_t>(st.st_dev);
  status.database_inode = static_cast<std::uint64_t>(st.st_ino);
  return zere_zover::to_value(status);
}

// A daemon on `socket`, served on a thread of its own. Each connection (numbered
// as accepted, from 0) gets `greeting` first, then its status answered with
// `status(n)`. ListRequests is answered with a line that never ends, in 8 KiB
// pieces: once 1 MiB of it is out, every other connection is dropped (the
// daemon going away, as its event connection tells), while the pieces go on
// until the link lets go of the connection. Any other action: an empty list.
class StandInDaemon {
 public:
  StandInDaemon(const std::filesystem::path& socket, std::function<vorn_json::Value(std::size_t)> status,
                std::string greeting = {})
      : acceptor_(io_, asio::local::stream_protocol::endpoint(socket.string())), status_(std::move(status)),
        greeting_(std::move(greeting)) {
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~StandInDaemon() {
    io_.stop();
    thread_.join();
  }
  StandInDaemon(const StandInDaemon&) = delete;
  StandInDaemon& operator=(const StandInDaemon&) = delete;

  std::atomic<int> drops{0};  // times the other connections were dropped under a long reply

 private:
  asio::awaitable<void> accept() {
    for (std::size_t n = 0;; ++n) {
      auto [ec, socket] = co_await acceptor_.async_accept(kTuple);
      if (ec) co_return;
      auto shared = std::make_shared<UnixSocket>(std::move(socket));
      open_.push_back(shared);
      asio::co_spawn(io_, serve(n, shared), asio::detached);
    }
  }

  asio::awaitable<void> serve(std::size_t n, std::shared_ptr<UnixSocket> socket) {
    if (!greeting_.empty()) co_await asio::async_write(*socket, asio::buffer(greeting_), kTuple);
    std::string buffer;
    for (;;) {
      auto [ec, got] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer), '\n', kTuple);
      if (ec) co_return;
      auto command = zere_zover::daemon_command_from_text(std::string_view(buffer).substr(0, got - 1));
      buffer.erase(0, got);
      if (!command) co_return;
      const std::string_view name = zere_zover::name(command->action);
      if (name == "ListRequests") {
        co_await endless_reply(socket, command->id);
        co_return;
      }
      const std::string line = zere_zover::to_line(zere_zover::ok_response(
          command->id, name == "DaemonStatus" ? status_(n) : vorn_json::Value::array()));
      auto [written, size] = co_await asio::async_write(*socket, asio::buffer(line), kTuple);
      if (written) co_return;
    }
  }

  asio::awaitable<void> endless_reply(std::shared_ptr<UnixSocket> socket, const std::string& id) {
    const std::string whole = zere_zover::to_line(zere_zover::ok_response(id, vorn_json::Value("PIECES")));
    const std::string head = whole.substr(0, whole.find("PIECES"));
    auto [failed, size] = co_await asio::async_write(*socket, asio::buffer(head), kTuple);
    const std::string piece(8 * 1024, 'x');
    asio::steady_timer pause(io_);
    // Well under the client's longest line, so the line never ends by its own failure.
    constexpr std::size_t kMost = std::size_t{40} << 20, kDropAt = std::size_t{1} << 20;
    for (std::size_t sent = 0; !failed && sent < kMost; sent += piece.size()) {
      std::tie(failed, size) = co_await asio::async_write(*socket, asio::buffer(piece), kTuple);
      if (sent == kDropAt) {
        for (auto& weak : open_) {
          auto other = weak.lock();
          boost::system::error_code ignored;
          if (other && other != socket) other->close(ignored);
        }
        ++drops;
      }
      if (sent % (64 * 1024) == 0) {
        pause.expires_after(std::chrono::milliseconds(1));
        co_await pause.async_wait(kTuple);
      }
    }
    // The line stays open until the link lets go of it.
    char byte = 0;
    co_await socket->async_read_some(asio::buffer(&byte, 1), kTuple);
  }

  asio::io_context io_;
  asio::local::stream_protocol::acceptor acceptor_;
  const std::function<vorn_json::Value(std::size_t)> status_;
  const std::string greeting_;
  std::vector<std::weak_ptr<UnixSocket>> open_;  // on the stand-in's thread only
  std::thread thread_;
};

struct LinkOnStandIn : ::testing::Test {
  vorn_test::TempDir dir{"vorn-tui-stand-in"};
  std::filesystem::path socket = dir.path() / "s" / "vorn.sock";
  std::filesystem::path own = dir.path() / "vorn.db";
  std::filesystem::path other = dir.path() / "other.db";
  void SetUp() override {
    std::filesystem::create_directories(socket.parent_path());
    std::filesystem::permissions(socket.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
};

// The daemon goes away while a long reply to the in-order connection is read
// in many pieces: the link drops its connections under that read. The request
// ends as a lost connection (its answer may be lost), the link lives on and
// connects again, round after round; then it answers as before.
TEST_F(LinkOnStandIn, ALongReplyCutOffByTheLinkDroppingItsConnectionEndsAsLostAndTheLinkConnectsAgain) {
  StandInDaemon daemon(socket, [&](std::size_t) { return status_naming(own); });
  auto [events, received] = ziza_dodezi::event_channel();
  auto connected = DaemonPort::connect(socket, events, 1, own);
  ASSERT_TRUE(connected.has_value()) << connected.error().to_string();
  App app = App::create(vorn_config::Config{}, *connected, socket);
  DaemonPort& port = *app.port;

  // The UI loop's passes: drains and tends, noting what the link reports.
  std::vector<LinkChange> changes;
  const auto pass_until = [&](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      port.drain(app);
      if (const auto change = port.tend(std::chrono::steady_clock::now()); change != LinkChange::None)
        changes.push_back(change);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<DaemonReply> replies;
    changes.clear();
    app.request(Action{Action::ListRequests{}}, [&](App&, DaemonReply reply) { replies.push_back(std::move(reply)); });
    ASSERT_TRUE(pass_until([&] { return !replies.empty(); })) << "the request was never answered";
    ASSERT_FALSE(replies[0].has_value()) << "the endless reply ended";
    EXPECT_EQ(replies[0].error().kind, ziza_dodezi::DaemonClientError::Kind::Closed) << replies[0].error().to_string();
    EXPECT_TRUE(replies[0].error().answer_may_be_lost());
    EXPECT_TRUE(replies[0].error().command_id.has_value());
    ASSERT_TRUE(pass_until([&] { return std::find(changes.begin(), changes.end(), LinkChange::Restored) != changes.end(); }))
        << "the link did not connect again";
    EXPECT_EQ(changes.front(), LinkChange::Lost);
  }
  EXPECT_EQ(daemon.drops.load(), kRounds);
  std::vector<DaemonReply> replies;
  app.request(Action{Action::AddressBookList{}}, [&](App&, DaemonReply reply) { replies.push_back(std::move(reply)); });
  ASSERT_TRUE(pass_until([&] { return !replies.empty(); }));
  EXPECT_TRUE(replies[0].has_value()) << replies[0].error().to_string();
}

// The event connection is judged as the request connection is: when a daemon
// on another file answers it (the daemon replaced between the two), the link
// is refused naming both files, and none of that daemon's events reaches the
// interface.
TEST_F(LinkOnStandIn, TheEventConnectionToADaemonOnAnotherFileIsRefusedAndPassesNoEventOn) {
  const std::string event = zere_zover::to_line(zere_zover::request_received_event("r1", "wallet_send", "from E"));
  StandInDaemon daemon(
      socket, [&](std::size_t connection) { return status_naming(connection == 0 ? own : other); }, event);
  auto [events, received] = ziza_dodezi::event_channel();
  auto connected = DaemonPort::connect(socket, events, 1, own);
  ASSERT_FALSE(connected.has_value()) << "the event connection to the daemon on the other file was used";
  EXPECT_EQ(connected.error().kind, ziza_dodezi::DaemonClientError::Kind::DaemonError) << connected.error().to_string();
  EXPECT_NE(connected.error().detail.find("given the database " + own.string()), std::string::npos)
      << connected.error().detail;
  EXPECT_NE(connected.error().detail.find("serves " + other.string()), std::string::npos) << connected.error().detail;
  EXPECT_FALSE(received.try_receive().has_value()) << "an event of the daemon on the other file was passed on";
}

}  // namespace

}  // namespace daemon_link_test
