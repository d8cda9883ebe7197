// The port's daemon connection against a real daemon in this process: actions
// go out in order without the caller waiting, their answers run only on the
// UI task's drain, a daemon that went away fails requests at once, and a
// daemon that came back is connected to again, unless it serves another file
// than the one the interface reads.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/agent_connection.hpp"
#include "../support/temp_dir.hpp"
#include "daemon_call.hpp"
#include "daemon/daemon.hpp"
#include "db/address_book_record.hpp"
#include "port_settle.hpp"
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

}  // namespace

}  // namespace daemon_link_test
