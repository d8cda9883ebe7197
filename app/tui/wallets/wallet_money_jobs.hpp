// Where the money jobs run: each on a port worker with a daemon connection of
// its own (a transfer or a swap must not hold up the interface's connection);
// each hands the UI task, through the port's inbox, one closure that applies
// its result.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "client/error.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn::tui {

class PortInbox;

struct App;

using JobReply = std::expected<vorn_json::Value, ziza_dodezi::DaemonClientError>;
// Sends one action on a connection of its own and waits for the reply.
using JobRequest = std::function<JobReply(zere_zover::DaemonAction)>;

struct MoneyJobs {
  std::shared_ptr<PortInbox> inbox;  // the port's: results reach the UI task's drain
  // Runs one job off the UI task (the port's workers).
  std::function<void(std::function<void()>)> run_job;
  // Set by tests: runs each job's request in place instead of on a worker.
  JobRequest inline_request;

  // Runs `action` off the UI task against `socket`; `done` turns the reply into
  // the closure the UI task applies.
  void run(const std::filesystem::path& socket, zere_zover::DaemonAction action,
           std::function<std::function<void(App&)>(JobReply)> done);
};

// Opens a connection to `socket`, sends `action`, closes.
JobReply request_on_own_connection(const std::filesystem::path& socket, zere_zover::DaemonAction action);

}  // namespace vorn::tui
