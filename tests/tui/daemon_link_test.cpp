// The port's daemon connection against a real daemon in this process: actions
// go out in order without the caller waiting, their answers run only on the
// UI task's drain, a daemon that went away fails requests at once, and a
// daemon that came back is connected to again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_dir.hpp"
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

  void start_daemon() {
    dadur::DaemonOptions o;
    o.socket_dir = dir.path() / "s";
    o.database = dir.path() / "vorn.db";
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
  auto [events, received] = ziza_dodezi::event_channel();
  auto connected = DaemonPort::connect(daemon->client_socket(), events, 2);
  ASSERT_TRUE(connected.has_value()) << connected.error().to_string();
  App app = App::create(vorn_config::Config{}, *connected, daemon->client_socket());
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

}  // namespace

}  // namespace daemon_link_test
