// The Keys tab: the short-lived key list, one key's details with its usage
// history, copying, revoking and deleting. The wizard lives in slk_wizard.cpp.
#include "core/slk_status.hpp"
#include "tui/app.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyCombo;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;


const vorn_core::Slk* find_key(const KeyListState& s, const std::optional<vorn_codec::Uuid>& id) {
  if (!id) return nullptr;
  for (const auto& k : s.slks) {
    if (k.id == *id) return &k;
  }
  return nullptr;
}

std::string short_id(const vorn_codec::Uuid& id) { return vorn_codec::to_string(id).substr(0, 8); }

// A key token is a credential: it reaches the clipboard, never the status line
// or the activity log.
void copy_token(App& app, std::string_view token) { app.copy_to_clipboard(token, CopyPreview::Hidden); }

}  // namespace

void App::handle_slk_key(const KeyEvent& key) {
  if (!KeyCombo::from_event(key)) return;
  switch (keys_state.view) {
    case SlkView::List: handle_slk_list_key(key); return;
    case SlkView::Create: handle_slk_create_key(key); return;
    case SlkView::Details: handle_slk_details_key(key); return;
    case SlkView::ConfirmDelete: handle_slk_confirm_delete_key(key); return;
  }
}

void App::handle_slk_list_key(const KeyEvent& key) {
  auto& s = keys_state;
  const auto& keys = config.keybindings;
  const std::size_t n = s.list.slks.size();
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (s.list.selected > 0) --s.list.selected;
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (n > 0 && s.list.selected < n - 1) ++s.list.selected;
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    s.list.selected = 0;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    if (n > 0) s.list.selected = n - 1;
  }
  if (keys.wallet_create.matches(key)) {
    reset_slk_create_state();
    s.view = SlkView::Create;
  } else if (keys.wallet_delete.matches(key)) {
    if (s.list.selected < n) {
      s.list.details_slk_id = s.list.slks[s.list.selected].id;
      s.view = SlkView::ConfirmDelete;
    }
  } else if (keys.clipboard_copy.matches(key)) {
    if (s.list.selected < n) copy_token(*this, s.list.slks[s.list.selected].token);
  } else if (key.code == KeyCode::Enter) {
    if (s.list.selected < n) {
      const auto id = s.list.slks[s.list.selected].id;
      s.list.details_slk_id = id;
      s.view = SlkView::Details;
      load_slk_usage_history(id);
    }
  }
}

void App::load_slk_usage_history(const vorn_codec::Uuid& slk_id) {
  request(Action{Action::SlkUsageHistory{vorn_codec::to_string(slk_id)}}, [slk_id](App& app, DaemonReply reply) {
    auto& s = app.keys_state.list;
    if (!reply) {
      app.log_system_error(LogAction::Error, "Failed to load usage history: " + reply.error().to_string());
      if (s.details_slk_id == slk_id) s.usage_history.clear();
      return;
    }
    // The human has moved on to another key (or none): its history is not shown.
    if (s.details_slk_id != slk_id) return;
    auto list = vorn_core::read_slk_usage_list(vorn_json::In{*reply});
    s.usage_history = list ? std::move(*list) : std::vector<vorn_core::SlkUsage>{};
    s.usage_selected = 0;
  });
}

