// Field tables of the DaemonAction records: one table drives the "params"
// writer, reader and debug text of each action.
#pragma once

#include <type_traits>

#include "core/json_binding.hpp"
#include "proto/daemon_action.hpp"

namespace zere_zover {

// Marks the twelve field-less actions by their static kUnit member. They get no describe table
// here, and the reader accepts only null data for them, never a params object.
template <class T>
concept UnitAction = requires { T::kUnit; };

namespace action_fields {

using vorn_core::json::Emit;
using vorn_core::json::key;
using vorn_core::json::make_desc;
using vorn_core::json::Presence;
using vorn_core::json::secret;
using A = DaemonAction;
// Shorthand for Presence::Optional. Most std::optional members below take it;
// UpdateSettings::changed uses Presence::Defaulted instead.
inline constexpr auto kOptional = Presence::Optional;

// The shared table for the three actions whose only field is wallet_id: WalletDetails,
// WalletBalance and WalletTokenList. `name` is the variant name the table carries.
template <class T>
constexpr auto wallet_id_only(std::string_view name) {
  return make_desc(name, key("wallet_id", &T::wallet_id));
}
// The shared table for SlkDetails, SlkRevoke, SlkDelete and SlkUsageHistory, each holding just
// slk_id.
template <class T>
constexpr auto slk_id_only(std::string_view name) {
  return make_desc(name, key("slk_id", &T::slk_id));
}
// The shared table for ApproveRequest, DenyRequest and DeleteRequest, each holding just
// request_id.
template <class T>
constexpr auto request_id_only(std::string_view name) {
  return make_desc(name, key("request_id", &T::request_id));
}

}  // namespace action_fields

// ---- Wallet management ----
constexpr auto describe(std::type_identity<DaemonAction::WalletDetails>) {
  // Each describe overload is picked by its std::type_identity tag. read_params calls
  // describe(std::type_identity<T>{}) for every action with params except WalletAirdrop, so a new
  // such action fails to compile until it has a table here.
  return action_fields::wallet_id_only<DaemonAction::WalletDetails>("WalletDetails");
}
// wallet_id is the one required key. The three confirmation fields may be missing and are then
// read as absent.
constexpr auto describe(std::type_identity<DaemonAction::WalletDelete>) {
  using namespace action_fields;
  using T = A::WalletDelete;
  // Left out when absent, so a delete without them reads and writes as it always did.
  return make_desc("WalletDelete", key("wallet_id", &T::wallet_id),
                   key("shown_lamports", &T::shown_lamports, kOptional, Emit::SkipWhenNone),
                   key("shown_tokens", &T::shown_tokens, kOptional, Emit::SkipWhenNone),
                   key("typed_name", &T::typed_name, kOptional, Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletBalance>) {
  return action_fields::wallet_id_only<DaemonAction::WalletBalance>("WalletBalance");
}
constexpr auto describe(std::type_identity<DaemonAction::WalletTokenList>) {
  return action_fields::wallet_id_only<DaemonAction::WalletTokenList>("WalletTokenList");
}
// The keys below are listed in the same order as WalletCreate's members.
constexpr auto describe(std::type_identity<DaemonAction::WalletCreate>) {
  using namespace action_fields;
  using T = A::WalletCreate;
  // secret() marks password for redaction, which is why debug_text prints it as Some([REDACTED]).
  return make_desc("WalletCreate", key("name", &T::name), secret(key("password", &T::password, kOptional)),
                   key("network", &T::network));
}
// seed_phrase, private_key and password are all optional and all redacted. The table does not
// require either the seed phrase or the private key to be given.
constexpr auto describe(std::type_identity<DaemonAction::WalletImport>) {
  using namespace action_fields;
  using T = A::WalletImport;
  return make_desc("WalletImport", key("name", &T::name), secret(key("seed_phrase", &T::seed_phrase, kOptional)),
                   secret(key("private_key", &T::private_key, kOptional)),
                   secret(key("password", &T::password, kOptional)), key("network", &T::network),
                   // Left out when absent, so an import without them reads as it always did.
                   key("derivation_type", &T::derivation_type, kOptional, Emit::SkipWhenNone),
                   key("account_index", &T::account_index, kOptional, Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletRename>) {
  using namespace action_fields;
  using T = A::WalletRename;
  return make_desc("WalletRename", key("wallet_id", &T::wallet_id), key("new_name", &T::new_name));
}
// Unlike WalletCreate's, this password is a required plain string. It is still wrapped in
// secret().
constexpr auto describe(std::type_identity<DaemonAction::UnlockWallet>) {
  using namespace action_fields;
  using T = A::UnlockWallet;
  return make_desc("UnlockWallet", key("wallet_id", &T::wallet_id), secret(key("password", &T::password)));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletExportSeed>) {
  using namespace action_fields;
  using T = A::WalletExportSeed;
  return make_desc("WalletExportSeed", key("wallet_id", &T::wallet_id), secret(key("password", &T::password)));
}
// Both passwords are redacted. key_file_path may be missing and is not treated as a secret.
constexpr auto describe(std::type_identity<DaemonAction::WalletChangeProtection>) {
  using namespace action_fields;
  using T = A::WalletChangeProtection;
  return make_desc("WalletChangeProtection", key("wallet_id", &T::wallet_id),
                   secret(key("old_password", &T::old_password)), secret(key("new_password", &T::new_password)),
                   key("protection_level", &T::protection_level),
                   key("key_file_path", &T::key_file_path, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletUpdateSettings>) {
  using namespace action_fields;
  using T = A::WalletUpdateSettings;
  // These optional keys carry no Emit::SkipWhenNone, unlike WalletDelete's extras. Because the
  // action replaces all three settings, an absent value here clears the stored one.
  return make_desc("WalletUpdateSettings", key("wallet_id", &T::wallet_id), key("cluster", &T::cluster, kOptional),
                   key("custom_rpc_url", &T::custom_rpc_url, kOptional),
                   key("auto_refresh_secs", &T::auto_refresh_secs, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletPin>) {
  using namespace action_fields;
  using T = A::WalletPin;
  // pinned has no presence argument, unlike the Defaulted flags of SlkCreate.
  return make_desc("WalletPin", key("wallet_id", &T::wallet_id), key("pinned", &T::pinned));
}

// ---- Wallet funds (WalletAirdrop's number is read and written by hand) ----
constexpr auto describe(std::type_identity<DaemonAction::WalletSend>) {
  using namespace action_fields;
  using T = A::WalletSend;
  // send_despite is left out of the params when it is absent, as with WalletDelete's extras.
  return make_desc("WalletSend", key("wallet_id", &T::wallet_id), key("recipient", &T::recipient),
                   key("amount", &T::amount), key("send_despite", &T::send_despite, kOptional, Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletTokenSend>) {
  using namespace action_fields;
  using T = A::WalletTokenSend;
  return make_desc("WalletTokenSend", key("wallet_id", &T::wallet_id), key("mint", &T::mint),
                   key("recipient", &T::recipient), key("amount", &T::amount),
                   key("send_despite", &T::send_despite, kOptional, Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletSwap>) {
  using namespace action_fields;
  using T = A::WalletSwap;
  // slippage_bps and platform may be missing. amount stays decimal text, like the other amounts in
  // this group.
  return make_desc("WalletSwap", key("wallet_id", &T::wallet_id), key("input_mint", &T::input_mint),
                   key("output_mint", &T::output_mint), key("amount", &T::amount),
                   key("slippage_bps", &T::slippage_bps, kOptional), key("platform", &T::platform, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletTransactions>) {
  using namespace action_fields;
  using T = A::WalletTransactions;
  // limit and offset may both be missing.
  return make_desc("WalletTransactions", key("wallet_id", &T::wallet_id), key("limit", &T::limit, kOptional),
                   key("offset", &T::offset, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::WalletCloseTokenAccount>) {
  using namespace action_fields;
  using T = A::WalletCloseTokenAccount;
  // token_account is a plain required text key.
  return make_desc("WalletCloseTokenAccount", key("wallet_id", &T::wallet_id),
                   key("token_account", &T::token_account));
}

// ---- Keys, requests, contacts ----
constexpr auto describe(std::type_identity<DaemonAction::SlkCreate>) {
  using namespace action_fields;
  using vorn_core::json::base_key;
  using T = A::SlkCreate;
  // base_key<T> binds members inherited from SlkGrantInput, listed between duration_secs and
  // fallback_to_approval. Of these, only max_amount_per_tx, total_amount and max_slippage_bps may
  // be missing. The last two keys are Defaulted, so a params object without them reads them as
  // false.
  return make_desc(
      "SlkCreate", key("name", &T::name), key("wallet_ids", &T::wallet_ids), key("all_wallets", &T::all_wallets),
      key("duration_secs", &T::duration_secs), base_key<T>("can_balance", &T::can_balance),
      base_key<T>("can_receive", &T::can_receive), base_key<T>("can_send", &T::can_send),
      base_key<T>("can_send_tokens", &T::can_send_tokens), base_key<T>("can_swap", &T::can_swap),
      base_key<T>("can_sign", &T::can_sign), base_key<T>("max_amount_per_tx", &T::max_amount_per_tx, kOptional),
      base_key<T>("total_amount", &T::total_amount, kOptional), base_key<T>("whitelist", &T::whitelist),
      base_key<T>("allowed_tokens", &T::allowed_tokens), base_key<T>("denied_tokens", &T::denied_tokens),
      base_key<T>("token_constraints", &T::token_constraints),
      base_key<T>("max_slippage_bps", &T::max_slippage_bps, kOptional),
      key("fallback_to_approval", &T::fallback_to_approval, Presence::Defaulted),
      key("all_addresses", &T::all_addresses, Presence::Defaulted));
}
constexpr auto describe(std::type_identity<DaemonAction::SlkDetails>) {
  // Same one-key table as SlkRevoke, SlkDelete and SlkUsageHistory, told apart only by the name.
  return action_fields::slk_id_only<DaemonAction::SlkDetails>("SlkDetails");
}
constexpr auto describe(std::type_identity<DaemonAction::SlkRevoke>) {
  return action_fields::slk_id_only<DaemonAction::SlkRevoke>("SlkRevoke");
}
constexpr auto describe(std::type_identity<DaemonAction::SlkDelete>) {
  return action_fields::slk_id_only<DaemonAction::SlkDelete>("SlkDelete");
}
constexpr auto describe(std::type_identity<DaemonAction::SlkUsageHistory>) {
  return action_fields::slk_id_only<DaemonAction::SlkUsageHistory>("SlkUsageHistory");
}
constexpr auto describe(std::type_identity<DaemonAction::ApproveRequest>) {
  // Same one-key table as DenyRequest and DeleteRequest.
  return action_fields::request_id_only<DaemonAction::ApproveRequest>("ApproveRequest");
}
constexpr auto describe(std::type_identity<DaemonAction::DenyRequest>) {
  return action_fields::request_id_only<DaemonAction::DenyRequest>("DenyRequest");
}
constexpr auto describe(std::type_identity<DaemonAction::DeleteRequest>) {
  return action_fields::request_id_only<DaemonAction::DeleteRequest>("DeleteRequest");
}
constexpr auto describe(std::type_identity<DaemonAction::AddressBookAdd>) {
  using namespace action_fields;
  using T = A::AddressBookAdd;
  // network and memo may be missing; name and address are required.
  return make_desc("AddressBookAdd", key("name", &T::name), key("address", &T::address),
                   key("network", &T::network, kOptional), key("memo", &T::memo, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::AddressBookUpdate>) {
  using namespace action_fields;
  using T = A::AddressBookUpdate;
  // id is a signed 64-bit key and is required here, as it is for AddressBookDelete.
  return make_desc("AddressBookUpdate", key("id", &T::id), key("name", &T::name), key("address", &T::address),
                   key("network", &T::network, kOptional), key("memo", &T::memo, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::AddressBookDelete>) {
  using namespace action_fields;
  return make_desc("AddressBookDelete", key("id", &A::AddressBookDelete::id));
}

// ---- System ----
constexpr auto describe(std::type_identity<DaemonAction::WcConnect>) {
  using namespace action_fields;
  // A pairing URI carries the pairing's symmetric key.
  return make_desc("WcConnect", secret(key("uri", &A::WcConnect::uri)));
}
constexpr auto describe(std::type_identity<DaemonAction::WcDisconnect>) {
  using namespace action_fields;
  // Unlike WcConnect's uri, the topic is not redacted.
  return make_desc("WcDisconnect", key("topic", &A::WcDisconnect::topic));
}
constexpr auto describe(std::type_identity<DaemonAction::GetLogs>) {
  using namespace action_fields;
  using T = A::GetLogs;
  // Both filters may be missing.
  return make_desc("GetLogs", key("limit", &T::limit, kOptional), key("level", &T::level, kOptional));
}
// changed is Defaulted and skipped when none. When it is missing, it reads as absent, which means
// the whole settings text is taken. When it is absent, it is not written at all.
constexpr auto describe(std::type_identity<DaemonAction::UpdateSettings>) {
  using namespace action_fields;
  // The settings hold the relay credentials.
  return make_desc("UpdateSettings", secret(key("settings_json", &A::UpdateSettings::settings_json)),
                   key("changed", &A::UpdateSettings::changed, Presence::Defaulted, Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<DaemonAction::UpdateRpcOverrides>) {
  using namespace action_fields;
  using T = A::UpdateRpcOverrides;
  // All three overrides may be missing; per the struct comment, each absent one clears its
  // override.
  return make_desc("UpdateRpcOverrides", key("devnet_rpc_url", &T::devnet_rpc_url, kOptional),
                   key("testnet_rpc_url", &T::testnet_rpc_url, kOptional),
                   key("mainnet_rpc_url", &T::mainnet_rpc_url, kOptional));
}
constexpr auto describe(std::type_identity<DaemonAction::Subscribe>) {
  using namespace action_fields;
  // events is a required list of text.
  return make_desc("Subscribe", key("events", &A::Subscribe::events));
}
constexpr auto describe(std::type_identity<DaemonAction::WcApproveProposal>) {
  using namespace action_fields;
  using T = A::WcApproveProposal;
  // proposal_id is an unsigned 64-bit key; wallet_id names the stored wallet to answer with.
  return make_desc("WcApproveProposal", key("proposal_id", &T::proposal_id), key("wallet_id", &T::wallet_id));
}
constexpr auto describe(std::type_identity<DaemonAction::WcRejectProposal>) {
  using namespace action_fields;
  // Only the proposal id is needed to reject.
  return make_desc("WcRejectProposal", key("proposal_id", &A::WcRejectProposal::proposal_id));
}

}  // namespace zere_zover
