/*
 * Converts the daemon's reply to a request listing into the tab's request list. A transport error
 * passes through as its text. Otherwise each request record is turned into a ListedRequest by
 * listed_of through take_all, and any error that take_all reports comes back as text.
 */
#include "tui/requests/requests_reload.hpp"

#include "tui/reply_records.hpp"

namespace vorn::tui {

namespace {

zere_zover::ReplyRead<ListedRequest> listed_of(zere_zover::RequestResponse&& r) {
  // The status is wrapped as JSON so the stored-row status reader checks it, and a status that
  // reader rejects fails the record.
  const vorn_json::Value status(r.status);
  auto read_status = vorn_db::read_request_status(vorn_json::In{status});
  if (!read_status) return std::unexpected(zere_zover::ReplyReadError{"RequestResponse", read_status.error().to_string()});
  ListedRequest listed(vorn_db::StoredRequest{std::move(r.id), std::move(r.action), std::move(r.description),
                                              *read_status, r.received_at, r.decided_at, std::move(r.tx_signature)});
  listed.details = std::move(r.details);
  listed.outcome = std::move(r.outcome);
  return listed;
}

}  // namespace

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto list = take_all(zere_zover::read_request_list(*reply), listed_of);
  if (!list) return std::unexpected(list.error().to_string());
  return std::move(*list);
}

}  // namespace vorn::tui