void App::handle_slk_details_key(const KeyEvent& key) {
  auto& s = keys_state;
  const auto& keys = config.keybindings;
  const std::size_t m = s.list.usage_history.size();
  if (is_char(key, U'r')) {
    if (const auto* k = find_key(s.list, s.list.details_slk_id)) {
      // A key dated in the future is revoked before it ever becomes usable.
      const auto st = vorn_core::status(*k);
      if (st == vorn_core::SlkStatus::Active || st == vorn_core::SlkStatus::Pending) {
        revoke_slk();
      } else {
        log_warn("Cannot revoke: SLK is not active");
      }
    }
  } else if (key.code == KeyCode::Escape) {
    s.view = SlkView::List;
    s.list.details_slk_id.reset();
    s.list.show_token = false;
    s.list.usage_history.clear();
    s.list.usage_selected = 0;
  } else if (keys.wallet_delete.matches(key)) {
    s.view = SlkView::ConfirmDelete;
  } else if (is_char(key, U's')) {
    s.list.show_token = !s.list.show_token;
  } else if (keys.clipboard_copy.matches(key)) {
    if (const auto* k = find_key(s.list, s.list.details_slk_id)) copy_token(*this, k->token);
  } else if (keys.explorer_url.matches(key)) {
    if (s.list.usage_selected < m) {
      const auto& use = s.list.usage_history[s.list.usage_selected];
      if (!use.tx_id) {
        log_warn("No transaction ID for this operation");
      } else if (use.network == "solana") {
        const std::string url = config.wallet.solana.explorer_tx_url(*use.tx_id);
        if (copy_to_clipboard(url)) log("Explorer URL copied: " + url);
      } else {
        log_warn("Explorer links not yet supported for " + use.network);
      }
    }
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (m > 0 && s.list.usage_selected < m - 1) ++s.list.usage_selected;
  } else if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (s.list.usage_selected > 0) --s.list.usage_selected;
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    s.list.usage_selected = 0;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    s.list.usage_selected = m > 0 ? m - 1 : 0;
  }
}

void App::revoke_slk() {
  auto& s = keys_state.list;
  if (!s.details_slk_id) return;
  const auto id = *s.details_slk_id;
  const auto* k = find_key(s, id);
  const std::string name = k != nullptr ? k->name : std::string();
  request(Action{Action::SlkRevoke{vorn_codec::to_string(id)}}, [id, name](App& app, DaemonReply reply) {
    if (!reply) {
      app.log_error("Failed to revoke SLK: " + reply.error().to_string());
      return;
    }
    app.log_slk(LogAction::SlkRevoke, id, name, "SLK revoked");
    app.refresh_slks();
  });
}

void App::handle_slk_confirm_delete_key(const KeyEvent& key) {
  const auto& keys = config.keybindings;
  if (keys.approve.matches(key) || is_char(key, U'y') || is_char(key, U'Y') || key.code == KeyCode::Enter) {
    delete_slk();
  } else if (keys.deny.matches(key) || is_char(key, U'n') || is_char(key, U'N') || is_char(key, U'q') ||
             is_char(key, U'Q') || key.code == KeyCode::Escape) {
    keys_state.view = SlkView::Details;
  }
}

void App::delete_slk() {
  auto& s = keys_state.list;
  if (!s.details_slk_id) return;
  const auto id = *s.details_slk_id;
  std::string message = "Deleted SLK: " + vorn_codec::to_string(id);
  if (const auto* k = find_key(s, id)) message = "Deleted SLK: " + k->name + " [" + short_id(id) + "]";
  request(Action{Action::SlkDelete{vorn_codec::to_string(id)}}, [id, message](App& app, DaemonReply reply) {
    if (!reply) {
      app.log_error("Failed to delete SLK: " + reply.error().to_string());
      return;
    }
    app.log(message);
    // Back to the list only while the deleted key is still the one shown.
    if (auto& st = app.keys_state; st.list.details_slk_id == id) {
      st.view = SlkView::List;
      st.list.details_slk_id.reset();
      st.list.usage_history.clear();
    }
    app.refresh_slks();
  });
}

void App::reload_slks_from_daemon() {
  request(Action{Action::SlkList{}}, [](App& app, DaemonReply reply) {
    if (!reply) {
      app.log_system_error(LogAction::Error, "Failed to load SLKs: " + reply.error().to_string());
      return;
    }
    auto list = vorn_core::read_slk_list(vorn_json::In{*reply});
    app.keys_state.list.slks = list ? std::move(*list) : std::vector<vorn_core::Slk>{};
    app.rebuild_sidebar_state();
  });
}

}  // namespace vorn::tui
