// Handing a created or imported wallet to the daemon, and checking that the
// daemon stored the account the human was shown.
#include "codec/bytes.hpp"
#include "tui/key_file.hpp"
#include "tui/wallet_input_keys.hpp"
#include "tui/wallet_views.hpp"

namespace vorn::tui {

using zere_zover::DaemonAction;

namespace {

std::string text_field(const vorn_json::Value& reply, std::string_view key) {
  const auto* v = reply.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

}  // namespace

void finalize_wallet_creation(App& app) {
  auto& w = app.wallet_state;
  const std::string name = w.pending_wallet_name.value_or(std::string(trimmed(w.text_input.value())));
  if (!w.temp_seed_phrase) {
    w.set_warning_status("No seed phrase available");
    return;
  }
  vorn_wallet::SecretString password;
  switch (w.protection) {
    case vorn_wallet::ProtectionLevel::Cleartext: break;
    case vorn_wallet::ProtectionLevel::Password: password = w.password_input; break;
    case vorn_wallet::ProtectionLevel::KeyFile: {
      auto contents = fetch_key_file_contents(w.key_file_path.value_or(""));
      if (!contents) {
        w.set_error_status("Failed to read key file: " + contents.error());
        return;
      }
      password = std::move(*contents);
      break;
    }
  }
  DaemonAction::WalletImport import;
  import.name = name;
  import.network = std::string(vorn_wallet::network_debug_text(w.chain));
  if (!password.empty()) import.password = std::string(password.view());
  if (!w.temp_seed_phrase->empty()) {
    import.seed_phrase = std::string(w.temp_seed_phrase->view());
    // The account shown, not the daemon's default one.
    import.derivation_type = std::string(vorn_wallet::derivation_type_name(w.derivation_type));
    import.account_index = w.account_index;
  } else if (w.temp_private_key) {
    import.private_key = vorn_codec::base58_encode(*w.temp_private_key);
  }
  DaemonAction action{std::move(import)};
  auto reply = app.daemon(action);
  // The request held secrets in ordinary strings; wipe them before they go.
  auto& sent = std::get<DaemonAction::WalletImport>(action.kind);
  for (auto* s : {&sent.seed_phrase, &sent.private_key, &sent.password}) {
    if (*s) vorn_wallet::wipe_memory((*s)->data(), (*s)->size());
  }
  if (!reply) {
    w.set_error_status("Failed to save wallet: " + reply.error().to_string());
    app.log_error("Failed to create wallet: " + reply.error().to_string());
    return;
  }
  const std::string id = text_field(*reply, "id");
  const std::string address = text_field(*reply, "address");
  if (!id.empty() && w.temp_address && !address.empty() && address != *w.temp_address) {
    // The daemon stored another account than the one shown: take it back.
    (void)app.daemon(DaemonAction{DaemonAction::WalletDelete{id}});
    w.set_error_status("Stored address " + address + " differs from " + *w.temp_address + "; wallet removed");
    app.log_error("Imported wallet address mismatch: expected " + *w.temp_address + ", got " + address);
    return;
  }
  if (!id.empty()) {
    (void)app.daemon(DaemonAction{DaemonAction::WalletUpdateSettings{
        id, std::string(vorn_config::text_form(w.network)), std::nullopt, std::uint64_t{0}}});
    if (w.protection == vorn_wallet::ProtectionLevel::KeyFile) {
      // Stored as a password wallet so far; record the key file and its path.
      DaemonAction change{DaemonAction::WalletChangeProtection{id, std::string(password.view()),
                                                               std::string(password.view()), "keyfile",
                                                               w.key_file_path}};
      auto changed = app.daemon(change);
      auto& c = std::get<DaemonAction::WalletChangeProtection>(change.kind);
      vorn_wallet::wipe_memory(c.old_password.data(), c.old_password.size());
      vorn_wallet::wipe_memory(c.new_password.data(), c.new_password.size());
      if (!changed) {
        app.log_error("Failed to record key file protection: " + changed.error().to_string());
      }
    }
  }
  std::string suffix;
  if (w.protection == vorn_wallet::ProtectionLevel::Cleartext) suffix = " (cleartext)";
  if (w.protection == vorn_wallet::ProtectionLevel::KeyFile) suffix = " (keyfile)";
  app.log_info("Created wallet: " + name + suffix);
  clear_wallet_temp_state(app);
  app.refresh_wallets();
  w.view = WalletView::List;
  w.set_success_status("Wallet created!");
}

}  // namespace vorn::tui
