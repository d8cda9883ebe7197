// An agent request as stored in `requests`, and its JSON form as the daemon's
// request list carries it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/time.hpp"
#include "core/execution_outcome.hpp"
#include "db/error.hpp"
#include "json/read.hpp"
#include "json/value.hpp"

namespace vorn_db {

enum class RequestStatus : std::uint8_t { Pending, Approved, Denied };

std::string_view stored_text(RequestStatus s);  // "pending", "approved", "denied"
std::string_view name_text(RequestStatus s);    // "Pending", "Approved", "Denied"
// Exactly the stored texts.
std::optional<RequestStatus> status_from_stored(std::string_view text);

struct StoredRequest {
  std::string id;
  std::string action;
  std::string description;
  RequestStatus status = RequestStatus::Pending;
  vorn_codec::UtcTime received_at{};
  std::optional<vorn_codec::UtcTime> decided_at;
  std::optional<std::string> tx_signature;

  friend bool operator==(const StoredRequest&, const StoredRequest&) = default;
};

// How the execution of an approved request ended.
using RequestOutcome = vorn_core::ExecutionOutcome;

// What a request showed the human, kept after its decision: the facts of
// what it asked (a JSON text) and why it closed without a decision.
struct RequestShown {
  std::optional<std::string> details;
  std::optional<std::string> closed_reason;
  friend bool operator==(const RequestShown&, const RequestShown&) = default;
};

// One `requests` row as read.
struct RequestRow {
  std::string id;
  std::string action;
  std::string description;
  std::string status;
  std::string received_at;
  std::optional<std::string> decided_at;
  std::optional<std::string> tx_signature;
};

// Checks status, received_at, decided_at in that order; a failure is a
// decoding error ("invalid status: ...", "invalid received_at: ...").
std::expected<StoredRequest, DbError> to_stored_request(RequestRow row);

// JSON: the status in its stored or name form (or an object of one such key
// with a null value); the record as an object or an array of 7 values.
std::expected<RequestStatus, vorn_json::Error> read_request_status(vorn_json::In in);
std::expected<StoredRequest, vorn_json::Error> read_stored_request(vorn_json::In in);
std::expected<std::vector<StoredRequest>, vorn_json::Error> read_stored_requests(vorn_json::In in);

// Name form for the status, times as RFC 3339 text, absent values as null.
vorn_json::Value write_stored_request(const StoredRequest& r);

}  // namespace vorn_db
