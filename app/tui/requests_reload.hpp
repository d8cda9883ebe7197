// The request list loaded off the UI task. During a flood of agent requests the
// list is long and reloaded often; fetched and parsed on the UI task it would
// hold up the key typed next, so the UI task only swaps in the finished list.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/request_record.hpp"
#include "json/value.hpp"
#include "tui/one_job.hpp"
#include "tui/wallet_jobs.hpp"

namespace vorn::tui {

// A request as the daemon lists it: the stored row, what it would do (the
// request's own fields, while it can still be decided) and, once approved,
// how its execution ended.
struct ListedRequest : vorn_db::StoredRequest {
  std::optional<vorn_json::Value> details;
  std::optional<vorn_db::RequestOutcome> outcome;

  ListedRequest() = default;
  // A stored row alone, as fixtures and older daemons give it.
  ListedRequest(vorn_db::StoredRequest stored) : vorn_db::StoredRequest(std::move(stored)) {}  // NOLINT(google-explicit-constructor)
};

// A loaded list, or the daemon's error text. A reply that does not read as a
// list gives an empty one.
using RequestsLoad = std::expected<std::vector<ListedRequest>, std::string>;
using RequestsReload = OneJob<RequestsLoad>;

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply);

// Starts a load on the jobs' runner, on a daemon connection of its own, unless
// one runs already; false when there is no runner.
bool start_requests_reload(RequestsReload& reload, const WalletJobs& jobs);

}  // namespace vorn::tui
