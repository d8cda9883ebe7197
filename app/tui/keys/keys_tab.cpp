// The Keys tab: the short-lived key list, one key's details with its usage
// history, copying, revoking and deleting; the tab's input mode and hints.
// The wizard lives in slk_wizard.cpp.
#include "tui/keys/keys_tab.hpp"

#include "core/slk_status.hpp"
#include "tui/question.hpp"
#include "tui/reply_records.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyCombo;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;


// A linear search by id. It returns null when no id is given or the key is no longer in the shared
// list, which is how vanished keys are noticed.
const vorn_core::Slk* find_key(const std::vector<vorn_core::Slk>& slks, const std::optional<vorn_codec::Uuid>& id) {
  if (!id) return nullptr;
  for (const auto& k : slks) {
    if (k.id == *id) return &k;
  }
  return nullptr;
}

// The first eight characters of the id's text form, used in the delete message.
std::string short_id(const vorn_codec::Uuid& id) { return vorn_codec::to_string(id).substr(0, 8); }

// A key token is a credential: it reaches the clipboard, never the status line
// or the activity log.
void copy_token(const KeysTab::Uses& uses, std::string_view token) { uses.shell.copy(token, CopyPreview::Hidden); }

// Logs at error level in the system category.
void log_key_error(TabShell& shell, std::string message) {
  shell.log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, LogAction::Error, message));
}

}  // namespace

// Key events that make no KeyCombo are ignored. After dispatch, any view other than Create drops
// the wizard password, so leaving the wizard by any key clears it.
void KeysTab::on_key(const KeyEvent& key, const Uses& uses) {
  if (!KeyCombo::from_event(key)) return;
  switch (view) {
    case SlkView::List: on_list_key(key, uses); break;
    case SlkView::Create: on_wizard_key(key, uses); break;
    case SlkView::Details: on_details_key(key, uses); break;
    case SlkView::ConfirmDelete:
    case SlkView::ConfirmRevoke: on_question_key(key, uses); break;
  }
  // A password typed into the wizard does not outlive the wizard.
  if (view != SlkView::Create) wizard.create_password.reset();
}

// Navigation and actions are two separate chains. A key bound to both moves the selection first
// and then acts on the new row.
void KeysTab::on_list_key(const KeyEvent& key, const Uses& uses) {
  auto& s = *this;
  const auto& keys = uses.shell.keys();
  const auto& slks = uses.shell.shared().slks;
  const std::size_t n = slks.size();
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    // Moving never goes below 0 or past the last row. With an empty list, Down and End leave the
    // selection where it is.
    if (s.list.selected > 0) --s.list.selected;
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (n > 0 && s.list.selected < n - 1) ++s.list.selected;
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    s.list.selected = 0;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    if (n > 0) s.list.selected = n - 1;
  }
  if (keys.wallet_create.matches(key)) {
    open_wizard();
  } else if (keys.wallet_delete.matches(key)) {
    // The selected key's id is recorded first, so the question stands for that key.
    if (s.list.selected < n) {
      s.list.details_slk_id = slks[s.list.selected].id;
      ask(SlkView::ConfirmDelete);
    }
  } else if (keys.clipboard_copy.matches(key)) {
    if (s.list.selected < n) copy_token(uses, slks[s.list.selected].token);
  } else if (key.code == KeyCode::Enter) {
    if (s.list.selected < n) {
      // Details opens at once. Its usage history arrives later from the daemon.
      const auto id = slks[s.list.selected].id;
      s.list.details_slk_id = id;
      s.view = SlkView::Details;
      load_usage_history(id, uses);
    }
  }
}

// The request is asynchronous. The reply is dropped if the user has moved to another key by then.
// On failure the history is cleared only while the same key is still shown.
void KeysTab::load_usage_history(const vorn_codec::Uuid& slk_id, const Uses& uses) {
  uses.request(Action{Action::SlkUsageHistory{vorn_codec::to_string(slk_id)}}, [slk_id](KeysTab& tab, const Uses& now,
                                                                                        DaemonReply reply) {
    auto& s = tab.list;
    auto list = read_reply(reply, read_usage_reply);
    if (!list) {
      now.shell.log_system_error(LogAction::Error, "Failed to load usage history: " + list.error());
      if (s.details_slk_id == slk_id) s.usage_history.clear();
      return;
    }
    // The human has moved on to another key (or none): its history is not shown.
    if (s.details_slk_id != slk_id) return;
    s.usage_history = std::move(*list);
    s.usage_selected = 0;
  });
}

