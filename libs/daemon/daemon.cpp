#include "daemon/daemon.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include "client/daemon_trust.hpp"
#include "client/socket_dir.hpp"
#include "client/socket_paths.hpp"
#include "client/suspended_process.hpp"
#include "config/device_name.hpp"
#include "config/private_file.hpp"
#include "daemon/client_listener.hpp"
#include "daemon/daemon_lock.hpp"
#include "daemon/database_lock.hpp"
#include "daemon/daemon_state.hpp"
#include "daemon/idle_memory.hpp"
#include "daemon/key_events.hpp"
#include "daemon/relay_listener.hpp"
#include "daemon/stop_target.hpp"
#include "daemon/unsure_sends.hpp"
#include "db/send_db.hpp"
#include "daemon/wc_events.hpp"
#include "db/block_on.hpp"
#include "db/contained_failure.hpp"
#include "db/db_file.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "proto/daemon_messages.hpp"
#include "service/approval.hpp"
#include "telemetry/subscriber.hpp"
#include "wc/actor.hpp"

namespace dadur {

namespace asio = boost::asio;
using vorn_service::StateHandle;

struct Daemon::Impl {
  // First, so destroyed last: the state's senders and the event bus hold
  // channels whose destruction still uses this context's services.
  asio::io_context io;
  DaemonOptions options;
  // Held from start to the end of stop(): no other daemon serves this database
  // file. Before the state and the pool, so destroyed after them: it holds a
  // descriptor of the file, whose closing must wait for their connections.
  std::optional<DatabaseLock> database_lock;
  StateHandle state;
  EventSender events = std::make_shared<EventBus>();
  // The database pool the state's stores share: shut down before io goes.
  std::optional<vorn_db::DbPool> pool;
  // The state's blocking pool, finished before io goes for the same reason.
  std::shared_ptr<vorn_service::BlockingPool> blocking;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  std::shared_ptr<KeyStatusWatch> key_watch;
  std::shared_ptr<Acceptor> agent_acceptor;
  std::shared_ptr<Acceptor> client_acceptor;
  std::shared_ptr<RelayControlChannel> relay_control;
  std::shared_ptr<vorn_wc::WcCommandChannel> wc_commands;
  // Read by drain_wc_events for the daemon's whole life.
  std::shared_ptr<vorn_wc::WcEventChannel> wc_events;
  // Filled by drain_wc_events, read and emptied by the client actions.
  std::shared_ptr<PendingProposals> wc_proposals = std::make_shared<PendingProposals>();
  std::optional<asio::signal_set> signals;
  // Held from start to the end of stop(): only its holder writes or removes the
  // pid file and the sockets.
  std::optional<DaemonLock> lock;

  std::mutex mu;  // guards shutdown_requested and stopped
  std::condition_variable cv;
  bool shutdown_requested = false;
  bool stopped = false;

  std::filesystem::path dir() const { return options.socket_dir; }
  void request_shutdown_flag() {
    {
      std::lock_guard lock(mu);
      shutdown_requested = true;
    }
    cv.notify_all();
  }
};

namespace {

std::expected<vorn_config::Config, std::string> load_config(const vorn_db::ConfigDb& db) {
  auto row = vorn_db::block_on(db.get_all());
  if (!row) return std::unexpected(row.error().to_string());
  if (!*row) return vorn_config::Config::defaults();
  auto config = vorn_config::Config::from_json((*row)->settings_json, (*row)->keybindings_json,
                                               (*row)->wallet_config_json);
  // A stored text that no longer reads gives the whole default configuration.
  return config ? std::move(*config) : vorn_config::Config::defaults();
}

std::uint64_t random_seed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) | rd();
}

std::expected<std::shared_ptr<Acceptor>, std::string> bind_listener(asio::io_context& io,
                                                                    const std::filesystem::path& path,
                                                                    std::string_view target, std::string_view what) {
  auto bound = bind_private_listener(asio::make_strand(io), path);
  if (!bound) {
    vorn_telemetry::error(target, fmt::format("Failed to bind {} socket: {}", what, bound.error()),
                          {{"path", path.string()}});
    return std::unexpected(bound.error());
  }
  vorn_telemetry::info(target, fmt::format("{} socket listening", what == "agent" ? "Agent" : "Client"),
                       {{"path", path.string()}});
  return std::make_shared<Acceptor>(std::move(*bound));
}

