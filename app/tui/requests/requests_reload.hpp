// The request list loaded off the UI task. During a flood of agent requests the
// list is long and reloaded often; parsed on the UI task it would hold up the
// key typed next, so it is fetched on the interface's connection, parsed on a
// worker, and the UI task only swaps in the finished list.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/request_record.hpp"
#include "json/value.hpp"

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

// A loaded list, or the daemon's error text; a reply that is not a list of the
// daemon's request records is an error, never an empty list.
using RequestsLoad = std::expected<std::vector<ListedRequest>, std::string>;

// The loads under way: only the newest one asked for is swapped in.
struct RequestsReload {
  std::uint64_t generation = 0;  // of the newest load asked for
  bool running = false;          // a load started by `RequestsTab::start_reload` is out
  // Drops whatever load is out: a newer list is on its way.
  void forget() {
    ++generation;
    running = false;
  }
};

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply);

}  // namespace vorn::tui
