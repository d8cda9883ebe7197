// The request list loaded off the UI task. During a flood of agent requests the
// list is long and reloaded often; fetched and parsed on the UI task it would
// hold up the key typed next, so the UI task only swaps in the finished list.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "db/request_record.hpp"
#include "json/value.hpp"
#include "tui/one_job.hpp"
#include "tui/wallet_jobs.hpp"

namespace vorn::tui {

// A loaded list, or the daemon's error text. A reply that does not read as a
// list gives an empty one.
using RequestsLoad = std::expected<std::vector<vorn_db::StoredRequest>, std::string>;
using RequestsReload = OneJob<RequestsLoad>;

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply);

// Starts a load on the jobs' runner, on a daemon connection of its own, unless
// one runs already; false when there is no runner.
bool start_requests_reload(RequestsReload& reload, const WalletJobs& jobs);

}  // namespace vorn::tui
