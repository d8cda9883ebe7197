/*
 * Names each event and keeps a session's handled ids as a bounded, duplicate-free queue. The queue
 * is stored as a JSON array text and read back through the same add.
 */
#include "wc/session_types.hpp"

#include <algorithm>

#include "json/read.hpp"
#include "json/write.hpp"

namespace vorn_wc {

const char* event_name(const WcEvent& event) {
  static constexpr const char* kNames[] = {"SessionProposed", "SessionRequest",    "SessionDeleted", "SessionPinged",
                                           "SessionSettled",  "PairingSubscribed", "PairingFailed",  "Log"};
  // The names follow the order of WcEvent's alternatives, so index() picks the matching one; a new
  // alternative needs its name at the same place here.
  return kNames[event.index()];
}

std::string short_topic(std::string_view topic) { return std::string(topic.substr(0, 8)); }

bool HandledIds::contains(std::uint64_t id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void HandledIds::add(std::uint64_t id) {
  if (contains(id)) return;
  // A repeated id returns above without moving; a new one goes last, and the trim drops from the
  // front, so the 257th distinct id evicts the first.
  ids.push_back(id);
  while (ids.size() > kHandledIdLimit) ids.pop_front();
}

std::string handled_ids_to_text(const HandledIds& handled) {
  auto list = vorn_json::Value::array();
  for (auto id : handled.ids) list.push(vorn_json::Value(id));
  return vorn_json::to_compact(list);
}

HandledIds handled_ids_from_text(std::string_view text) {
  auto ids = vorn_json::from_text(text, [](vorn_json::In in) { return vorn_json::read_vec(in, vorn_json::read_u64); });
  HandledIds out;
  if (ids) {
    // Going through add drops duplicates and keeps only the last 256 ids of a longer stored list;
    // unreadable text leaves the list empty.
    for (auto id : *ids) out.add(id);
  }
  return out;
}

}  // namespace vorn_wc
