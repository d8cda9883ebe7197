/*
 * Maps RequestStatus to and from its two text forms by indexing two parallel arrays with the
 * enum's value: the lowercase form is what the `requests` table's status column holds, and the
 * capitalised name form is what JSON output carries. to_stored_request turns a raw RequestRow into
 * a StoredRequest, accepting only the stored form. The JSON readers accept either form, so the
 * name form that write_stored_request emits reads back to the same status.
 */
#include "db/request_record.hpp"

#include <array>

#include "db/time_text.hpp"
#include "json/binding.hpp"
#include "json/codec_values.hpp"

namespace vorn_db {
namespace {

// Both arrays are in enum order: index i is the RequestStatus whose value is i (Pending 0,
// Approved 1, Denied 2). The casts below rely on that order and on the enum having exactly these
// three values.
constexpr std::array<std::string_view, 3> kNames = {"Pending", "Approved", "Denied"};
constexpr std::array<std::string_view, 3> kStored = {"pending", "approved", "denied"};

// "Approved" and "approved" both match at i = 1 and give Approved; any other spelling, such as
// "APPROVED", gives nullopt.
std::optional<RequestStatus> status_from_either(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (text == kNames[i] || text == kStored[i]) return static_cast<RequestStatus>(i);
  }
  return std::nullopt;
}

}  // namespace

// The enum value is used directly as the array index.
std::string_view stored_text(RequestStatus s) { return kStored[static_cast<std::size_t>(s)]; }
std::string_view name_text(RequestStatus s) { return kNames[static_cast<std::size_t>(s)]; }

// Only the lowercase stored form matches, so a row whose status is "Pending" is not accepted.
std::optional<RequestStatus> status_from_stored(std::string_view text) {
  for (std::size_t i = 0; i < kStored.size(); ++i) {
    if (text == kStored[i]) return static_cast<RequestStatus>(i);
  }
  return std::nullopt;
}

// The first failing check is the one returned. A null decided_at stays nullopt and is not parsed,
// while a present but unparsable one fails the whole row.
std::expected<StoredRequest, DbError> to_stored_request(RequestRow row) {
  auto status = status_from_stored(row.status);
  if (!status) return std::unexpected(DbError::decoding("invalid status: " + row.status));
  auto received = parse_utc_text(row.received_at);
  if (!received) return std::unexpected(DbError::decoding("invalid received_at: " + received.error()));
  std::optional<vorn_codec::UtcTime> decided;
  if (row.decided_at) {
    auto d = parse_utc_text(*row.decided_at);
    if (!d) return std::unexpected(DbError::decoding("invalid decided_at: " + d.error()));
    decided = *d;
  }
  return StoredRequest{std::move(row.id), std::move(row.action), std::move(row.description), *status, *received,
                       decided, std::move(row.tx_signature)};
}

// Accepts a bare string or an object with one key and a null value, so "Denied", "denied" and
// {"Denied": null} all give Denied. {"Denied": 1} is a type error reported at the value. An
// unknown name is reported against the capitalised names only.
std::expected<RequestStatus, vorn_json::Error> read_request_status(vorn_json::In in) {
  const auto& v = in.value;
  if (v.is_string()) {
    if (auto s = status_from_either(v.as_string())) return *s;
    return std::unexpected(vorn_json::unknown_variant(in, v.as_string(), kNames));
  }
  if (v.is_object() && v.members().size() == 1) {
    const auto& m = v.members().front();
    auto s = status_from_either(m.key);
    if (!s) return std::unexpected(vorn_json::unknown_variant(in, m.key, kNames));
    if (!m.value.is_null()) return std::unexpected(vorn_json::invalid_type(in.at(m.value), "unit variant"));
    return *s;
  }
  return std::unexpected(vorn_json::invalid_type(in, "enum RequestStatus"));
}

std::expected<StoredRequest, vorn_json::Error> read_stored_request(vorn_json::In in) {
  using vorn_json::key;
  using vorn_json::Presence;
  using T = StoredRequest;
  // Describes the fields once. Status goes through read_request_status, so both text forms are
  // accepted; decided_at and tx_signature may be absent.
  static constexpr auto fields = vorn_json::make_desc(
      "StoredRequest", key("id", &T::id), key("action", &T::action), key("description", &T::description),
      vorn_json::read_by(key("status", &T::status), read_request_status), key("received_at", &T::received_at),
      key("decided_at", &T::decided_at, Presence::Optional), key("tx_signature", &T::tx_signature, Presence::Optional));
  return vorn_json::read_record<StoredRequest>(in, fields, "struct StoredRequest");
}

std::expected<std::vector<StoredRequest>, vorn_json::Error> read_stored_requests(vorn_json::In in) {
  return vorn_json::read_vec(in, read_stored_request);
}

// Always writes all seven keys: absent optionals become null rather than being left out.
vorn_json::Value write_stored_request(const StoredRequest& r) {
  auto v = vorn_json::Value::object();
  v.set("id", r.id);
  v.set("action", r.action);
  v.set("description", r.description);
  v.set("status", name_text(r.status));
  v.set("received_at", vorn_json::write_time(r.received_at));
  v.set("decided_at", r.decided_at ? vorn_json::write_time(*r.decided_at) : vorn_json::Value());
  v.set("tx_signature", r.tx_signature ? vorn_json::Value(*r.tx_signature) : vorn_json::Value());
  return v;
}

}  // namespace vorn_db
