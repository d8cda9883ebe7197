// Handing a created or imported wallet to the daemon, and checking that the
// daemon stored the account the human was shown.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "codec/bytes.hpp"
#include "proto/daemon_records_read.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {

using zere_zover::DaemonAction;

namespace {

// One wallet being handed to the daemon: the import, then the steps that
// finish it (its network; for a key-file wallet, the key file protection).
// Each step's reply is looked at; the first that fails takes the stored wallet
// back and says what failed. Only when every step succeeded is the wallet
// said to be created. The steps go on when the human leaves the dialog, so no
// half-made wallet stays behind; only the dialog's own closing needs them there.
struct Creation {
  std::string name;
  std::string network;  // the configured network's text form
  vorn_wallet::ProtectionLevel protection = vorn_wallet::ProtectionLevel::Password;
  std::optional<std::string> key_file_path;
  std::optional<std::string> shown_address;
  vorn_wallet::SecretString password;  // the key file's contents for a key-file wallet
  std::string id;                      // once stored
  std::string stored_name;             // the name the daemon stored it under
  WalletFlowMark mark;
};
using CreationPtr = std::shared_ptr<Creation>;

void finish(WalletsTab& tab) { tab.state.creation.finalizing = false; }

// Takes back the wallet the interface itself stored moments ago from a seed
// or key the human gave or was shown. The daemon deletes a wallet that holds anything (an
// imported one may) only on what it holds as read now and its name, so both
// are told; a wallet whose holdings changed in between is refused and stays.
void take_back(const WalletUses& uses, const CreationPtr& c, WalletUses::Then then) {
  read_wallet_holdings(uses, c->id, [c, then = std::move(then)](WalletsTab&, const WalletUses& now, HoldingsReading held) {
    now.request(DaemonAction{delete_as_shown(c->id, held, c->stored_name)}, then);
  });
}

// Takes the stored wallet back after `step` failed with `error`, then says so.
void undo(const WalletUses& uses, const CreationPtr& c, std::string step, std::string error) {
  take_back(uses, c, [c, step, error](WalletsTab& a, const WalletUses& now, DaemonReply deleted) {
    finish(a);
    const std::string outcome = deleted ? "; wallet removed" : "; removing it failed: " + deleted.error().to_string();
    a.status().error("Wallet creation failed at " + step + ": " + error + outcome);
    now.shell.log_error("Failed to create wallet " + c->name + " at " + step + ": " + error);
    if (!deleted)
      now.shell.log_error("Failed to remove the half-made wallet " + c->id + ": " + deleted.error().to_string());
    a.reload(now);
  });
}

void created(WalletsTab& tab, const WalletUses& uses, const CreationPtr& c) {
  finish(tab);
  std::string suffix;
  if (c->protection == vorn_wallet::ProtectionLevel::Cleartext) suffix = " (cleartext)";
  if (c->protection == vorn_wallet::ProtectionLevel::KeyFile) suffix = " (keyfile)";
  uses.shell.log_info("Created wallet: " + c->name + suffix);
  if (c->mark.still_in(tab)) {
    clear_wallet_temp_state(tab);
    tab.state.view = WalletView::List;
  }
  // Said before the list is read again, which then holds the new wallet too.
  const auto namesake = same_name_notice(uses.shell.wallets(), c->name, c->id);
  tab.reload(uses);
  if (namesake)
    tab.status().warning("Wallet created! " + *namesake);
  else
    tab.status().success("Wallet created!");
}

void record_key_file(const WalletUses& uses, const CreationPtr& c) {
  // Stored as a password wallet so far; record the key file and its path.
  DaemonAction change{DaemonAction::WalletChangeProtection{c->id, std::string(c->password.view()),
                                                           std::string(c->password.view()), "keyfile",
                                                           c->key_file_path}};
  uses.request(change, [c](WalletsTab& a, const WalletUses& now, DaemonReply changed) {
    if (!changed) return undo(now, c, "recording its key file protection", changed.error().to_string());
    created(a, now, c);
  });
  auto& sent = std::get<DaemonAction::WalletChangeProtection>(change.kind);
  vorn_codec::wipe_bytes(sent.old_password.data(), sent.old_password.size());
  vorn_codec::wipe_bytes(sent.new_password.data(), sent.new_password.size());
}

void save_network(const WalletUses& uses, const CreationPtr& c) {
  uses.request(DaemonAction{DaemonAction::WalletUpdateSettings{c->id, c->network, std::nullopt, std::uint64_t{0}}},
               [c](WalletsTab& a, const WalletUses& now, DaemonReply settings) {
                 if (!settings) return undo(now, c, "saving its network", settings.error().to_string());
                 if (c->protection == vorn_wallet::ProtectionLevel::KeyFile) return record_key_file(now, c);
                 created(a, now, c);
               });
}

void imported(WalletsTab& tab, const WalletUses& uses, const CreationPtr& c, const DaemonReply& reply) {
  // A reply that names no stored wallet leaves nothing the interface could
  // finish or take back: it is said as a failure rather than claimed as success.
  auto stored = read_reply(reply, zere_zover::read_imported_wallet);
  if (!stored) {
    finish(tab);
    tab.status().error("Failed to save wallet: " + stored.error());
    uses.shell.log_error("Failed to create wallet: " + stored.error());
    return;
  }
  c->id = vorn_codec::to_string(stored->id);
  c->stored_name = stored->name;
  const std::string address = stored->address;
  if (c->shown_address && address != *c->shown_address) {
    // The daemon stored another account than the one shown: take it back.
    uses.shell.log_error("Imported wallet address mismatch: expected " + *c->shown_address + ", got " + address);
    take_back(uses, c, [c, address](WalletsTab& a, const WalletUses&, DaemonReply removed) {
      finish(a);
      a.status().error("Stored address " + address + " differs from " + *c->shown_address +
                           (removed ? "; wallet removed" : "; removing it failed: " + removed.error().to_string()));
    });
    return;
  }
  save_network(uses, c);
}

void import_wallet(WalletsTab& tab, const WalletUses& uses, const CreationPtr& c) {
  auto& w = tab.state;
  if (!w.creation.temp_seed_phrase) {
    finish(tab);
    tab.status().warning("No seed phrase available");
    return;
  }
  DaemonAction::WalletImport import;
  import.name = c->name;
  import.network = std::string(vorn_wallet::network_debug_text(w.creation.chain));
  if (!c->password.empty()) import.password = std::string(c->password.view());
  if (!w.creation.temp_seed_phrase->empty()) {
    import.seed_phrase = std::string(w.creation.temp_seed_phrase->view());
    // The account shown, not the daemon's default one.
    import.derivation_type = std::string(vorn_wallet::derivation_type_name(w.creation.derivation_type));
    import.account_index = w.creation.account_index;
  } else if (w.creation.temp_private_key) {
    import.private_key = vorn_codec::base58_encode(*w.creation.temp_private_key);
  }
  DaemonAction action{std::move(import)};
  const std::uint64_t work = uses.shell.begin_queued_work("Creating wallet");
  uses.request(
      action,
      [c, work](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        now.shell.end_work(work);
        imported(a, now, c, reply);
      },
      Lane::InOrder, [work](WalletsTab&, const WalletUses& now) { now.shell.work_sent(work); });
  // The request held secrets in ordinary strings; wipe them before they go.
  auto& sent = std::get<DaemonAction::WalletImport>(action.kind);
  for (auto* s : {&sent.seed_phrase, &sent.private_key, &sent.password}) {
    if (*s) vorn_codec::wipe_bytes((*s)->data(), (*s)->size());
  }
}

}  // namespace

