// The JSON bodies that the API's POST routes read. Each reads from an object
// (keys in any order, others ignored) or from an array of all fields in order.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read.hpp"
#include "proto/token_constraint_input.hpp"
#include "web/body_extract.hpp"

namespace vorn_web {

// Only name is a plain string; the other two are optional, so a reader can leave them unset, and
// an unset value stays distinct from an empty text.
struct CreateWalletBody {
  std::string name;
  std::optional<std::string> password;
  std::optional<std::string> network;
};
// Both seed_phrase and private_key are optional in this record, so the record alone does not
// decide which of them a route requires.
struct ImportWalletBody {
  std::string name;
  std::optional<std::string> seed_phrase;
  std::optional<std::string> private_key;
  std::optional<std::string> password;
  std::optional<std::string> network;
};
struct DeleteWalletBody {
  std::string wallet_id;
  // What the question showed the wallet holding, and the name typed under it
  // (object form only): the daemon deletes a wallet that holds anything only on these.
  std::optional<std::uint64_t> shown_lamports = std::nullopt;
  // A map from string keys to string values, itself optional, so an absent map differs from an
  // empty one.
  std::optional<std::map<std::string, std::string>> shown_tokens = std::nullopt;
  std::optional<std::string> typed_name = std::nullopt;
};
struct RenameBody {
  std::string wallet_id;
  std::string new_name;
};
struct ExportBody {
  std::string wallet_id;
  std::string password;
};
struct UnlockBody {
  std::string wallet_id;
  std::string password;
};
// With one field, the array form of this body is a one-element array such as ["text"].
struct WcConnectBody { std::string uri; };
struct WcDisconnectBody { std::string topic; };
// The human's decision on a DApp's session proposal.
struct WcApproveBody {
  // Starts at 0 and keeps that value until the reader stores the body's number.
  std::uint64_t proposal_id = 0;
  std::string wallet_id;
};
struct WcRejectBody { std::uint64_t proposal_id = 0; };
// Only wallet_id is required, and each setting is optional, so one body can carry any subset of
// the settings beside the wallet id.
struct WalletSettingsBody {
  std::string wallet_id;
  std::optional<std::string> cluster;
  std::optional<std::string> custom_rpc_url;
  std::optional<std::uint64_t> auto_refresh_secs;
};
struct SendBody {
  std::string wallet_id;
  std::string recipient;
  std::string amount;  // decimal text, never a number
  // The earlier send's signature the human was shown (object form only).
  std::optional<std::string> send_despite = std::nullopt;
};
struct SendTokenBody {
  std::string wallet_id;
  std::string mint;
  std::string recipient;
  std::string amount;
  std::optional<std::string> send_despite = std::nullopt;  // as SendBody's
};
struct SwapBody {
  std::string wallet_id;
  std::string input_mint;
  std::string output_mint;
  std::string amount;
  // A uint16, so the type cannot hold a value above 65535.
  std::optional<std::uint16_t> slippage_bps;
  std::optional<std::string> platform;
};
struct AirdropBody {
  std::string wallet_id;
  // A double, unlike the decimal-text amounts of the send and swap bodies.
  std::optional<double> amount_sol;
};
struct SlkCreateBody {
  std::string name;
  // A required list, beside an optional all_wallets flag, so a body must carry the list even when
  // it also sets that flag.
  std::vector<std::string> wallet_ids;
  std::optional<bool> all_wallets;
  std::optional<std::int64_t> duration_secs;
  std::optional<bool> can_balance;
  std::optional<bool> can_receive;
  std::optional<bool> can_send;
  std::optional<bool> can_send_tokens;
  std::optional<bool> can_swap;
  std::optional<bool> can_sign;
  // Both limits are held as texts, as the send amounts are, not as numbers.
  std::optional<std::string> max_amount_per_tx;
  std::optional<std::string> total_amount;
  std::optional<std::vector<std::string>> allowed_tokens;
  std::optional<std::vector<std::string>> denied_tokens;
  // Per-mint limits keyed by text; each entry has the shape that read_token_limits reads.
  std::optional<zere_zover::TokenConstraintInputMap> token_constraints;
  std::optional<std::uint16_t> max_slippage_bps;
  std::optional<std::vector<std::string>> whitelist;
  std::optional<bool> fallback_to_approval;
  std::optional<bool> all_addresses;
};
struct SlkRevokeBody { std::string slk_id; };
struct RequestIdBody { std::string request_id; };
struct AddContactBody {
  std::string name;
  std::string address;
  std::optional<std::string> network;
  std::optional<std::string> memo;
};
struct UpdateContactBody {
  // Starts at 0, as in DeleteContactBody, until the reader stores the body's number.
  std::int64_t id = 0;
  std::string name;
  std::string address;
  std::optional<std::string> network;
  std::optional<std::string> memo;
};
struct DeleteContactBody { std::int64_t id = 0; };
struct UpdateSettingsBody {
  // The settings are held as one JSON text string, not as a parsed value; changed is an optional
  // list of strings.
  std::string settings_json;
  std::optional<std::vector<std::string>> changed;
};
// All three URLs are optional, so a body may name any subset of them, or none.
struct RpcOverridesBody {
  std::optional<std::string> devnet_rpc_url;
  std::optional<std::string> testnet_rpc_url;
  std::optional<std::string> mainnet_rpc_url;
};

// Holds either the record or the JSON error. extract_body turns that error, with the trail, into
// the 422 text from shape_rejection.
template <class T>
using BodyResult = std::expected<T, vorn_json::Error>;

// Each reader gets the parsed document and an empty trail. On failure it leaves the path of the
// faulty field in the trail, innermost segment first, and render_path prints it outermost first.
BodyResult<CreateWalletBody> read_create_wallet_body(vorn_json::In in, Trail& trail);
BodyResult<ImportWalletBody> read_import_wallet_body(vorn_json::In in, Trail& trail);
BodyResult<DeleteWalletBody> read_delete_wallet_body(vorn_json::In in, Trail& trail);
BodyResult<RenameBody> read_rename_body(vorn_json::In in, Trail& trail);
BodyResult<ExportBody> read_export_body(vorn_json::In in, Trail& trail);
BodyResult<UnlockBody> read_unlock_body(vorn_json::In in, Trail& trail);
BodyResult<WcConnectBody> read_wc_connect_body(vorn_json::In in, Trail& trail);
BodyResult<WcDisconnectBody> read_wc_disconnect_body(vorn_json::In in, Trail& trail);
BodyResult<WcApproveBody> read_wc_approve_body(vorn_json::In in, Trail& trail);
BodyResult<WcRejectBody> read_wc_reject_body(vorn_json::In in, Trail& trail);
BodyResult<WalletSettingsBody> read_wallet_settings_body(vorn_json::In in, Trail& trail);
BodyResult<SendBody> read_send_body(vorn_json::In in, Trail& trail);
BodyResult<SendTokenBody> read_send_token_body(vorn_json::In in, Trail& trail);
BodyResult<SwapBody> read_swap_body(vorn_json::In in, Trail& trail);
BodyResult<AirdropBody> read_airdrop_body(vorn_json::In in, Trail& trail);
// A failure inside a nested value adds every level to the trail, so a bad per-mint limit reports a
// path such as token_constraints.Mint.total_budget.
BodyResult<SlkCreateBody> read_slk_create_body(vorn_json::In in, Trail& trail);
BodyResult<SlkRevokeBody> read_slk_revoke_body(vorn_json::In in, Trail& trail);
BodyResult<RequestIdBody> read_request_id_body(vorn_json::In in, Trail& trail);
BodyResult<AddContactBody> read_add_contact_body(vorn_json::In in, Trail& trail);
BodyResult<UpdateContactBody> read_update_contact_body(vorn_json::In in, Trail& trail);
BodyResult<DeleteContactBody> read_delete_contact_body(vorn_json::In in, Trail& trail);
BodyResult<UpdateSettingsBody> read_update_settings_body(vorn_json::In in, Trail& trail);
BodyResult<RpcOverridesBody> read_rpc_overrides_body(vorn_json::In in, Trail& trail);

// One entry of a key's per-mint limits: texts or null, and a list that may be
// absent but not null.
BodyResult<zere_zover::TokenConstraintInput> read_token_limits(vorn_json::In in, Trail& trail);

}  // namespace vorn_web
