// The Keys tab: the short-lived key list, one key's details with its usage
// history, copying, revoking and deleting, and the creation wizard; its own
// status line, its keys, its drawing and its hints. It reaches the daemon, the
// activity log, the clipboard and the wallets it may grant through what it is
// handed (TabUses); it sees nothing else of the interface.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "core/slk.hpp"
#include "db/address_book_record.hpp"
#include "proto/token_constraint_input.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/input_mode.hpp"
#include "tui/keys/keys_state.hpp"
#include "tui/reading_clock.hpp"
#include "tui/status_line.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// What the Keys tab shows of the rest of the interface.
struct KeysFacts {
  const std::vector<vorn_core::Slk>& slks;  // the keys as last loaded, in the daemon's order
  const std::vector<vorn_wallet::Wallet>& wallets;
  const std::vector<vorn_db::AddressBookRow>& contacts;
  const vorn_config::Config& config;  // the key bindings; balances shown or hidden
  const Theme& theme;
  // Wallets whose figure the last refresh could not read from the chain.
  const std::set<vorn_codec::Uuid>* balance_not_current = nullptr;
};

struct KeysTab : QuietOnOccasions {
  SlkView view = SlkView::List;  // the list, or the dialog open over it
  KeyListState list;
  KeyWizardState wizard;
  StatusLine status;  // a copy's outcome, on the border of the list or the details
  // The open delete or revoke question: answered only once it could be read.
  QuestionClock question;
  // The key this interface asked the daemon to delete: its going from the
  // list is no news to say.
  std::optional<vorn_codec::Uuid> deleting_here;
  Instant (*clock)() = &Clock::now;  // what the question is timed by; tests stand in their own

  using Uses = TabUses<KeysTab>;

  // Asks the daemon for the keys; the shared list is replaced when it answers.
  static void reload(const Uses& uses);
  static void on_opened(const Uses& uses) { reload(uses); }
  static void on_reconnected(const Uses& uses) { reload(uses); }
  static void on_changes(const DaemonChanges& changed, const Uses& uses) {
    if (changed.slks) reload(uses);
  }
  // A key's row selects it in the list.
  void open_from_sidebar(const SidebarItem& item, const Uses& uses) {
    if (item.kind == SidebarItem::Kind::SlkItem) select_key(item.id, uses.shell);
  }
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // A wallet's token list has arrived (or failed to): the open token picker
  // has one load fewer to wait for and lists what is in now.
  void on_tokens_loaded(const Uses& uses);
  // The tab is no longer shown: a password typed into the wizard does not outlive it.
  void on_left() { wizard.create_password.reset(); }

  // The wizard from its first step (the palette's "create").
  void open_wizard();
  // Back to the list, whatever was open over it (the palette's "revoke").
  void show_list();
  // The key of that id selected in the list (the sidebar's choice).
  void select_key(const vorn_codec::Uuid& id, const TabShell& shell);

  // The wizard's text steps take typed text, its lists a choice; the rest is commands.
  InputMode input_mode() const;
  bool at_root() const { return view == SlkView::List; }
  // The status line's message goes when its time is up.
  void expire_status(Instant now) { status.expire(now); }
  StatusLine* copy_line() { return &status; }
  void on_hidden() { question.hidden(); }

  // Remembers whether the open question was in view (not while `scene.covered`).
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
    question.drawn(asking(), scene.covered, clock());
    draw(frame, area, facts_of(scene));
  }
  static KeysFacts facts_of(const TabScene& scene) {
    return KeysFacts{.slks = scene.shared.slks,
                     .wallets = scene.shared.wallets,
                     .contacts = scene.shared.contacts,
                     .config = scene.config,
                     .theme = scene.theme,
                     .balance_not_current = &scene.shared.balance_not_current};
  }
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const KeysFacts& facts) const;
  // The open delete or revoke question, over the whole frame.
  void draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const;
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;

  // What the wizard's inputs ask of the key: its permissions, its limits and
  // each SPL token's limits as the creation request carries them.
  vorn_core::SlkPermissions wizard_permissions() const;
  vorn_core::SlkConstraints wizard_constraints() const;
  zere_zover::TokenConstraintInputMap wizard_token_constraints() const;

 private:
  // A chosen wallet the daemon can unlock without a typed password (slk_wizard.cpp).
  struct AutoUnlock;
  using AutoUnlocks = std::shared_ptr<const std::vector<AutoUnlock>>;
  // Where the wizard is when a step is sent: its answer counts only while the wizard is still there.
  struct FlowMark {
    SlkView view = SlkView::Create;
    SlkCreateStep step = SlkCreateStep::Review;
    bool still_in(const KeysTab& tab) const { return tab.view == view && tab.wizard.create_step == step; }
  };
  FlowMark mark() const { return {view, wizard.create_step}; }

  void on_list_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_details_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // A delete or revoke question is open over the details.
  bool asking() const { return view == SlkView::ConfirmDelete || view == SlkView::ConfirmRevoke; }
  // Opens `which` question about the key whose details are shown.
  void ask(SlkView which);
  void on_question_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // The key whose details or question are open has gone from the list
  // (deleted through another client): back to the list, saying so by the
  // name it was last listed under. Nothing else takes the question's answer.
  void close_for_gone_key(const Uses& uses, const std::string& name);
  void load_usage_history(const vorn_codec::Uuid& key_id, const Uses& uses);
  void revoke(const Uses& uses);
  void remove(const Uses& uses);

  void reset_wizard();
  void on_wizard_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_name_step(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_scope_step(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_permissions_step(const vorn_config::KeyEvent& key);
  void on_token_scope_step(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_limits_step(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_duration_step(const vorn_config::KeyEvent& key, const Uses& uses);
  void open_token_picker(const Uses& uses);
  void build_token_picker_items(const TabShell& shell);
  // The review's Enter: the wallets that unlock by themselves, then the typed passwords, then the key.
  void start_creation(const Uses& uses);
  void unlock_from(AutoUnlocks unlocks, std::size_t index, FlowMark at, const Uses& uses);
  void ask_for_passwords(const Uses& uses);
  void submit_password(const Uses& uses);
  void send_key(const Uses& uses);
};

}  // namespace vorn::tui
