// Unlock for seed display, seed display, protection change and rename.
#include "codec/wipe.hpp"
#include "config/text.hpp"
#include "proto/daemon_records_read.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using zere_zover::DaemonAction;
using vorn_wallet::ProtectionLevel;
using vorn_wallet::SecretString;


// Wipes each revealed secret in place and then resets its optional, so the buffer is overwritten
// rather than only released; an absent one is skipped.
void wipe_revealed(WalletState& w) {
  if (w.secrets.revealed_seed_phrase) w.secrets.revealed_seed_phrase->wipe();
  if (w.secrets.revealed_private_key) w.secrets.revealed_private_key->wipe();
  w.secrets.revealed_seed_phrase.reset();
  w.secrets.revealed_private_key.reset();
}

// Clears the three passwords of the protection change; the unlock field `password` is left alone.
void wipe_protection_secrets(WalletState& w) {
  w.secrets.current_password.wipe();
  w.secrets.new_password.wipe();
  w.secrets.new_password_confirm.wipe();
}

// A plain copy made only to build a daemon action; every caller overwrites it with wipe_text right
// after the action is built.
std::string as_text(const SecretString& s) { return std::string(s.view()); }

void show_exported_seed(WalletsTab& tab, const WalletUses& uses, const DaemonReply& reply);
void wipe_reply_strings(DaemonReply& reply);

// Overwrites the bytes before clearing, since clear() alone leaves the old characters in the
// string's buffer.
void wipe_text(std::string& s) {
  vorn_codec::wipe_bytes(s.data(), s.size());
  s.clear();
}

}  // namespace

// ---- Seed display ----

void handle_enter_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  // Escape wipes what was typed and forgets the wallet, so a later seed display starts from a
  // fresh selection.
  if (key.code == KeyCode::Escape) {
    w.secrets.password.wipe();
    w.secrets.wallet.reset();
    w.view = WalletView::List;
    return;
  }
  // Every key but Enter edits the password field.
  if (key.code != KeyCode::Enter) {
    edit_password(w.secrets.password, key);
    return;
  }
  if (!w.secrets.wallet) {
    tab.status().error("No wallet selected");
    return;
  }
  // The secrets are shown only to a human who read the prompt (an Enter that
  // bounced from the one that opened it shows nothing); what was typed stays.
  if (!tab.answer_read()) return;
  // The field is wiped before the request goes out, and the plain copy is wiped once the action
  // holds the password, so no readable copy waits for the reply.
  std::string password = as_text(w.secrets.password);
  w.secrets.password.wipe();
  DaemonAction action{DaemonAction::WalletExportSeed{id_text(*w.secrets.wallet), password}};
  wipe_text(password);
  // Counts requests carrying a password that have not yet answered; the reply handler decrements
  // it whether or not the user is still in this flow.
  ++tab.passwords_out;
  uses.request(std::move(action),
               [mark = WalletFlowMark::of(tab)](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                 --a.passwords_out;
                 // A reply that comes after the user left the flow shows nothing, but its strings
                 // are still overwritten on the next line.
                 if (mark.still_in(a)) show_exported_seed(a, now, reply);
                 wipe_reply_strings(reply);
               });
}

namespace {

void show_exported_seed(WalletsTab& tab, const WalletUses& uses, const DaemonReply& reply) {
  auto& w = tab.state;
  // A refused export: a wrong password only tells the user, and any other failure is also written
  // to the log.
  if (!reply) {
    const std::string error = reply.error().to_string();
    if (reply.error().wrong_password()) {
      tab.status().error("Wrong password");
    } else {
      tab.status().error("Export failed: " + error);
      uses.shell.log_error("Export seed error: " + error);
    }
    return;
  }
  auto secrets = zere_zover::read_exported_secrets(*reply);
  if (!secrets) {
    // Nothing to show: an empty phrase must not stand in for the wallet's.
    tab.status().error("Export failed: " + secrets.error().to_string());
    uses.shell.log_error("Export seed error: " + secrets.error().to_string());
    return;
  }
  // These guards over the parsed strings live until the function returns, after the SecretStrings
  // below were built from them.
  const vorn_codec::TextWiper phrase_copy(secrets->seed_phrase), key_copy(secrets->private_key);
  // Any secrets still shown from before are wiped first, so assigning the new ones leaves no
  // unwiped old value behind.
  wipe_revealed(w);
  w.secrets.revealed_seed_phrase = SecretString(secrets->seed_phrase);
  w.secrets.revealed_private_key = SecretString(secrets->private_key);
  w.view = WalletView::ShowSeed;
  tab.status().clear();
}

// The reply tree held the secrets in ordinary strings: overwrite them before it goes.
void wipe_reply_strings(DaemonReply& reply) {
  // Only an object reply's top-level string members are overwritten; nested values and replies
  // that are not objects are left as they are.
  if (!reply || !reply->is_object()) return;
  for (auto& member : reply->members()) {
    if (!member.value.is_string()) continue;
    // The reply is ours and not const; its strings are only exposed read-only.
    auto& text = const_cast<std::string&>(member.value.as_string());
    vorn_codec::wipe_bytes(text.data(), text.size());
  }
}

}  // namespace