// The full check of a database file that open did not check (the last run
// stopped cleanly); a damage it finds stops writes and reaches the human
// through the status (storage_notice).
asio::awaitable<void> check_database_after_start(vorn_db::RequestDb db) {
  auto checked = co_await db.check_for_damage();
  if (!checked)
    vorn_telemetry::warn(kLogTarget, "Could not check the database file after start: " + checked.error().to_string());
}

}  // namespace

std::expected<std::unique_ptr<Daemon>, std::string> Daemon::start(DaemonOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  const auto dir = impl->dir();
  vorn_telemetry::info(kLogTarget, "Starting VORN daemon");

  if (auto ready = ziza_dodezi::ensure_private_socket_dir(dir); !ready)
    return std::unexpected(fmt::format("{}; {}", ready.error().to_string(), ziza_dodezi::kChooseSocketDirHint));
  auto lock = DaemonLock::acquire(dir);
  if (!lock) return std::unexpected(lock.error().to_string());
  impl->lock.emplace(std::move(*lock));
  auto database = impl->options.database ? std::expected<std::filesystem::path, vorn_db::DbError>(*impl->options.database)
                                         : vorn_db::default_db_path();
  if (!database) return std::unexpected(database.error().to_string());
  if (auto made = vorn_db::create_parent_dirs(*database); !made) return std::unexpected(made.error().to_string());
  auto database_lock = DatabaseLock::acquire(*database, dir);
  if (!database_lock) return std::unexpected(database_lock.error());
  impl->database_lock.emplace(std::move(*database_lock));
  if (auto written = vorn_config::write_private_file(ziza_dodezi::pid_file_path(dir), std::to_string(::getpid()));
      !written)
    return std::unexpected("cannot write pid file: " + written.error().message());

  auto db = vorn_db::block_on(vorn_db::RequestDb::open(*database));
  if (!db) return std::unexpected(db.error().to_string());
  const vorn_db::RequestDb checked_db = *db;
  // A file found damaged at open is served for reading only, as it is: the
  // human can still list the wallets and take their seeds out.
  if (!db->pool().writes_refused()) {
    if (auto migrated = vorn_db::block_on(vorn_db::run_all_migrations(db->pool())); !migrated)
      return std::unexpected(migrated.error().to_string());
    // Nobody waits for a request an earlier daemon stored: none stays approvable.
    auto closed = vorn_db::block_on(vorn_service::close_unwaited_requests(*db));
    if (!closed) return std::unexpected(closed.error().to_string());
    if (*closed > 0)
      vorn_telemetry::info(kLogTarget, "Closed requests that no agent waits for any more",
                           {{"count", std::to_string(*closed)}});
    // Approved requests a stop interrupted: sent ones are settled from the chain, unsent ones failed.
    if (auto interrupted = vorn_db::block_on(vorn_db::SendDb(db->pool()).close_interrupted_requests()); !interrupted)
      return std::unexpected(interrupted.error().to_string());
    else if (interrupted->unsent + interrupted->unsure + interrupted->settled + interrupted->claims_given_back > 0)
      vorn_telemetry::info(kLogTarget, "Closed approved requests a stop interrupted",
                           {{"not_sent", std::to_string(interrupted->unsent)},
                            {"may_have_landed", std::to_string(interrupted->unsure)},
                            {"ended_as_their_send", std::to_string(interrupted->settled)},
                            {"key_claims_given_back", std::to_string(interrupted->claims_given_back)}});
  }
  vorn_db::DbPool pool = db->pool();
  impl->pool = pool;
  vorn_db::ConfigDb config_db(pool);
  vorn_db::DeviceDb device_db(pool);
  auto config = load_config(config_db);
  if (!config) return std::unexpected(config.error());

  auto stored_seed = vorn_db::block_on(device_db.get_device_seed());
  std::uint64_t seed = stored_seed && *stored_seed ? **stored_seed : random_seed();
  auto stored_id = vorn_db::block_on(device_db.get_device_id());
  vorn_codec::Uuid device_id = stored_id && *stored_id ? **stored_id : vorn_codec::uuid_v4();
  std::string device_name = vorn_config::device_name_from_seed(seed);
  (void)vorn_db::block_on(device_db.init_device(seed, device_id));

  const bool relay_enabled = config->settings.relay_enabled;
  const auto client_path = dir / std::string(zere_zover::kClientSocketName);
  const auto agent_path = dir / std::string(kAgentSocketName);
  // The relay-control queue exists before anything can use it. The WalletConnect
  // command sender stays absent until an actor serves it.
  impl->relay_control = std::make_shared<RelayControlChannel>(impl->io.get_executor(), kRelayControlCapacity);
  OpenedState opened = open_state(StateSeed{std::move(*config), std::move(*db), std::move(device_db),
                                            std::move(config_db), impl->options.relay_credential, device_id,
                                            device_name, client_path.string(), impl->options.service},
                                  relay_control_sender(impl->relay_control));
  impl->state = opened.state;
  impl->blocking = opened.blocking;
  vorn_telemetry::info(kLogTarget, "Daemon initialized", {{"device", device_name}});

  impl->work.emplace(impl->io.get_executor());
  Impl* self = impl.get();
  // Every change of a key reaches the interfaces as an event.
  {
    const asio::any_io_executor watch_strand = asio::make_strand(impl->io);
    impl->key_watch = std::make_shared<KeyStatusWatch>(watch_strand);
    forward_key_changes(*opened.key_changes, impl->events, impl->key_watch);
    asio::co_spawn(watch_strand, impl->key_watch->run(impl->state), asio::detached);
  }
  if (auto a = bind_listener(impl->io, agent_path, agent_listener::kLogTarget, "agent")) {
    impl->agent_acceptor = *a;
    asio::co_spawn(impl->io, agent_listener::serve(*a, impl->state, impl->events, impl->options.agent),
                   asio::detached);
  }
  if (auto c = bind_listener(impl->io, client_path, client_listener::kLogTarget, "client")) {
    impl->client_acceptor = *c;
    client_listener::ClientContext context{impl->state, impl->events, [self] { self->request_shutdown_flag(); },
                                           impl->options.activity_log.value_or(vorn_db::activity_log_path({})),
                                           device_name, impl->database_lock->served(), impl->wc_proposals};
    asio::co_spawn(impl->io, client_listener::serve(*c, std::move(context)), asio::detached);
  }
  if (impl->options.walletconnect) {
    // The actor, the task that reads its events, then its command sender in the service state.
    impl->wc_commands = std::make_shared<vorn_wc::WcCommandChannel>(impl->io.get_executor(), vorn_wc::kWcCommandCapacity);
    impl->wc_events = std::make_shared<vorn_wc::WcEventChannel>(impl->io.get_executor(), vorn_wc::kWcEventCapacity);
    asio::co_spawn(impl->io,
                   vorn_wc::run_wc_actor(vorn_wc::wc_actor_config_from_env(), impl->wc_commands, impl->wc_events,
                                         vorn_db::WcSessionDb(pool)),
                   asio::detached);
    asio::co_spawn(impl->io, drain_wc_events(impl->wc_events, impl->wc_commands, impl->events, impl->wc_proposals), asio::detached);
    set_wc_command_sender(impl->state, [commands = impl->wc_commands](zere_zover::WcCommand command) {
      return commands->try_send(boost::system::error_code{}, std::move(command));
    });
  }

  if (relay_enabled) {
    std::optional<std::string> url = saved_relay_url(impl->state);
    if (!url) {
      vorn_telemetry::warn(kLogTarget, "Relay enabled but no saved credentials \u2014 enable via Web UI");
    } else {
      vorn_telemetry::info(kLogTarget, "Relay enabled, connecting with saved credentials");
      impl->relay_control->try_send(boost::system::error_code{},
                                    vorn_service::RelayControl{vorn_service::RelayControl::Start{std::move(*url)}});
    }
  }
  RelayConnector connector = impl->options.relay_connector ? *impl->options.relay_connector : RelayConnector(relay_listener::run);
  asio::co_spawn(asio::make_strand(impl->io),
                 run_relay_control(impl->relay_control, impl->state, impl->events, std::move(connector)),
                 asio::detached);
  asio::co_spawn(impl->io,
                 vorn_service::expire_unlocked_wallets(impl->state, std::chrono::milliseconds(1000)),
                 asio::detached);
  asio::co_spawn(impl->io, release_memory_when_quiet(pool, impl->blocking), asio::detached);
  asio::co_spawn(impl->io,
                 settle_unsure_sends(impl->state, impl->events, impl->options.service.unsure_send_check),
                 asio::detached);
  // The whole file is read beside the work, not before the sockets answer.
  asio::co_spawn(impl->io, check_database_after_start(checked_db), asio::detached);

  if (impl->options.handle_signals) {
    // SIGTERM (what `vorn daemon --stop` sends) stops as cleanly as SIGINT.
    impl->signals.emplace(impl->io, SIGINT, SIGTERM);
    impl->signals->async_wait([self](const boost::system::error_code& ec, int) {
      if (!ec) self->request_shutdown_flag();
    });
  }
  for (std::size_t i = 0; i < std::max<std::size_t>(1, impl->options.io_threads); ++i)
    impl->threads.emplace_back(
        [self] { vorn_db::run_contained(self->io, kLogTarget, "An event handler failed; the daemon goes on"); });
  vorn_telemetry::info(kLogTarget, "Listening on sockets",
                       {{"agent_socket", agent_path.string()},
                        {"client_socket", client_path.string()},
                        {"relay", relay_enabled ? "true" : "false"}});
  return std::unique_ptr<Daemon>(new Daemon(std::move(impl)));
}