void KeysTab::on_details_key(const KeyEvent& key, const Uses& uses) {
  auto& s = *this;
  const auto& keys = uses.shell.keys();
  const std::size_t m = s.list.usage_history.size();
  if (is_char(key, U'r')) {
    if (const auto* k = find_key(uses.shell.shared().slks, s.list.details_slk_id)) {
      // A key dated in the future is revoked before it ever becomes usable.
      const auto st = vorn_core::status(*k);
      // Only Active and Pending keys can be revoked. Any other status just logs a warning.
      if (st == vorn_core::SlkStatus::Active || st == vorn_core::SlkStatus::Pending) {
        ask(SlkView::ConfirmRevoke);
      } else {
        uses.shell.log_warn("Cannot revoke: SLK is not active");
      }
    }
  } else if (key.code == KeyCode::Escape) {
    // Leaving Details clears the shown key, the token toggle and the history, so the next key
    // opens clean.
    s.view = SlkView::List;
    s.list.details_slk_id.reset();
    s.list.show_token = false;
    s.list.usage_history.clear();
    s.list.usage_selected = 0;
  } else if (keys.wallet_delete.matches(key)) {
    if (find_key(uses.shell.shared().slks, s.list.details_slk_id) != nullptr) ask(SlkView::ConfirmDelete);
  } else if (is_char(key, U's')) {
    s.list.show_token = !s.list.show_token;
  } else if (keys.clipboard_copy.matches(key)) {
    if (const auto* k = find_key(uses.shell.shared().slks, s.list.details_slk_id)) copy_token(uses, k->token);
  } else if (keys.explorer_url.matches(key)) {
    // An explorer link needs a selected usage row with a transaction id, and only the solana
    // network builds one.
    if (s.list.usage_selected < m) {
      const auto& use = s.list.usage_history[s.list.usage_selected];
      if (!use.tx_id) {
        uses.shell.log_warn("No transaction ID for this operation");
      } else if (use.network == "solana") {
        const std::string url = uses.shell.config().wallet.solana.explorer_tx_url(*use.tx_id);
        if (uses.shell.copy(url)) uses.shell.log("Explorer URL copied: " + url);
      } else {
        uses.shell.log_warn("Explorer links not yet supported for " + use.network);
      }
    }
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (m > 0 && s.list.usage_selected < m - 1) ++s.list.usage_selected;
  } else if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (s.list.usage_selected > 0) --s.list.usage_selected;
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    s.list.usage_selected = 0;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    // End on an empty history stays at 0.
    s.list.usage_selected = m > 0 ? m - 1 : 0;
  }
}

// The key's name is captured before sending, because the key may be gone from the list by the time
// the reply arrives. A successful revoke logs the change and reloads the list.
void KeysTab::revoke(const Uses& uses) {
  auto& s = list;
  if (!s.details_slk_id) return;
  const auto id = *s.details_slk_id;
  const auto* k = find_key(uses.shell.shared().slks, id);
  const std::string name = k != nullptr ? k->name : std::string();
  uses.request(Action{Action::SlkRevoke{vorn_codec::to_string(id)}}, [id, name](KeysTab&, const Uses& now,
                                                                                DaemonReply reply) {
    if (!reply) {
      log_key_error(now.shell, "Failed to revoke SLK: " + reply.error().to_string());
      return;
    }
    now.shell.log_entry(
        LogEntry::create(LogLevel::Info, LogCategory::Slk, LogAction::SlkRevoke, "SLK revoked").with_slk(id, name));
    reload(now);
  });
}

// Sets the question's view and lets the question note that it has just opened. answer_once_read
// later uses this together with the clock.
void KeysTab::ask(SlkView which) {
  view = which;
  question.opened();
}

void KeysTab::on_question_key(const KeyEvent& key, const Uses& uses) {
  const auto& keys = uses.shell.keys();
  const bool deleting = view == SlkView::ConfirmDelete;
  // The question stands for its own key alone; once that has gone it answers nothing.
  if (find_key(uses.shell.shared().slks, list.details_slk_id) == nullptr) return close_for_gone_key(uses, "");
  if (answers_yes(key, keys)) {
    // The question stays open: a key that came too soon answers nothing.
    if (!answer_once_read(question, clock(), deleting ? "deleted" : "revoked")) {
      return;
    }
    if (deleting) {
      remove(uses);  // back to the list once the daemon has deleted it
    } else {
      revoke(uses);
      // The view returns to Details at once. The daemon's answer arrives later through revoke's
      // callback.
      view = SlkView::Details;
    }
  } else if (keys.deny.matches(key) || is_char(key, U'n') || is_char(key, U'N') || is_char(key, U'q') ||
             is_char(key, U'Q') || key.code == KeyCode::Escape) {
    // Any of these keys backs out to Details without acting.
    view = SlkView::Details;
  }
}

// The message is prepared with the name while the key is still listed. deleting_here marks this
// interface's own delete, so close_for_gone_key stays quiet when the reload no longer finds the
// key.
void KeysTab::remove(const Uses& uses) {
  auto& s = list;
  if (!s.details_slk_id) return;
  const auto id = *s.details_slk_id;
  std::string message = "Deleted SLK: " + vorn_codec::to_string(id);
  if (const auto* k = find_key(uses.shell.shared().slks, id)) {
    message = "Deleted SLK: " + k->name + " [" + short_id(id) + "]";
  }
  deleting_here = id;
  uses.request(Action{Action::SlkDelete{vorn_codec::to_string(id)}}, [id, message](KeysTab& st, const Uses& now,
                                                                                   DaemonReply reply) {
    if (!reply) {
      // The mark is cleared only while it still names this id, so a newer delete's mark survives.
      if (st.deleting_here == id) st.deleting_here.reset();
      log_key_error(now.shell, "Failed to delete SLK: " + reply.error().to_string());
      return;
    }
    if (st.deleting_here == id) st.deleting_here.reset();
    now.shell.log(message);
    // Back to the list only while the deleted key is still the one shown.
    if (st.list.details_slk_id == id) {
      st.view = SlkView::List;
      st.list.details_slk_id.reset();
      st.list.usage_history.clear();
    }
    reload(now);
  });
}

