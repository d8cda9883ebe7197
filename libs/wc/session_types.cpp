#include "wc/session_types.hpp"

namespace vorn_wc {

const char* event_name(const WcEvent& event) {
  static constexpr const char* kNames[] = {"SessionProposed", "SessionRequest",    "SessionDeleted", "SessionPinged",
                                           "SessionSettled",  "PairingSubscribed", "PairingFailed",  "Log"};
  return kNames[event.index()];
}

std::string short_topic(std::string_view topic) { return std::string(topic.substr(0, 8)); }

}  // namespace vorn_wc