Daemon::Daemon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Daemon::~Daemon() { stop(); }

void Daemon::stop() {
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  vorn_telemetry::info(kLogTarget, "Shutting down daemon");
  // Chain work waits for nobody now: what has not begun never begins, and
  // requests under way are cut. A send kept before it left is settled from
  // the chain by the next daemon.
  if (impl_->blocking) impl_->blocking->abandon();
  auto close_on_strand = [](const std::shared_ptr<Acceptor>& a) {
    if (!a) return;
    asio::post(a->get_executor(), [a] {
      boost::system::error_code ignored;
      a->close(ignored);
    });
  };
  close_on_strand(impl_->agent_acceptor);
  close_on_strand(impl_->client_acceptor);
  // Every interface learns that the daemon goes: each connection writes the
  // shutdown event, then ends its stream; a connection that cannot take it in
  // time is not waited for.
  impl_->events->send_last(shutdown_event());
  if (!impl_->events->wait_until_unsubscribed(kShutdownNoticeWait))
    vorn_telemetry::warn(kLogTarget, "Some client connections did not take the shutdown event in time");
  if (impl_->relay_control) impl_->relay_control->close();
  if (impl_->wc_commands) impl_->wc_commands->close();
  if (impl_->wc_events) impl_->wc_events->close();
  if (impl_->signals) {
    asio::post(impl_->io, [s = &*impl_->signals] {
      boost::system::error_code ignored;
      s->cancel(ignored);
    });
  }
  // Requests still waiting for the human end now, while the loop that
  // answers their agents runs: each agent hears that its request was dropped.
  for (int attempt = 0; attempt < 1000 && !drop_waiting_requests(impl_->state); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->work.reset();
  impl_->io.stop();
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
  // Work on other threads answers into the event loop: it ends now, while the
  // loop still exists, and nothing waiting on them is handed to it later.
  if (impl_->blocking) impl_->blocking->finish();
  if (impl_->pool) impl_->pool->shutdown();
  std::error_code ignored;
  std::filesystem::remove(pid_file(), ignored);
  std::filesystem::remove(agent_socket(), ignored);
  std::filesystem::remove(client_socket(), ignored);
  impl_->database_lock.reset();
  impl_->lock.reset();
}

void Daemon::wait_for_shutdown_request() {
  std::unique_lock lock(impl_->mu);
  impl_->cv.wait(lock, [this] { return impl_->shutdown_requested; });
}

void Daemon::request_shutdown() { impl_->request_shutdown_flag(); }

const StateHandle& Daemon::state() const { return impl_->state; }
const EventSender& Daemon::events() const { return impl_->events; }
std::filesystem::path Daemon::agent_socket() const { return impl_->dir() / std::string(kAgentSocketName); }
std::filesystem::path Daemon::client_socket() const {
  return impl_->dir() / std::string(zere_zover::kClientSocketName);
}
std::filesystem::path Daemon::pid_file() const { return ziza_dodezi::pid_file_path(impl_->dir()); }

std::expected<void, std::string> run_daemon(const std::optional<std::filesystem::path>& socket_dir,
                                           const vorn_db::InstallDirs& dirs) {
  DaemonOptions options;
  options.socket_dir = socket_dir ? *socket_dir : ziza_dodezi::default_socket_dir();
  options.handle_signals = true;
  options.walletconnect = true;
  // The relay service's account credential is the installation's to give; an
  // empty value is none. Without one, a saved registration still reconnects.
  const char* credential = std::getenv(kRelayCredentialVariable.data());
  if (credential != nullptr && *credential != '\0') options.relay_credential = std::string(credential);
  vorn_telemetry::init(vorn_telemetry::ServiceKind::Daemon);
  auto database = vorn_db::database_path(dirs);
  if (!database) return std::unexpected(database.error());
  options.database = std::move(*database);
  options.activity_log = vorn_db::activity_log_path(dirs);
  auto daemon = Daemon::start(std::move(options));
  if (!daemon) return std::unexpected(daemon.error());
  (*daemon)->wait_for_shutdown_request();
  (*daemon)->stop();
  return {};
}

namespace {

// The pid written in dadur.pid, when the file is there and holds one.
std::expected<std::optional<std::int32_t>, std::string> pid_file_pid(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) || ec) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  std::string content = text.str();
  auto first = content.find_first_not_of(" \t\r\n");
  auto last = content.find_last_not_of(" \t\r\n");
  std::string_view trimmed =
      first == std::string::npos ? std::string_view() : std::string_view(content).substr(first, last - first + 1);
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
  std::int32_t pid = 0;
  auto [end, err] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), pid);
  if (trimmed.empty() || err != std::errc() || end != trimmed.data() + trimmed.size())
    return std::unexpected("invalid digit found in string");
  // Zero or a negative number would address a process group, never one daemon.
  if (pid <= 0) return std::unexpected("invalid pid " + std::to_string(pid));
  return pid;
}

}  // namespace

