#include "tui/storage_notice.hpp"

#include "proto/daemon_status.hpp"
#include "tui/app.hpp"

namespace vorn::tui {

void ask_storage_notice(App& app) {
  app.request(zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}}, [](App& on, DaemonReply reply) {
    auto status = read_reply(reply, zere_zover::read_daemon_status);
    if (!status) {
      // A daemon that does not answer with its status has no notice to give either.
      if (reply) on.log_error("Daemon status not read: " + status.error());
      return;
    }
    if (status->storage_notice) on.say(*status->storage_notice, Notice::Kind::Warning, true);
  });
}

}  // namespace vorn::tui
