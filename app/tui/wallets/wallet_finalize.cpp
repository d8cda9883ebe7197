// Handing a created or imported wallet to the daemon, and checking that the
// daemon stored the account the human was shown.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "codec/bytes.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {

using zere_zover::DaemonAction;

namespace {

std::string text_field(const vorn_json::Value& reply, std::string_view key) {
  const auto* v = reply.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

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
  WalletFlowMark mark;
};
using CreationPtr = std::shared_ptr<Creation>;

void finish(App& app) { app.wallet_state.creation.finalizing = false; }

// Takes the stored wallet back after `step` failed with `error`, then says so.
void undo(App& app, const CreationPtr& c, std::string step, std::string error) {
  app.request(DaemonAction{DaemonAction::WalletDelete{c->id}}, [c, step, error](App& a, DaemonReply deleted) {
    finish(a);
    const std::string outcome = deleted ? "; wallet removed" : "; removing it failed: " + deleted.error().to_string();
    a.wallet_state.set_error_status("Wallet creation failed at " + step + ": " + error + outcome);
    a.log_error("Failed to create wallet " + c->name + " at " + step + ": " + error);
    if (!deleted) a.log_error("Failed to remove the half-made wallet " + c->id + ": " + deleted.error().to_string());
    a.refresh_wallets();
  });
}

void created(App& app, const CreationPtr& c) {
  finish(app);
  std::string suffix;
  if (c->protection == vorn_wallet::ProtectionLevel::Cleartext) suffix = " (cleartext)";
  if (c->protection == vorn_wallet::ProtectionLevel::KeyFile) suffix = " (keyfile)";
  app.log_info("Created wallet: " + c->name + suffix);
  if (c->mark.still_in(app)) {
    clear_wallet_temp_state(app);
    app.wallet_state.view = WalletView::List;
  }
  app.refresh_wallets();
  app.wallet_state.set_success_status("Wallet created!");
}

void record_key_file(App& app, const CreationPtr& c) {
  // Stored as a password wallet so far; record the key file and its path.
  DaemonAction change{DaemonAction::WalletChangeProtection{c->id, std::string(c->password.view()),
                                                           std::string(c->password.view()), "keyfile",
                                                           c->key_file_path}};
  app.request(change, [c](App& a, DaemonReply changed) {
    if (!changed) return undo(a, c, "recording its key file protection", changed.error().to_string());
    created(a, c);
  });
  auto& sent = std::get<DaemonAction::WalletChangeProtection>(change.kind);
  vorn_wallet::wipe_memory(sent.old_password.data(), sent.old_password.size());
  vorn_wallet::wipe_memory(sent.new_password.data(), sent.new_password.size());
}

void save_network(App& app, const CreationPtr& c) {
  app.request(DaemonAction{DaemonAction::WalletUpdateSettings{c->id, c->network, std::nullopt, std::uint64_t{0}}},
              [c](App& a, DaemonReply settings) {
                if (!settings) return undo(a, c, "saving its network", settings.error().to_string());
                if (c->protection == vorn_wallet::ProtectionLevel::KeyFile) return record_key_file(a, c);
                created(a, c);
              });
}

void imported(App& app, const CreationPtr& c, const DaemonReply& reply) {
  auto& w = app.wallet_state;
  if (!reply) {
    finish(app);
    w.set_error_status("Failed to save wallet: " + reply.error().to_string());
    app.log_error("Failed to create wallet: " + reply.error().to_string());
    return;
  }
  c->id = text_field(*reply, "id");
  const std::string address = text_field(*reply, "address");
  if (c->id.empty()) {
    // Nothing the interface could finish or take back: say so rather than claim success.
    finish(app);
    w.set_error_status("Wallet creation failed: the daemon named no wallet id");
    app.log_error("Failed to create wallet: the import reply named no wallet id");
    return;
  }
  if (c->shown_address && !address.empty() && address != *c->shown_address) {
    // The daemon stored another account than the one shown: take it back.
    app.log_error("Imported wallet address mismatch: expected " + *c->shown_address + ", got " + address);
    app.request(DaemonAction{DaemonAction::WalletDelete{c->id}}, [c, address](App& a, DaemonReply removed) {
      finish(a);
      a.wallet_state.set_error_status("Stored address " + address + " differs from " + *c->shown_address +
                                      (removed ? "; wallet removed"
                                               : "; removing it failed: " + removed.error().to_string()));
    });
    return;
  }
  save_network(app, c);
}

void import_wallet(App& app, const CreationPtr& c) {
  auto& w = app.wallet_state;
  if (!w.creation.temp_seed_phrase) {
    finish(app);
    w.set_warning_status("No seed phrase available");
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
  const std::uint64_t work = app.begin_work("Creating wallet");
  app.request(action, [c, work](App& a, DaemonReply reply) {
    a.end_work(work);
    imported(a, c, reply);
  });
  // The request held secrets in ordinary strings; wipe them before they go.
  auto& sent = std::get<DaemonAction::WalletImport>(action.kind);
  for (auto* s : {&sent.seed_phrase, &sent.private_key, &sent.password}) {
    if (*s) vorn_wallet::wipe_memory((*s)->data(), (*s)->size());
  }
}

}  // namespace

void finalize_wallet_creation(App& app) {
  auto& w = app.wallet_state;
  if (w.creation.finalizing) return;
  if (!w.creation.temp_seed_phrase) {
    w.set_warning_status("No seed phrase available");
    return;
  }
  auto c = std::make_shared<Creation>();
  c->name = w.creation.pending_wallet_name.value_or(std::string(trimmed(w.creation.name_input.value())));
  c->network = std::string(vorn_config::text_form(w.creation.network));
  c->protection = w.creation.protection;
  c->key_file_path = w.creation.key_file_path;
  c->shown_address = w.creation.temp_address;
  c->mark = WalletFlowMark::of(app);
  w.creation.finalizing = true;
  switch (w.creation.protection) {
    case vorn_wallet::ProtectionLevel::Cleartext: break;
    case vorn_wallet::ProtectionLevel::Password: c->password = w.password_input; break;
    case vorn_wallet::ProtectionLevel::KeyFile:
      read_wallet_key_file(app, w.creation.key_file_path.value_or(""), [c](App& a, auto contents) {
        // Nothing is stored yet: a dialog the human has left is simply dropped.
        if (!c->mark.still_in(a)) return finish(a);
        if (!contents) {
          finish(a);
          a.wallet_state.set_error_status("Failed to read key file: " + contents.error());
          return;
        }
        c->password = std::move(*contents);
        import_wallet(a, c);
      });
      return;
  }
  import_wallet(app, c);
}

}  // namespace vorn::tui
