// The interface's one way to the daemon and to background work. A daemon
// action goes out on the interface's own request connection, or on a lane of
// its own (see Lane), without the UI task waiting for it; other blocking work (chain reads, quotes, key-file
// downloads, the seed search) runs on a small bounded pool of workers. What
// either brings back reaches the UI task as a closure the UI loop runs once per
// pass. Jobs own copies of what they need and never touch the App; only their
// `then` does, on the UI task. A result for a flow the human has left is
// dropped by its `then` (each flow checks its own generation or view).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/error.hpp"
#include "client/served_database.hpp"
#include "client/event_channel.hpp"
#include "proto/daemon_action.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/link_change.hpp"
#include "tui/port_inbox.hpp"

namespace vorn::tui {

struct App;

// Enough for a seed search, a quote and a key-file download side by side.
inline constexpr std::size_t kBackgroundWorkers = 8;

class DaemonPort {
 public:
  using Inbox = PortInbox;

  // The real port: connects to the daemon at `client_socket` (the event
  // connection feeding `events`), waiting up to 5 s before the interface
  // starts, and runs `workers` workers. Every connection is kept only to a
  // daemon serving `own_database`, the file the interface reads itself (none:
  // it reads none).
  static std::expected<std::shared_ptr<DaemonPort>, ziza_dodezi::DaemonClientError> connect(
      const std::filesystem::path& client_socket, ziza_dodezi::EventSender events, std::size_t workers,
      std::optional<std::filesystem::path> own_database);
  // A port without a daemon connection, for tests and benchmarks: daemon
  // actions go to the stand-in `answer` (without one every action fails as
  // Closed), which answers on the UI task when `request` is called; as from a
  // real daemon, `sent` and then the reply reach the App only at the next drain,
  // in the order the actions were sent. Jobs run on `workers` threads (at least one).
  static std::shared_ptr<DaemonPort> stand_in(DaemonRequest answer, std::size_t workers = kBackgroundWorkers);
  // Test hook: as `stand_in`, except that every job runs on the caller's thread
  // before `run` returns, which production never does (its jobs run on the
  // workers, beside the UI task). A job's `then` still waits for the next drain;
  // what the hook changes is only that a job's result is there by then, so a
  // test needs no waiting. A job that blocks, blocks the test.
  static std::shared_ptr<DaemonPort> test_hook_jobs_in_place(DaemonRequest answer = {});

  ~DaemonPort();
  DaemonPort(const DaemonPort&) = delete;
  DaemonPort& operator=(const DaemonPort&) = delete;

  // Sends `action` to the daemon on `lane`; `then(app, reply)` runs on the UI
  // task. Quick actions are answered in the order they were sent; decisions,
  // long actions (see DaemonLink::submit) and Lane::Own run beside them.
  // `sent(app)` (if given) runs on the UI task once the action has gone out to
  // the daemon, before `then`: until then it waits for a connection.
  void request(zere_zover::DaemonAction action, DaemonThen then, Lane lane = Lane::InOrder, DaemonSent sent = {});

  // Runs `job` off the UI task; nothing comes back by itself.
  void run(std::function<void()> job);

  // Runs `job` off the UI task, then `then(app, result)` on the UI task.
  template <class T>
  void work(std::function<T()> job, std::function<void(App&, T)> then) {
    run([inbox = inbox_, job = std::move(job), then = std::move(then)]() mutable {
      inbox->post([then = std::move(then), result = job()](App& app) mutable { then(app, std::move(result)); });
    });
  }

  // The inbox, for jobs that report more than once.
  const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

  // Runs every `then` that has arrived, in arrival order; called once per pass
  // of the UI loop. Returns how many ran.
  std::size_t drain(App& app);

  // The daemon connection as the UI loop tends it on every pass (see
  // DaemonLink::tend); None without a real connection.
  LinkChange tend(std::chrono::steady_clock::time_point now);
  // Why the daemon answering is refused, while it serves another database (see DaemonLink).
  std::optional<ziza_dodezi::DatabaseRefusal> other_database() const;
  // Runs a task on the connection's I/O thread; the crash handler sees what escapes it.
  void on_io_thread(std::function<void()> task);

 private:
  struct Pool;
  struct Io;
  DaemonPort() = default;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::shared_ptr<Pool> pool_;  // none when jobs run in place
  std::unique_ptr<Io> io_;      // none without a real connection
  DaemonRequest answer_;        // the stand-in daemon, when there is no real connection
};

}  // namespace vorn::tui
