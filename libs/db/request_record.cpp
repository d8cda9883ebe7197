#include "db/request_record.hpp"

#include <array>

#include "db/time_text.hpp"
#include "json/codec_values.hpp"

namespace vorn_db {
namespace {

constexpr std::array<std::string_view, 3> kNames = {"Pending", "Approved", "Denied"};
constexpr std::array<std::string_view, 3> kStored = {"pending", "approved", "denied"};

std::optional<RequestStatus> status_from_either(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (text == kNames[i] || text == kStored[i]) return static_cast<RequestStatus>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view stored_text(RequestStatus s) { return kStored[static_cast<std::size_t>(s)]; }
std::string_view name_text(RequestStatus s) { return kNames[static_cast<std::size_t>(s)]; }

std::optional<RequestStatus> status_from_stored(std::string_view text) {
  for (std::size_t i = 0; i < kStored.size(); ++i) {
    if (text == kStored[i]) return static_cast<RequestStatus>(i);
  }
  return std::nullopt;
}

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
  static constexpr std::array<vorn_json::Field, 7> fields = {{
      {"id"},
      {"action"},
      {"description"},
      {"status"},
      {"received_at"},
      {"decided_at", false},
      {"tx_signature", false},
  }};
  static const vorn_json::StructSpec layout{"struct StoredRequest", fields};
  StoredRequest r;
  auto done = vorn_json::read_struct(in, layout, [&](std::size_t i, vorn_json::In f) -> std::expected<void, vorn_json::Error> {
    auto assign = [](auto& target, auto&& result) -> std::expected<void, vorn_json::Error> {
      if (!result) return std::unexpected(std::move(result.error()));
      target = std::move(*result);
      return {};
    };
    switch (i) {
      case 0: return assign(r.id, vorn_json::read_string(f));
      case 1: return assign(r.action, vorn_json::read_string(f));
      case 2: return assign(r.description, vorn_json::read_string(f));
      case 3: return assign(r.status, read_request_status(f));
      case 4: return assign(r.received_at, vorn_json::read_time(f));
      case 5: return assign(r.decided_at, vorn_json::read_optional(f, vorn_json::read_time));
      default: return assign(r.tx_signature, vorn_json::read_optional(f, vorn_json::read_string));
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return r;
}

std::expected<std::vector<StoredRequest>, vorn_json::Error> read_stored_requests(vorn_json::In in) {
  return vorn_json::read_vec(in, read_stored_request);
}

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
