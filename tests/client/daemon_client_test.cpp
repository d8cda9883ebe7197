/*
 * Runs DaemonClient against a scripted fake daemon on a local socket and checks what it writes,
 * how each reply becomes a result or an error, and what it does with lines that are not its
 * answer. Each test drives one io_context until its coroutine finishes, then inspects the lines
 * the fake received. Warnings are caught through a sink that the Warnings helper installs and
 * removes. Later tests cover timeouts, lost connections, socket-directory checks before and after
 * connecting, the event listener, and where warnings go with no sink set.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/connection.hpp"
#include "client/warnings.hpp"
#include "telemetry/subscriber.hpp"
#include "fake_daemon.hpp"

namespace {

namespace asio = boost::asio;
using ziza_dodezi::DaemonClient;
using ziza_dodezi::DaemonClientError;
using A = zere_zover::DaemonAction;
using Result = std::expected<vorn_json::Value, DaemonClientError>;

// Collects the client's warnings for the length of one test.
class Warnings {
 public:
  // The sink only collects; the target check makes every client warning come from its connection
  // code.
  Warnings() {
    ziza_dodezi::set_warning_sink([this](std::string_view target, std::string_view message) {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(target, "ziza_dodezi::connection");
      seen_.emplace_back(message);
    });
  }
  // Removing the sink keeps later tests from writing into a destroyed object.
  ~Warnings() { ziza_dodezi::set_warning_sink(nullptr); }
  // Returns a copy under the lock, so a caller never reads seen_ while the sink appends.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Connects to the fake daemon, sends one action and returns the result.
Result ask(fake::Script script, zere_zover::DaemonAction action, ziza_dodezi::ClientOptions options = {},
           std::vector<std::string>* received = nullptr, std::optional<ziza_dodezi::EventSender> events = {}) {
  // A fresh io_context and fake daemon per call keeps each case's socket and received lines
  // separate.
  asio::io_context io;
  fake::FakeDaemon daemon(io, std::move(script));
  // Left as a closed error if the coroutine never sets a result.
  Result result = std::unexpected(DaemonClientError::closed());
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto client = co_await DaemonClient::connect(daemon.socket_path, options);
    if (!client) {
      result = std::unexpected(client.error());
      co_return;
    }
    client->set_event_channel(events);
    result = co_await client->request(std::move(action));
    daemon.stop();
  });
  // Copied after fake::run returns, when the fake has recorded every line.
  if (received) *received = daemon.received;
  return result;
}

// The same lines answer every command; "{id}" stands where the answered command's id goes, which
// is what lets these replies match.
fake::Script answering(std::vector<std::string> lines) {
  return fake::Script{{}, [lines](const std::string&) { return lines; }, false};
}

TEST(DaemonClient, WritesOneCommandWithAFreshLowerCaseV4Id) {
  std::vector<std::string> received;
  auto r = ask(answering({R"({"id":"{id}","status":"ok","data":[1]})" "\n"}), {A::WalletBalance{"w1"}}, {},
               &received);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  ASSERT_EQ(received.size(), 1u);
  auto command = zere_zover::daemon_command_from_text(received[0]);
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->action, zere_zover::DaemonAction{A::WalletBalance{"w1"}});
  // 36 characters, version digit '4' at index 14 and no upper-case hex: a lower-case version 4
  // UUID.
  ASSERT_EQ(command->id.size(), 36u);
  EXPECT_EQ(command->id[14], '4');
  EXPECT_EQ(command->id.find_first_of("ABCDEF"), std::string::npos);
  // The exact wire text: id first, then the action as its type and params.
  EXPECT_EQ(received[0], R"({"id":")" + command->id + R"(","action":{"type":"WalletBalance","params":{"wallet_id":"w1"}}})");
}

TEST(DaemonClient, ReplyStatusesBecomeResults) {
  struct Case {
    const char* reply;
    const char* want;  // compact data, or the error's display text
    bool ok;
  } cases[] = {
      {R"({"id":"{id}","status":"ok","data":{"b":1,"a":[true]}})", R"({"b":1,"a":[true]})", true},
      {R"({"id":"{id}","status":"ok"})", "null", true},
      {R"({"id":"{id}","status":"ok","data":null,"error":"ignored"})", "null", true},
      {R"({"id":"{id}","status":"error","error":"Wallet not found"})", "Daemon error: Wallet not found", false},
      {R"({"id":"{id}","status":"error","data":{"x":1}})", "Daemon error: Unknown error", false},
      {R"({"id":"{id}","status":"password_required","data":{"wallet_id":"abc"}})",
       "Password required for wallet abc", false},
      {R"({"id":"{id}","status":"password_required"})", "Password required for wallet ", false},
      {R"({"id":"{id}","status":"password_required","data":{"wallet_id":7}})", "Password required for wallet ",
       false},
      {R"(["{id}","ok",{"k":"v"},null])", R"({"k":"v"})", true},
  };
  // A missing data is null, an error text beside an ok status is ignored, an error status without
  // text becomes "Unknown error", a password_required without a string wallet_id names an empty
  // wallet, and the array form is read as id, status, data and error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto r = ask(answering({std::string(c.reply) + "\n"}), {A::WalletList{}});
    ASSERT_EQ(r.has_value(), c.ok) << (r ? vorn_json::to_compact(*r) : r.error().to_string());
    EXPECT_EQ(r ? vorn_json::to_compact(*r) : r.error().to_string(), c.want);
  }
}

TEST(DaemonClient, ForwardsEventsAndSkipsForeignLinesWhileWaiting) {
  Warnings warnings;
  auto [tx, rx] = ziza_dodezi::event_channel();
  // Of these, only the two events are forwarded: the reply for "other", the empty line and the
  // event lacking data are warned and skipped, while extra fields and a CRLF ending do not stop an
  // event.
  auto r = ask(answering({
                   R"({"event":"request_received","data":{"request_id":"r1","action":"wallet_send","description":"d"}})" "\n",
                   R"({"id":"other","status":"ok","data":1})" "\n",
                   "\n",
                   R"({"event":"shutdown"})" "\n",  // no data: not an event
                   R"({"event":"slk_changed","data":null,"extra":1})" "\r\n",
                   R"({"id":"{id}","status":"ok","data":"mine"})" "\n",
               }),
               {A::ListRequests{}}, {}, nullptr, tx);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(vorn_json::to_compact(*r), "\"mine\"");
  auto first = rx.try_receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->event, zere_zover::DaemonEventType::RequestReceived);
  EXPECT_EQ(first->data.find("request_id")->as_string(), "r1");
  auto second = rx.try_receive();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->event, zere_zover::DaemonEventType::SlkChanged);
  EXPECT_FALSE(rx.try_receive().has_value());
  // The empty line is warned with empty text after the colon.
  EXPECT_EQ(warnings.seen(), (std::vector<std::string>{
                                 "Received response for unknown command: other",
                                 "Unrecognized message from daemon: ",
                                 R"(Unrecognized message from daemon: {"event":"shutdown"})",
                             }));
}

// With no channel set, an event is dropped and the waiting request still gets its reply.
TEST(DaemonClient, EventsWithoutAChannelAreDropped) {
  auto r = ask(answering({R"({"event":"shutdown","data":null})" "\n", R"({"id":"{id}","status":"ok"})" "\n"}),
               {A::DaemonStatus{}});
  ASSERT_TRUE(r.has_value());
}

// The warning keeps the unreadable line but replaces the seed phrase's value with "[REDACTED]".
TEST(DaemonClient, UnreadableLinesAreWarnedWithCredentialsRedacted) {
  Warnings warnings;
  auto r = ask(answering({R"({"seed_phrase":"abandon abandon","id":5})" "\n", R"({"id":"{id}","status":"ok"})" "\n"}),
               {A::WalletList{}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(warnings.seen(),
            (std::vector<std::string>{R"(Unrecognized message from daemon: {"seed_phrase":"[REDACTED]","id":5})"}));
}

// An error reply with an empty id cannot name a command, so it is taken as the answer to the one
// in flight.
TEST(DaemonClient, EmptyIdErrorReplyAnswersTheCommandInFlight) {
  auto r = ask(answering({R"({"id":"","status":"error","error":"Invalid command: unknown variant"})" "\n"}),
               {A::WalletList{}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Daemon error: Invalid command: unknown variant");
}

// A command whose answer was lost with the connection is named by the failure,
// so that its caller can find later what the daemon made of it; one answered
// names none.
TEST(DaemonClient, ConnectionEndings) {
  struct Case {
    fake::Script script;
    std::string want;
    bool answer_lost;
  };
  std::vector<Case> cases;
  // The fake closes without answering: the answer may be lost, so the error names the command.
  cases.push_back({fake::Script{{}, nullptr, true}, "Connection closed", true});
  // Bytes that are not UTF-8 fail the read itself, again with the answer possibly lost.
  cases.push_back({fake::Script{{}, [](const std::string&) { return std::vector<std::string>{"\xff\xfe\n"}; }, false},
                   "Receive failed: stream did not contain valid UTF-8", true});
  // A last line without a line feed still counts.
  cases.push_back({fake::Script{{}, [](const std::string&) {
                                  // No line feed, then the connection closes; the line still
                                  // arrives as the answer, so nothing is lost and no command is
                                  // named.
                                  return std::vector<std::string>{R"({"id":"{id}","status":"error","error":"late"})"};
                                },
                                true},
                   "Daemon error: late", false});
  for (auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::vector<std::string> received;
    auto r = ask(std::move(c.script), {A::WalletList{}}, {}, &received);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.want);
    EXPECT_EQ(r.error().answer_may_be_lost(), c.answer_lost);
    ASSERT_EQ(received.size(), 1u);
    const auto sent = zere_zover::daemon_command_from_text(received[0]);
    ASSERT_TRUE(sent.has_value());
    // command_id is the id actually sent, and only when the answer may be lost.
    EXPECT_EQ(r.error().command_id, c.answer_lost ? std::optional<std::string>(sent->id) : std::nullopt);
  }
}

TEST(DaemonClient, SilentDaemonTimesOut) {
  ziza_dodezi::ClientOptions options;
  // An empty Script answers nothing, so the 150 ms reply timeout decides the result.
  options.reply_timeout = std::chrono::milliseconds(150);
  auto r = ask(fake::Script{}, {A::WalletList{}}, options);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, DaemonClientError::Kind::Receive);
  EXPECT_EQ(r.error().to_string(), "Receive failed: timed out after 150 ms waiting for the daemon");
  EXPECT_TRUE(r.error().command_id.has_value());
  // The daemon is still there: its caller says no answer came in time, not that it left.
  EXPECT_TRUE(r.error().timed_out());
  // timed_out tells a timeout apart from a closed or reset connection, though all three are
  // Receive-side failures.
  EXPECT_FALSE(DaemonClientError::closed().timed_out());
  EXPECT_FALSE(DaemonClientError::receive(ziza_dodezi::io_error_from_errno(ECONNRESET)).timed_out());
}

TEST(DaemonClient, LateReplyOfATimedOutCommandIsSkippedByTheNext) {
  Warnings warnings;
  asio::io_context io;
  int calls = 0;
  std::string first_id;
  // The first command gets no answer; the second gets the late reply to the first, then its own.
  fake::FakeDaemon daemon(io, fake::Script{{}, [&](const std::string& line) {
                                            auto id = zere_zover::daemon_command_from_text(line)->id;
                                            if (++calls == 1) {
                                              first_id = id;
                                              return std::vector<std::string>{};
                                            }
                                            return std::vector<std::string>{
                                                R"({"id":")" + first_id + R"(","status":"ok","data":1})" "\n",
                                                R"({"id":"{id}","status":"ok","data":2})" "\n"};
                                          },
                                          false});
  ziza_dodezi::ClientOptions options;
  options.reply_timeout = std::chrono::milliseconds(100);
  std::vector<std::string> outcomes;
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto client = co_await DaemonClient::connect(daemon.socket_path, options);
    zere_zover::DaemonAction list{A::WalletList{}};
    // r1 times out after 100 ms; its text is not checked.
    auto r1 = co_await client->request(list);
    outcomes.push_back(r1 ? "ok" : r1.error().to_string());
    // The late reply for first_id is skipped with a warning, and r2 still gets its own data, 2.
    auto r2 = co_await client->request(list);
    outcomes.push_back(r2 ? vorn_json::to_compact(*r2) : r2.error().to_string());
    daemon.stop();
  });
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1], "2");
  EXPECT_EQ(warnings.seen(), (std::vector<std::string>{"Received response for unknown command: " + first_id}));
}

TEST(DaemonClient, NoDaemon) {
  vorn_test::TempDir dir;
  asio::io_context io;
  std::string error;
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto client = co_await DaemonClient::connect(dir.path() / "vorn.sock");
    error = client ? "connected" : client.error().to_string();
  });
  EXPECT_EQ(error, "Connection failed: No such file or directory (os error 2)");

  // With a 200-character path that does not exist, the failure comes at connect, before any
  // command is written, so none is named.
  auto once = ziza_dodezi::request_once(std::string(200, 'x'), {A::WalletList{}});
  ASSERT_FALSE(once.has_value());
  EXPECT_EQ(once.error().kind, DaemonClientError::Kind::Connect);
  EXPECT_FALSE(once.error().command_id) << "no command went out";
}

TEST(DaemonClient, RefusesToSendCredentialsThroughAnUnsafeDirectory) {
  asio::io_context io;
  fake::FakeDaemon daemon(io, answering({R"({"id":"{id}","status":"ok"})" "\n"}));
  std::vector<std::string> outcomes;
  fake::run(io, [&]() -> asio::awaitable<void> {
    // Private when connecting; opened to others afterwards.
    auto client = co_await DaemonClient::connect(daemon.socket_path);
    // The directory was private when the first client connected; it is now writable by everyone.
    EXPECT_EQ(::chmod(daemon.dir.path().c_str(), 0777), 0);
    // No new connection is made through it at all.
    auto refused = co_await DaemonClient::connect(daemon.socket_path);
    outcomes.push_back(refused ? "connected" : refused.error().to_string());
    // Named first: a braced temporary passed to a co_await-ed call is destroyed twice by g++ 12.
    zere_zover::DaemonAction unlock{A::UnlockWallet{"w", "hunter2"}};
    zere_zover::DaemonAction list{A::WalletList{}};
    // The already open connection refuses to send the unlock, whose text holds the password; its
    // error leaves out the VORN_SOCKET_DIR hint that a refused connect gives.
    auto secret = co_await client->request(unlock);
    outcomes.push_back(secret ? "sent" : secret.error().to_string());
    // An action without credentials is still sent on the open connection.
    auto harmless = co_await client->request(list);
    outcomes.push_back(harmless ? "sent" : harmless.error().to_string());
    daemon.stop();
  });
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0], "Unsafe socket directory: socket directory " + daemon.dir.path().string() +
                             " is writable by other users; choose another socket directory with VORN_SOCKET_DIR");
  EXPECT_EQ(outcomes[1], "Unsafe socket directory: socket directory " + daemon.dir.path().string() +
                             " is writable by other users");
  EXPECT_EQ(outcomes[2], "sent");
  // Only the list reached the daemon, and the password never appears in what it received.
  ASSERT_EQ(daemon.received.size(), 1u);
  EXPECT_EQ(daemon.received[0].find("hunter2"), std::string::npos);
}

TEST(DaemonClient, ReplacingTheEventChannelReleasesTheOldOne) {
  auto channel = ziza_dodezi::event_channel();
  asio::io_context io;
  fake::FakeDaemon daemon(io, answering({}));
  bool open_while_stored = false;
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto client = co_await DaemonClient::connect(daemon.socket_path);
    client->set_event_channel(std::move(channel.first));
    open_while_stored = !channel.second.closed();
    // Replacing the stored sender with none destroys it; as the only sender, its loss closes the
    // receiver.
    client->set_event_channel(std::nullopt);
    daemon.stop();
  });
  EXPECT_TRUE(open_while_stored);
  EXPECT_TRUE(channel.second.closed());
}

TEST(EventListener, PassesEventsOnSkipsTheRestAndEndsWithTheStream) {
  asio::io_context io;
  fake::Script script;
  // Greeting lines go out as soon as a client connects, before any command.
  script.greeting = {R"({"event":"balance_updated","data":{"wallet_id":"w"}})" "\n",
                     R"({"id":"x","status":"ok"})" "\n", "garbage\n",
                     R"({"event":"relay_state_changed","data":null})" "\n"};
  fake::FakeDaemon daemon(io, script);
  auto channel = ziza_dodezi::event_channel();
  std::vector<zere_zover::DaemonEvent> got;
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto listener = co_await ziza_dodezi::spawn_event_listener(daemon.socket_path, std::move(channel.first));
    EXPECT_TRUE(listener.has_value());
    // Two events come through; the response and the garbage line between them are skipped.
    for (int i = 0; i < 2; ++i) {
      auto e = co_await channel.second.async_receive();
      if (e) got.push_back(*e);
    }
    daemon.stop();
    // Stopping the daemon ends the stream, the listener drops its sender, and the receive yields
    // nothing.
    auto end = co_await channel.second.async_receive();
    EXPECT_FALSE(end.has_value());
    EXPECT_TRUE(listener->finished());
  });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].event, zere_zover::DaemonEventType::BalanceUpdated);
  EXPECT_EQ(got[1].event, zere_zover::DaemonEventType::RelayStateChanged);
  EXPECT_TRUE(channel.second.closed());
}

TEST(EventListener, AbortEndsTheTask) {
  asio::io_context io;
  fake::FakeDaemon daemon(io, fake::Script{});
  auto channel = ziza_dodezi::event_channel();
  bool closed = false;
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto listener = co_await ziza_dodezi::spawn_event_listener(daemon.socket_path, std::move(channel.first));
    // Aborting drops the task's sender, so the waiting receive ends empty.
    listener->abort();
    closed = !(co_await channel.second.async_receive()).has_value();
    daemon.stop();
  });
  EXPECT_TRUE(closed);
}

TEST(EventListener, NoDaemonIsAConnectError) {
  vorn_test::TempDir dir;
  asio::io_context io;
  std::string error;
  auto channel = ziza_dodezi::event_channel();
  fake::run(io, [&]() -> asio::awaitable<void> {
    auto listener = co_await ziza_dodezi::spawn_event_listener(dir.path() / "none.sock", std::move(channel.first));
    error = listener ? "listening" : listener.error().to_string();
  });
  EXPECT_EQ(error, "Connection failed: No such file or directory (os error 2)");
  // A failed connect also releases the sender it was given, so the receiver is closed.
  EXPECT_TRUE(channel.second.closed());
}

}  // namespace

namespace {

// Without a sink of its own, a warning reaches the process's diagnostic
// subscriber under the client's target: every process that uses the client
// reports it.
TEST(ClientWarnings, ReachTheProcessSubscriberWithoutASink) {
  // Static so that the captureless callback can reach them and they outlive the subscriber
  // installed for the whole process.
  static std::mutex mutex;
  static std::vector<std::string> lines;  // guarded by mutex
  vorn_telemetry::SubscriberConfig config;
  // Only warnings and worse from ziza_dodezi targets pass, and show_target puts the target into
  // each line.
  config.filter = vorn_telemetry::Filter::parse_lenient("ziza_dodezi=warn");
  config.show_target = true;
  ASSERT_TRUE(vorn_telemetry::install(vorn_telemetry::Subscriber(config, [](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  })));
  // With no sink, warn goes to the installed subscriber.
  ziza_dodezi::set_warning_sink(nullptr);
  ziza_dodezi::warn("Received response for unknown command: 42");
  std::lock_guard lock(mutex);
  ASSERT_EQ(lines.size(), 1u);
  // The line carries the level, the client's connection target and the message.
  EXPECT_NE(lines[0].find(" WARN ziza_dodezi::connection: Received response for unknown command: 42"), std::string::npos)
      << lines[0];
}

}  // namespace
