// What the daemon's events since the last pass said has changed: the lists
// that show it are loaded again once, however many events said so.
#pragma once

namespace vorn::tui {

struct DaemonChanges {
  bool requests = false;  // a request arrived or was decided
  bool wallets = false;   // a balance changed
  bool slks = false;      // a key was created, revoked or deleted
};

}  // namespace vorn::tui
