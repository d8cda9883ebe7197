// What a tab may use of the interface around it: the activity log, the shared
// status line, the clipboard and the key bindings (TabShell), and the daemon
// through the port (TabUses::request), whose replies reach the tab and this
// same narrow view, never the whole interface.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/keybindings.hpp"
#include "log_entry.hpp"
#include "proto/daemon_action.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/notice.hpp"

namespace vorn::tui {

class TabShell {
 public:
  virtual ~TabShell() = default;

  virtual const vorn_config::Keybindings& keys() const = 0;

  // The activity log.
  virtual void log_entry(LogEntry entry) = 0;
  virtual void log(std::string message) = 0;
  virtual void log_info(std::string_view message) = 0;
  virtual void log_warn(std::string_view message) = 0;
  virtual void log_debug(std::string message) = 0;
  virtual void log_system_error(LogAction action, std::string_view error) = 0;

  // The shared status line (see App::say).
  virtual void say(std::string text, Notice::Kind kind = Notice::Kind::Info, bool sticky = false) = 0;

  // The clipboard's text; a failure is said in the Wallets status line and logged.
  virtual std::optional<std::string> paste() = 0;
  // Puts `text` on the clipboard saying nothing; false when there is none or it failed.
  virtual bool copy_silently(std::string_view text) = 0;
};

// What a tab of type `Tab` is handed with a key, an event or a reply.
template <class Tab>
struct TabUses {
  // Runs on the UI task with the daemon's reply, the tab and what it may use then.
  using Then = std::function<void(Tab&, const TabUses&, DaemonReply)>;
  using Send = std::function<void(zere_zover::DaemonAction, Then, Lane)>;

  TabShell& shell;
  Send send;

  void request(zere_zover::DaemonAction action, Then then, Lane lane = Lane::InOrder) const {
    send(std::move(action), std::move(then), lane);
  }
};

}  // namespace vorn::tui