void handle_show_seed_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  // Only the seed phrase can be copied, never the private key; with no phrase revealed the key
  // does nothing.
  if (uses.shell.config().keybindings.clipboard_copy.matches(key)) {
    // The phrase goes to the clipboard; the status line and the log see "(hidden)".
    const auto& seed = w.secrets.revealed_seed_phrase;
    if (seed) uses.shell.copy(seed->view(), CopyPreview::Hidden);
    return;
  }
  // Any other key leaves the dialog, and the revealed secrets go with it.
  wipe_revealed(w);
  // Forgetting the wallet means a later display needs a new selection and a new password.
  w.secrets.wallet.reset();
  w.view = WalletView::List;
}

// ---- Protection change ----

void handle_change_protection_current_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  // Escape here goes back to Details, not to the list, because the protection change is opened
  // from there.
  if (key.code == KeyCode::Escape) {
    w.secrets.password.wipe();
    w.view = WalletView::Details;
    tab.status().clear();
    return;
  }
  if (key.code != KeyCode::Enter) {
    edit_password(w.secrets.password, key);
    return;
  }
  const auto* wallet = tab.acting_wallet(uses);
  // With no wallet to act on, Enter does nothing and the typed text stays in the field.
  if (!wallet) return;
  // The typed password leaves the field, and the wipe then leaves it empty whatever the move left
  // behind; the callback keeps its own copy of `typed`.
  SecretString typed = std::move(w.secrets.password);
  w.secrets.password.wipe();
  unlock_from_dialog(tab, uses, wallet->id, typed,
                            [mark = WalletFlowMark::of(tab), typed](WalletsTab& a, const WalletUses&,
                                                                    UnlockOutcome unlocked) mutable {
                              // If the user left the dialog while the unlock ran, the typed
                              // password is dropped unused.
                              if (!mark.still_in(a)) return;
                              auto& ws = a.state;
                              if (!unlocked) {
                                // Refused: the typed password stays in the field for another try.
                                ws.secrets.password = std::move(typed);
                                a.status().error("Invalid password");
                                return;
                              }
                              // Kept as current_password, which apply_protection_change sends as
                              // the old password.
                              ws.secrets.current_password = std::move(typed);
                              ws.view = WalletView::ChangeProtectionSelect;
                              a.status().success("Select new protection level");
                            });
}

namespace {

void apply_protection_change(WalletsTab& tab, const WalletUses& uses, const SecretString& new_secret) {
  auto& w = tab.state;
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet) return;
  // Every path from the select dialog sets target_protection before calling here, so its absence
  // is reported as an internal error.
  if (!w.secrets.target_protection) {
    tab.status().error("Internal error: no target protection level");
    return;
  }
  const ProtectionLevel level = *w.secrets.target_protection;
  const vorn_codec::Uuid id = wallet->id;
  const std::string name = wallet->name;
  std::optional<std::string> key_file_path;
  // Only a key-file change sends a path, trimmed from the key-file field; the other levels send
  // none.
  if (level == ProtectionLevel::KeyFile) {
    key_file_path = std::string(vorn_config::trim_white_space(w.secrets.key_file_input.value()));
  }
  // The current password stays until the change succeeds, so a retry sends it again.
  std::string old_password = as_text(w.secrets.current_password);
  std::string new_password = as_text(new_secret);
  DaemonAction action{DaemonAction::WalletChangeProtection{
      id_text(id), old_password, new_password, std::string(vorn_wallet::protection_level_json_text(level)),
      key_file_path}};
  // Both plain copies are overwritten once the action has been built.
  wipe_text(old_password);
  wipe_text(new_password);
  uses.request(std::move(action),
               [mark = WalletFlowMark::of(tab), level, name](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                 const std::string level_name(vorn_wallet::protection_level_debug_text(level));
                 // A success is logged and the list reloaded even when the user has already left;
                 // only the dialog's own fields wait on the mark.
                 if (reply) now.shell.log_info("Changed protection level to " + level_name + " for wallet " + name);
                 if (reply) a.reload(now);
                 if (!mark.still_in(a)) return;
                 auto& ws = a.state;
                 // On failure the target level, the passwords and the key-file path are all kept,
                 // so Enter can retry the change.
                 if (!reply) return a.status().error("Failed to change protection: " + reply.error().to_string());
                 ws.secrets.target_protection.reset();
                 wipe_protection_secrets(ws);
                 ws.secrets.key_file_input.reset();
                 ws.view = WalletView::Details;
                 a.status().success("Protection changed to " + level_name + " for " + name);
               });
}

}  // namespace

