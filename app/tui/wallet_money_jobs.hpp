// Where the money jobs run: each on a worker of its own with its own daemon
// connection; each hands the UI task one closure that applies its result. The
// UI loop drains them once per pass.
#pragma once

#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "client/error.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn::tui {

struct App;

using JobReply = std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError>;
// Sends one action on a connection of its own and waits for the reply.
using JobRequest = std::function<JobReply(zere_zover::DaemonAction)>;

// Results waiting for the UI task.
class JobInbox {
 public:
  void post(std::function<void(App&)> apply);
  // Takes everything posted so far.
  std::deque<std::function<void(App&)>> take();

 private:
  std::mutex mu_;  // protects queue_
  std::deque<std::function<void(App&)>> queue_;
};

struct MoneyJobs {
  std::shared_ptr<JobInbox> inbox = std::make_shared<JobInbox>();
  // Runs one job off the UI task (the port's workers).
  std::function<void(std::function<void()>)> run_job;
  // Set by tests: runs each job's request in place instead of on a worker.
  JobRequest inline_request;

  // Runs `action` off the UI task against `socket`; `done` turns the reply into
  // the closure the UI task applies.
  void run(const std::filesystem::path& socket, zere_zover::DaemonAction action,
           std::function<std::function<void(App&)>(JobReply)> done);
};

// Opens a connection to `socket`, sends `action`, closes; a failed connection
// is reported as "Daemon connection failed: ...".
JobReply request_on_own_connection(const std::filesystem::path& socket, zere_zover::DaemonAction action);

// Applies every result that has arrived; called once per pass of the UI loop.
void drain_money_results(App& app);

}  // namespace vorn::tui
