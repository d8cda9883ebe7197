#include "tui/requests/requests_reload.hpp"

#include "proto/daemon_records_read.hpp"

namespace vorn::tui {

namespace {

std::expected<ListedRequest, std::string> listed_of(zere_zover::RequestResponse&& r) {
  const vorn_json::Value status(r.status);
  auto read_status = vorn_db::read_request_status(vorn_json::In{status});
  if (!read_status) {
    return std::unexpected(zere_zover::ReplyReadError{"RequestResponse", read_status.error().to_string()}.to_string());
  }
  ListedRequest listed(vorn_db::StoredRequest{std::move(r.id), std::move(r.action), std::move(r.description),
                                              *read_status, r.received_at, r.decided_at, std::move(r.tx_signature)});
  listed.details = std::move(r.details);
  listed.outcome = std::move(r.outcome);
  return listed;
}

}  // namespace

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto list = zere_zover::read_request_list(*reply);
  if (!list) return std::unexpected(list.error().to_string());
  std::vector<ListedRequest> out;
  out.reserve(list->size());
  for (auto& record : *list) {
    auto listed = listed_of(std::move(record));
    if (!listed) return std::unexpected(std::move(listed.error()));
    out.push_back(std::move(*listed));
  }
  return out;
}

}  // namespace vorn::tui