void finalize_wallet_creation(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  if (w.creation.finalizing) return;
  if (!w.creation.temp_seed_phrase) {
    tab.status().warning("No seed phrase available");
    return;
  }
  auto c = std::make_shared<Creation>();
  c->name = w.creation.pending_wallet_name.value_or(std::string(trimmed(w.creation.name_input.value())));
  c->network = std::string(vorn_config::text_form(w.creation.network));
  c->protection = w.creation.protection;
  c->key_file_path = w.creation.key_file_path;
  c->shown_address = w.creation.temp_address;
  c->mark = WalletFlowMark::of(tab);
  w.creation.finalizing = true;
  switch (w.creation.protection) {
    case vorn_wallet::ProtectionLevel::Cleartext: break;
    case vorn_wallet::ProtectionLevel::Password: c->password = w.creation.password; break;
    case vorn_wallet::ProtectionLevel::KeyFile:
      read_wallet_key_file<WalletsTab>(uses, w.creation.key_file_path.value_or(""),
                                       [c](WalletsTab& a, const WalletUses& now, auto contents) {
                                         // Nothing is stored yet: a dialog the human has left is simply dropped.
                                         if (!c->mark.still_in(a)) return finish(a);
                                         if (!contents) {
                                           finish(a);
                                           a.status().error("Failed to read key file: " + contents.error());
                                           return;
                                         }
                                         c->password = std::move(*contents);
                                         import_wallet(a, now, c);
                                       });
      return;
  }
  import_wallet(tab, uses, c);
}

}  // namespace vorn::tui