// Maps a level to its row in the select dialog; a value outside the three listed levels falls to
// row 1.
std::size_t protection_row(ProtectionLevel level) {
  switch (level) {
    case ProtectionLevel::Cleartext: return 0;
    case ProtectionLevel::Password: return 1;
    case ProtectionLevel::KeyFile: return 2;
  }
  return 1;
}

void handle_change_protection_select_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  // j and k move like Down and Up; they are not among the letters below, so they fall through to
  // the movement checks.
  const bool down = key.code == KeyCode::Down || (key.code == KeyCode::Char && key.ch == U'j');
  const bool up = key.code == KeyCode::Up || (key.code == KeyCode::Char && key.ch == U'k');
  // Each level also has its letter.
  if (key.code == KeyCode::Char && !key.ctrl && !key.alt) {
    const char32_t c = key.ch;
    if (c == U'c' || c == U'C') {
      w.secrets.protection_selected = 0;
      return;
    }
    if (c == U'p' || c == U'P') {
      w.secrets.protection_selected = 1;
      return;
    }
    if (c == U'f' || c == U'F') {
      w.secrets.protection_selected = 2;
      return;
    }
  }
  if (down) {
    // Movement stops at rows 0 and 2 instead of wrapping.
    if (w.secrets.protection_selected < 2) ++w.secrets.protection_selected;
    return;
  }
  if (up) {
    if (w.secrets.protection_selected > 0) --w.secrets.protection_selected;
    return;
  }
  if (key.code == KeyCode::Escape) {
    // Escape wipes the unlocked password, so choosing again needs a new unlock.
    w.secrets.current_password.wipe();
    w.view = WalletView::Details;
    tab.status().clear();
    return;
  }
  // Any other key is ignored.
  if (key.code != KeyCode::Enter) return;
  // Cleartext is applied at once with an empty new secret, unless the dialog's wallet is already
  // cleartext.
  if (w.secrets.protection_selected == 0) {
    const auto* wallet = tab.dialog_wallet(uses);
    if (wallet != nullptr && wallet->protection_level == ProtectionLevel::Cleartext) {
      tab.status().warning("Already Cleartext: nothing changed");
      return;
    }
    w.secrets.target_protection = ProtectionLevel::Cleartext;
    apply_protection_change(tab, uses, SecretString());
    return;
  }
  // Password opens the new-password dialog with both fields empty and focus on the first.
  if (w.secrets.protection_selected == 1) {
    w.secrets.target_protection = ProtectionLevel::Password;
    w.secrets.new_password.wipe();
    w.secrets.new_password_confirm.wipe();
    w.secrets.new_password_focus = 0;
    w.view = WalletView::ChangeProtectionNewPassword;
    tab.status().clear();
    return;
  }
  // Row 2, the only one left, opens the key-file dialog with an empty path.
  w.secrets.target_protection = ProtectionLevel::KeyFile;
  w.secrets.key_file_input.reset();
  w.view = WalletView::ChangeProtectionKeyFile;
  tab.status().clear();
}

void handle_change_protection_new_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  // Two fields switched by Tab (and by Enter from the first), so a password of
  // any length of at least 8 bytes can be typed and confirmed.
  SecretString& field = w.secrets.new_password_focus == 0 ? w.secrets.new_password : w.secrets.new_password_confirm;
  if (key.code == KeyCode::Escape) {
    w.secrets.new_password.wipe();
    w.secrets.new_password_confirm.wipe();
    w.secrets.new_password_focus = 0;
    w.view = WalletView::ChangeProtectionSelect;
    tab.status().clear();
    return;
  }
  if (key.code == KeyCode::Tab) {
    w.secrets.new_password_focus = w.secrets.new_password_focus == 0 ? 1 : 0;
    return;
  }
  if (key.code != KeyCode::Enter) {
    edit_password(field, key);
    return;
  }
  // Only the first field's size is checked. Seven characters followed by Enter shows this error
  // and moves the focus back to the first field.
  if (w.secrets.new_password.size() < 8) {
    tab.status().error("Password must be at least 8 characters");
    w.secrets.new_password_focus = 0;
    return;
  }
  // Enter in the first field with an empty confirmation moves the focus instead of comparing. For
  // example, "password1", Enter, then "password1" and Enter again reaches the compare below.
  if (w.secrets.new_password_focus == 0 && w.secrets.new_password_confirm.empty()) {
    w.secrets.new_password_focus = 1;
    return;
  }
  if (!(w.secrets.new_password == w.secrets.new_password_confirm)) {
    tab.status().error("Passwords do not match");
    return;
  }
  const SecretString chosen = w.secrets.new_password;
  apply_protection_change(tab, uses, chosen);
}