// Fetches the key list and replaces the shared copy. Views over a key that is now gone are closed,
// then the sidebar is rebuilt.
void KeysTab::reload(const Uses& uses) {
  uses.request(Action{Action::SlkList{}}, [](KeysTab& tab, const Uses& now, DaemonReply reply) {
    auto keys = read_reply(reply, read_keys_reply);
    if (!keys) {
      now.shell.log_system_error(LogAction::Error, "Failed to load SLKs: " + keys.error());
      return;
    }
    // The key the open view stands for, by the name it was listed under.
    const auto* shown = find_key(now.shell.shared().slks, tab.list.details_slk_id);
    const std::string shown_name = shown != nullptr ? shown->name : std::string();
    now.shell.set_slks(std::move(*keys));
    // List and Create stand for no particular key, so they have nothing to lose.
    if (tab.view != SlkView::List && tab.view != SlkView::Create && tab.list.details_slk_id &&
        find_key(now.shell.shared().slks, tab.list.details_slk_id) == nullptr) {
      tab.close_for_gone_key(now, shown_name);
    }
    now.shell.rebuild_sidebar();
  });
}

// asked and ours are read before the state is reset. Deleting elsewhere while a question is open
// gives: SLK "x" was deleted elsewhere; nothing done.
void KeysTab::close_for_gone_key(const Uses& uses, const std::string& name) {
  const bool asked = asking();
  const bool ours = deleting_here && deleting_here == list.details_slk_id;
  view = SlkView::List;
  list.details_slk_id.reset();
  list.show_token = false;
  list.usage_history.clear();
  list.usage_selected = 0;
  deleting_here.reset();
  // This interface's own delete logs its own message in remove's callback, so no warning is added
  // here.
  if (ours) return;  // this interface's own delete: its answer says it
  const std::string key = name.empty() ? std::string("Its key") : "SLK \"" + name + "\"";
  const std::string said = key + " was deleted elsewhere" + (asked ? "; nothing done" : "");
  uses.shell.log_warn(said);
  uses.shell.say(said, Notice::Kind::Warning);
}

// Returning to the list also drops any password typed in the wizard.
void KeysTab::show_list() {
  view = SlkView::List;
  wizard.create_password.reset();
}

// If no listed key has the id, the selection is unchanged.
void KeysTab::select_key(const vorn_codec::Uuid& id, const TabShell& shell) {
  const auto& slks = shell.shared().slks;
  for (std::size_t i = 0; i < slks.size(); ++i) {
    if (slks[i].id == id) list.selected = i;
  }
}

// The wizard's typed steps take text, Scope and Permissions take a choice, and Review and every
// view other than Create take commands.
InputMode KeysTab::input_mode() const {
  if (view != SlkView::Create) return InputMode::Normal;
  switch (wizard.create_step) {
    case SlkCreateStep::Name:
    case SlkCreateStep::TokenScope:
    case SlkCreateStep::Limits:
    case SlkCreateStep::Duration:
    case SlkCreateStep::Password:
      return InputMode::TextEntry;
    case SlkCreateStep::Scope:
    case SlkCreateStep::Permissions:
      return InputMode::Choice;
    case SlkCreateStep::Review:
      return InputMode::Normal;
  }
  return InputMode::Normal;
}

// The help entry for this tab, with key labels from the current bindings.
TabHelp KeysTab::help(const vorn_config::Keybindings& k) const {
  return {"Short-Lived Keys",
          {{help_key(k.wallet_create), "Create new SLK"},
           {"[Enter] ", "View SLK details & usage"},
           {help_key(k.clipboard_copy), "Copy SLK token"},
           {help_key(k.wallet_delete), "Delete SLK"}}};
}

// The hint line for each view. The helper b wraps each bound combo's text in brackets.
std::string KeysTab::hints(const vorn_config::Keybindings& k, std::string_view) const {
  const auto b = [](const vorn_config::KeyCombo& c) { return "[" + c.to_string() + "]"; };
  switch (view) {
    case SlkView::List:
      return " " + b(k.wallet_create) + "New [Enter]Details " + b(k.clipboard_copy) + "Copy " + b(k.wallet_delete) + "Delete";
    case SlkView::Create: return " [Tab]Next [Enter]Submit [Esc]Cancel";
    case SlkView::Details: return " [r]Revoke " + b(k.clipboard_copy) + "Explorer [Esc]Back";
    case SlkView::ConfirmDelete:
    case SlkView::ConfirmRevoke: return " [y]Confirm [n]Cancel";
  }
  return {};
}

}  // namespace vorn::tui
