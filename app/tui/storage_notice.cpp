#include "tui/storage_notice.hpp"

#include "tui/app.hpp"

namespace vorn::tui {

void ask_storage_notice(App& app) {
  app.request(zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}}, [](App& on, DaemonReply reply) {
    if (!reply || !reply->is_object()) return;
    const vorn_json::Value* notice = reply->find("storage_notice");
    if (notice != nullptr && notice->is_string()) on.say(notice->as_string(), Notice::Kind::Warning, true);
  });
}

}  // namespace vorn::tui
