// Handing a created or imported wallet to the daemon, and checking that the
// daemon stored the account the human was shown.
#include <expected>
#include <optional>
#include <string>
#include <utility>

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

// Takes back a wallet the daemon stored when a later step of its creation failed.
std::expected<void, std::string> undo_wallet_import(App& app, const std::string& id) {
  auto deleted = app.daemon(DaemonAction{DaemonAction::WalletDelete{id}});
  if (!deleted) return std::unexpected(deleted.error().to_string());
  return {};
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
  if (id.empty()) {
    // Nothing the interface could finish or take back: say so rather than claim success.
    w.set_error_status("Wallet creation failed: the daemon named no wallet id");
    app.log_error("Failed to create wallet: the import reply named no wallet id");
    return;
  }
  if (w.temp_address && !address.empty() && address != *w.temp_address) {
    // The daemon stored another account than the one shown: take it back.
    const auto removed = undo_wallet_import(app, id);
    w.set_error_status("Stored address " + address + " differs from " + *w.temp_address +
                       (removed ? "; wallet removed" : "; removing it failed: " + removed.error()));
    app.log_error("Imported wallet address mismatch: expected " + *w.temp_address + ", got " + address);
    return;
  }
  // The remaining steps finish the stored wallet; the first one that fails
  // takes the whole wallet back, so no half-made wallet stays behind.
  auto failed_step = [&]() -> std::optional<std::pair<std::string_view, std::string>> {
    auto settings = app.daemon(DaemonAction{DaemonAction::WalletUpdateSettings{
        id, std::string(vorn_config::text_form(w.network)), std::nullopt, std::uint64_t{0}}});
    if (!settings) return std::pair{std::string_view("saving its network"), settings.error().to_string()};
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
        return std::pair{std::string_view("recording its key file protection"), changed.error().to_string()};
      }
    }
    return std::nullopt;
  }();
  if (failed_step) {
    const auto& [step, error] = *failed_step;
    const auto removed = undo_wallet_import(app, id);
    w.set_error_status("Wallet creation failed at " + std::string(step) + ": " + error +
                       (removed ? "; wallet removed" : "; removing it failed: " + removed.error()));
    app.log_error("Failed to create wallet " + name + " at " + std::string(step) + ": " + error);
    if (!removed) app.log_error("Failed to remove the half-made wallet " + id + ": " + removed.error());
    app.refresh_wallets();
    return;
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
