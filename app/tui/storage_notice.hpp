// What the human must know about the daemon's database (records it could not
// read, a damaged file found after start), as the daemon's status tells it:
// a lasting warning in the status bar.
#pragma once

namespace vorn::tui {

struct App;

// Asks the daemon (after what is already queued, so after the lists that may
// meet such records) and says its notice, when it has one.
void ask_storage_notice(App& app);

}  // namespace vorn::tui
