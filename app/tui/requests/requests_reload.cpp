#include "tui/requests/requests_reload.hpp"

namespace vorn::tui {

namespace {

std::optional<std::string> text_member(const vorn_json::Value& object, std::string_view key) {
  const auto* v = object.find(key);
  return v && v->is_string() ? std::optional<std::string>(v->as_string()) : std::nullopt;
}

std::optional<vorn_db::RequestOutcome> read_outcome(const vorn_json::Value& record) {
  const auto* v = record.find("outcome");
  if (!v || !v->is_object()) return std::nullopt;
  const auto* success = v->find("success");
  return vorn_db::RequestOutcome{success && success->is_bool() && success->as_bool(), text_member(*v, "signature"),
                                 text_member(*v, "error")};
}

}  // namespace

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto list = vorn_db::read_stored_requests(vorn_json::In{*reply});
  if (!list) return std::vector<ListedRequest>{};
  std::vector<ListedRequest> out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    ListedRequest listed(std::move((*list)[i]));
    // Only an object record carries the extras; the array form has the stored row alone.
    if (reply->is_array() && reply->items()[i].is_object()) {
      const auto& record = reply->items()[i];
      if (const auto* details = record.find("details"); details && details->is_object()) listed.details = *details;
      listed.outcome = read_outcome(record);
    }
    out.push_back(std::move(listed));
  }
  return out;
}

}  // namespace vorn::tui