void handle_change_protection_keyfile_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (key.code == KeyCode::Escape) {
    w.secrets.key_file_input.reset();
    w.view = WalletView::ChangeProtectionSelect;
    tab.status().clear();
    return;
  }
  if (key.code != KeyCode::Enter) {
    w.secrets.key_file_input.handle_key(key);
    return;
  }
  // The path is trimmed before it is checked, so a path of only spaces counts as empty.
  const std::string path(vorn_config::trim_white_space(w.secrets.key_file_input.value()));
  if (path.empty()) {
    tab.status().error("Please enter a file path or HTTPS URL");
    return;
  }
  // The file's contents, not its path, become the new secret handed to apply_protection_change,
  // and only while the user is still in this dialog.
  read_wallet_key_file<WalletsTab>(
      uses, path, [mark = WalletFlowMark::of(tab)](WalletsTab& a, const WalletUses& now, auto contents) {
        if (!mark.still_in(a)) return;
        if (!contents) return a.status().error("Failed to read keyfile: " + contents.error());
        apply_protection_change(a, now, *contents);
      });
}

// ---- Rename and delete ----

void handle_rename_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  auto close = [&w] {
    w.view = WalletView::List;
    w.rename.name.reset();
    w.rename.wallet.reset();
  };
  // Pasting inserts each code point at the cursor; text that code_points cannot read is dropped
  // whole.
  if (uses.shell.config().keybindings.clipboard_paste.matches(key)) {
    if (auto text = uses.shell.paste()) {
      if (auto points = vorn_config::code_points(*text)) {
        for (char32_t c : *points) w.rename.name.insert(c);
      }
    }
    return;
  }
  if (key.code == KeyCode::Escape) {
    close();
    return;
  }
  if (key.code != KeyCode::Enter) {
    w.rename.name.handle_key(key);
    return;
  }
  const std::string name(vorn_config::trim_white_space(w.rename.name.value()));
  if (name.empty()) {
    tab.status().error("Name cannot be empty");
    return;
  }
  // The name must differ exactly from every other wallet's name; the wallet being renamed may keep
  // its own.
  for (const auto& other : uses.shell.wallets()) {
    const bool same_wallet = w.rename.wallet && other.id == *w.rename.wallet;
    if (!same_wallet && other.name == name) {
      tab.status().error("Wallet with this name already exists");
      return;
    }
  }
  // With no wallet to rename, the dialog just closes once the checks pass.
  if (!w.rename.wallet) {
    close();
    return;
  }
  const vorn_codec::Uuid id = *w.rename.wallet;
  uses.request(DaemonAction{DaemonAction::WalletRename{id_text(id), name}},
               [mark = WalletFlowMark::of(tab), id, name](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                 auto& ws = a.state;
                 // Failures are always logged, but they are shown only while the dialog is still
                 // open.
                 if (!reply) {
                   const std::string error = reply.error().to_string();
                   now.shell.log_error("Rename wallet error: " + error);
                   if (mark.still_in(a)) a.status().error("Failed to rename wallet: " + error);
                   return;
                 }
                 // The notice is worked out before the shared list takes the new name.
                 const auto namesake = same_name_notice(now.shell.wallets(), name, id_text(id));
                 // On success the shared wallet is renamed even if the user has left the dialog.
                 now.shell.change_wallet(id, [&name](vorn_wallet::Wallet& wallet) { wallet.name = name; });
                 now.shell.log_info("Wallet renamed to: " + name);
                 // Said on the line shown next: the list's when the dialog closes.
                 if (mark.still_in(a)) {
                   ws.view = WalletView::List;
                   ws.rename.name.reset();
                   ws.rename.wallet.reset();
                 }
                 if (namesake)
                   a.status().warning("Wallet renamed to: " + name + ". " + *namesake);
                 else
                   a.status().success("Wallet renamed to: " + name);
               });
}

}  // namespace vorn::tui