std::expected<void, std::string> stop_daemon(const std::filesystem::path& socket_dir) {
  // A directory another user owns or may write holds whatever pid they wrote.
  if (auto trusted = ziza_dodezi::check_client_socket_dir(socket_dir); !trusted) return std::unexpected(trusted.error());
  const auto path = ziza_dodezi::pid_file_path(socket_dir);
  auto written = pid_file_pid(path);

  // The running daemon is the process that holds this directory's daemon
  // lock, which carries its pid: the pid file may be gone, or stale and name
  // any process by now.
  const auto running = daemon_lock_state(socket_dir);
  if (!running.held) {
    if (!written) return std::unexpected(written.error());
    if (*written)
      return std::unexpected(
          fmt::format("No daemon running: PID {} in {} is not a running vorn daemon", **written, path.string()));
    return std::unexpected(fmt::format("No daemon running on {}", socket_dir.string()));
  }
  if (!running.holder)
    return std::unexpected(fmt::format("a vorn daemon holds {} but its PID cannot be read", socket_dir.string()));
  const pid_t pid = *running.holder;
  if (!written || !*written || **written != pid)
    std::fprintf(stderr, "%s does not name the running daemon; it is PID %d\n", path.c_str(), static_cast<int>(pid));
  if (auto target = check_stop_target(socket_dir, pid); !target)
    return std::unexpected("refusing to signal: " + target.error());
  const bool suspended = ziza_dodezi::process_suspended(pid);
  if (::kill(pid, SIGTERM) != 0)
    return std::unexpected(fmt::format("cannot signal daemon (PID {}): {}", pid, std::strerror(errno)));
  std::fprintf(stderr, "Sent SIGTERM to daemon (PID %d)\n", static_cast<int>(pid));
  // A suspended daemon (Ctrl-Z) takes its SIGTERM only once resumed.
  ::kill(pid, SIGCONT);
  if (suspended) std::fprintf(stderr, "It was suspended: resumed it (SIGCONT) so that it stops\n");

  // Stopped means its lock is free: the sockets and the pid file are gone by then.
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  while (daemon_lock_state(socket_dir).held) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(fmt::format("daemon (PID {}) did not stop within {} seconds", pid,
                                         std::chrono::duration_cast<std::chrono::seconds>(kStopWait).count()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "Daemon stopped (PID %d)\n", static_cast<int>(pid));
  return {};
}

}  // namespace dadur
