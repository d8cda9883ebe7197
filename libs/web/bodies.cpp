/*
 * Decodes JSON request bodies into the typed body structs the API routes build daemon actions
 * from. Each body type has a field table, body_fields, pairing JSON keys with member pointers and
 * a presence rule. read_body turns that table into a StructSpec and lets read_record walk the
 * object, sending each field to the read_member overload picked by the member's C++ type. A
 * failing member's name is pushed onto the Trail as the error unwinds, so nested failures list the
 * innermost name first. The send, token send and wallet delete readers run read_body first and
 * then read extra optional members straight from the object.
 */
#include "web/bodies.hpp"

#include <type_traits>

#include "core/json_binding.hpp"

namespace vorn_web {
namespace {

using vorn_core::json::key;
using vorn_core::json::make_desc;
using vorn_json::Error;
using vorn_json::In;
using Step = std::expected<void, Error>;
// Presence rules used in the field tables below: required keys, optional keys, and keys with a
// default.
constexpr auto kReq = vorn_core::json::Presence::Required;
constexpr auto kOpt = vorn_core::json::Presence::Optional;
constexpr auto kDef = vorn_core::json::Presence::Defaulted;

// Declared early because the read_member overload for per-mint limits calls it before its
// definition. It in turn reads each entry through read_token_limits and read_body, which dispatch
// back into read_member.
BodyResult<zere_zover::TokenConstraintInputMap> read_token_limit_map(In in, Trail& trail);

// One reader per member type of the bodies; lists and per-mint limits record
// the path of a failure inside them.
Step read_member(In v, Trail&, std::string& dst) { return store(dst, vorn_json::read_string(v)); }
// Each scalar overload hands a vorn_json reader's result to store for its destination type, so the
// range checks are those of the vorn_json reader.
Step read_member(In v, Trail&, bool& dst) { return store(dst, vorn_json::read_bool(v)); }
Step read_member(In v, Trail&, std::uint16_t& dst) { return store(dst, vorn_json::read_u16(v)); }
Step read_member(In v, Trail&, std::uint64_t& dst) { return store(dst, vorn_json::read_u64(v)); }
Step read_member(In v, Trail&, std::int64_t& dst) { return store(dst, vorn_json::read_i64(v)); }
Step read_member(In v, Trail&, double& dst) { return store(dst, vorn_json::read_f64(v)); }
Step read_member(In v, Trail& t, std::vector<std::string>& dst) { return store(dst, read_string_list(v, t)); }
Step read_member(In v, Trail& t, zere_zover::TokenConstraintInputMap& dst) {
  return store(dst, read_token_limit_map(v, t));
}
// Texts by mint.
Step read_member(In v, Trail&, std::map<std::string, std::string>& dst) {
  // The Trail is not passed on here, so a failing entry inside this map adds no key to the path.
  return store(dst, vorn_json::read_map(v, [](In x) { return vorn_json::read_string(x); }));
}
// null leaves the field absent.
template <class X>
Step read_member(In v, Trail& t, std::optional<X>& dst) {
  // An explicit null and a missing key end the same way: the optional is empty.
  if (v.value.is_null()) {
    dst.reset();
    return {};
  }
  // The value is read into a temporary first, so a failed read leaves dst as it was. This requires
  // X to be default-constructible.
  X value{};
  if (auto r = read_member(v, t, value); !r) return r;
  dst = std::move(value);
  return {};
}

// ---- The field table of each body, in declared order ----

constexpr auto body_fields(std::type_identity<zere_zover::TokenConstraintInput>) {
  using T = zere_zover::TokenConstraintInput;
  // Every key of a per-mint limit has a default, so {} is a valid entry.
  return make_desc("TokenConstraintInput", key("max_amount_per_tx", &T::max_amount_per_tx, kDef),
                   key("total_budget", &T::total_budget, kDef),
                   key("recipient_whitelist", &T::recipient_whitelist, kDef));
}
constexpr auto body_fields(std::type_identity<CreateWalletBody>) {
  using T = CreateWalletBody;
  return make_desc("CreateWalletBody", key("name", &T::name, kReq), key("password", &T::password, kOpt),
                   key("network", &T::network, kOpt));
}
constexpr auto body_fields(std::type_identity<ImportWalletBody>) {
  using T = ImportWalletBody;
  return make_desc("ImportWalletBody", key("name", &T::name, kReq), key("seed_phrase", &T::seed_phrase, kOpt),
                   key("private_key", &T::private_key, kOpt), key("password", &T::password, kOpt),
                   key("network", &T::network, kOpt));
}
constexpr auto body_fields(std::type_identity<DeleteWalletBody>) {
  // Only wallet_id is in the table. The confirmation members are read afterwards by
  // read_delete_wallet_body.
  return make_desc("DeleteWalletBody", key("wallet_id", &DeleteWalletBody::wallet_id, kReq));
}
constexpr auto body_fields(std::type_identity<RenameBody>) {
  using T = RenameBody;
  return make_desc("RenameBody", key("wallet_id", &T::wallet_id, kReq), key("new_name", &T::new_name, kReq));
}
constexpr auto body_fields(std::type_identity<ExportBody>) {
  using T = ExportBody;
  return make_desc("ExportBody", key("wallet_id", &T::wallet_id, kReq), key("password", &T::password, kReq));
}
constexpr auto body_fields(std::type_identity<UnlockBody>) {
  using T = UnlockBody;
  return make_desc("UnlockBody", key("wallet_id", &T::wallet_id, kReq), key("password", &T::password, kReq));
}
constexpr auto body_fields(std::type_identity<WcConnectBody>) {
  return make_desc("WcConnectBody", key("uri", &WcConnectBody::uri, kReq));
}
constexpr auto body_fields(std::type_identity<WcDisconnectBody>) {
  return make_desc("WcDisconnectBody", key("topic", &WcDisconnectBody::topic, kReq));
}
constexpr auto body_fields(std::type_identity<WcApproveBody>) {
  using T = WcApproveBody;
  return make_desc("WcApproveBody", key("proposal_id", &T::proposal_id, kReq), key("wallet_id", &T::wallet_id, kReq));
}
constexpr auto body_fields(std::type_identity<WcRejectBody>) {
  return make_desc("WcRejectBody", key("proposal_id", &WcRejectBody::proposal_id, kReq));
}
constexpr auto body_fields(std::type_identity<WalletSettingsBody>) {
  using T = WalletSettingsBody;
  return make_desc("WalletSettingsBody", key("wallet_id", &T::wallet_id, kReq), key("cluster", &T::cluster, kOpt),
                   key("custom_rpc_url", &T::custom_rpc_url, kOpt),
                   key("auto_refresh_secs", &T::auto_refresh_secs, kOpt));
}
constexpr auto body_fields(std::type_identity<SendBody>) {
  using T = SendBody;
  // send_despite is left out on purpose; read_send_body reads it separately after the table.
  return make_desc("SendBody", key("wallet_id", &T::wallet_id, kReq), key("recipient", &T::recipient, kReq),
                   key("amount", &T::amount, kReq));
}
constexpr auto body_fields(std::type_identity<SendTokenBody>) {
  using T = SendTokenBody;
  return make_desc("SendTokenBody", key("wallet_id", &T::wallet_id, kReq), key("mint", &T::mint, kReq),
                   key("recipient", &T::recipient, kReq), key("amount", &T::amount, kReq));
}
constexpr auto body_fields(std::type_identity<SwapBody>) {
  using T = SwapBody;
  return make_desc("SwapBody", key("wallet_id", &T::wallet_id, kReq), key("input_mint", &T::input_mint, kReq),
                   key("output_mint", &T::output_mint, kReq), key("amount", &T::amount, kReq),
                   key("slippage_bps", &T::slippage_bps, kOpt), key("platform", &T::platform, kOpt));
}
constexpr auto body_fields(std::type_identity<AirdropBody>) {
  using T = AirdropBody;
  return make_desc("AirdropBody", key("wallet_id", &T::wallet_id, kReq), key("amount_sol", &T::amount_sol, kOpt));
}
constexpr auto body_fields(std::type_identity<SlkCreateBody>) {
  using T = SlkCreateBody;
  // Only name and wallet_ids are required. Every other member is optional here and gets its
  // default later, in the route that builds the create action.
  return make_desc("SlkCreateBody", key("name", &T::name, kReq), key("wallet_ids", &T::wallet_ids, kReq),
                   key("all_wallets", &T::all_wallets, kOpt), key("duration_secs", &T::duration_secs, kOpt),
                   key("can_balance", &T::can_balance, kOpt), key("can_receive", &T::can_receive, kOpt),
                   key("can_send", &T::can_send, kOpt), key("can_send_tokens", &T::can_send_tokens, kOpt),
                   key("can_swap", &T::can_swap, kOpt), key("can_sign", &T::can_sign, kOpt),
                   key("max_amount_per_tx", &T::max_amount_per_tx, kOpt),
                   key("total_amount", &T::total_amount, kOpt), key("allowed_tokens", &T::allowed_tokens, kOpt),
                   key("denied_tokens", &T::denied_tokens, kOpt),
                   key("token_constraints", &T::token_constraints, kOpt),
                   key("max_slippage_bps", &T::max_slippage_bps, kOpt), key("whitelist", &T::whitelist, kOpt),
                   key("fallback_to_approval", &T::fallback_to_approval, kOpt),
                   key("all_addresses", &T::all_addresses, kOpt));
}
constexpr auto body_fields(std::type_identity<SlkRevokeBody>) {
  return make_desc("SlkRevokeBody", key("slk_id", &SlkRevokeBody::slk_id, kReq));
}
constexpr auto body_fields(std::type_identity<RequestIdBody>) {
  return make_desc("RequestIdBody", key("request_id", &RequestIdBody::request_id, kReq));
}
constexpr auto body_fields(std::type_identity<AddContactBody>) {
  using T = AddContactBody;
  return make_desc("AddContactBody", key("name", &T::name, kReq), key("address", &T::address, kReq),
                   key("network", &T::network, kOpt), key("memo", &T::memo, kOpt));
}
constexpr auto body_fields(std::type_identity<UpdateContactBody>) {
  using T = UpdateContactBody;
  return make_desc("UpdateContactBody", key("id", &T::id, kReq), key("name", &T::name, kReq),
                   key("address", &T::address, kReq), key("network", &T::network, kOpt), key("memo", &T::memo, kOpt));
}
constexpr auto body_fields(std::type_identity<DeleteContactBody>) {
  return make_desc("DeleteContactBody", key("id", &DeleteContactBody::id, kReq));
}
constexpr auto body_fields(std::type_identity<UpdateSettingsBody>) {
  // "changed" is defaulted, so a body with only settings_json is accepted.
  return make_desc("UpdateSettingsBody", key("settings_json", &UpdateSettingsBody::settings_json, kReq),
                   key("changed", &UpdateSettingsBody::changed, kDef));
}
constexpr auto body_fields(std::type_identity<RpcOverridesBody>) {
  using T = RpcOverridesBody;
  return make_desc("RpcOverridesBody", key("devnet_rpc_url", &T::devnet_rpc_url, kOpt),
                   key("testnet_rpc_url", &T::testnet_rpc_url, kOpt),
                   key("mainnet_rpc_url", &T::mainnet_rpc_url, kOpt));
}

// Reads a body through its field table; a failing field is added to the trail.
template <class T>
BodyResult<T> read_body(In in, Trail& trail) {
  // The table is rebuilt on every call. The "struct <name>" text is what a type mismatch reports
  // as expected.
  const auto desc = body_fields(std::type_identity<T>{});
  const auto fields = vorn_core::json::field_specs(desc);
  const std::string expecting = "struct " + std::string(desc.name);
  const vorn_json::StructSpec spec{expecting, fields, false};
  // Value-initialized, so members the input leaves out keep their default state.
  T body{};
  // read_record calls back with the index of each field it meets. read_bound_field maps that index
  // to the member pointer in desc, and the generic lambda then picks the read_member overload for
  // that member's type, passing the callback's trail along.
  auto r = read_record(in, spec, trail, [&](std::size_t i, In v, Trail& t) -> Step {
    auto read = [&t](In x, auto& member) { return read_member(x, t, member); };
    return vorn_core::json::read_bound_field(i, v, body, desc, read);
  });
  // On failure the partly filled body is dropped and only the error is returned.
  if (!r) return std::unexpected(std::move(r.error()));
  return body;
}

BodyResult<zere_zover::TokenConstraintInputMap> read_token_limit_map(In in, Trail& trail) {
  // Any non-object value, an array included, is refused as "a map".
  if (!in.value.is_object()) return std::unexpected(vorn_json::invalid_type(in, "a map"));
  zere_zover::TokenConstraintInputMap out;
  for (const auto& m : in.value.members()) {
    auto entry = read_token_limits(in.at(m.value), trail);
    if (!entry) {
      // The mint key is appended after whatever the entry's own read pushed, keeping innermost
      // names first. For example {"M":{"total_budget":"x"}} is expected to leave the field name
      // before "M".
      trail.push_back({m.key, false});
      return std::unexpected(std::move(entry.error()));
    }
    // If members() yields a key twice, the later entry replaces the earlier one.
    out.insert_or_assign(m.key, std::move(*entry));
  }
  return out;
}

}  // namespace

// Public entry for one per-mint limit object; read_token_limit_map uses it for every entry.
BodyResult<zere_zover::TokenConstraintInput> read_token_limits(In in, Trail& trail) {
  return read_body<zere_zover::TokenConstraintInput>(in, trail);
}
BodyResult<CreateWalletBody> read_create_wallet_body(In in, Trail& trail) {
  return read_body<CreateWalletBody>(in, trail);
}
BodyResult<ImportWalletBody> read_import_wallet_body(In in, Trail& trail) {
  return read_body<ImportWalletBody>(in, trail);
}
BodyResult<RenameBody> read_rename_body(In in, Trail& trail) { return read_body<RenameBody>(in, trail); }
BodyResult<ExportBody> read_export_body(In in, Trail& trail) { return read_body<ExportBody>(in, trail); }
BodyResult<UnlockBody> read_unlock_body(In in, Trail& trail) { return read_body<UnlockBody>(in, trail); }
BodyResult<WcConnectBody> read_wc_connect_body(In in, Trail& trail) { return read_body<WcConnectBody>(in, trail); }
BodyResult<WcDisconnectBody> read_wc_disconnect_body(In in, Trail& trail) {
  return read_body<WcDisconnectBody>(in, trail);
}
BodyResult<WcApproveBody> read_wc_approve_body(In in, Trail& trail) { return read_body<WcApproveBody>(in, trail); }
BodyResult<WcRejectBody> read_wc_reject_body(In in, Trail& trail) { return read_body<WcRejectBody>(in, trail); }
BodyResult<WalletSettingsBody> read_wallet_settings_body(In in, Trail& trail) {
  return read_body<WalletSettingsBody>(in, trail);
}
namespace {

// A member of the object form only, so the array form and its texts stay as
// they were. Read like the body's other optional members: null is none,
// another type is refused.
template <class X>
Step read_object_member(In in, Trail& trail, std::string_view name, std::optional<X>& dst) {
  // Looked up only on an object. An array form or other non-object, or a missing key, leaves dst
  // untouched, so it stays empty from T body{}.
  const vorn_json::Value* given = in.value.is_object() ? in.value.find(name) : nullptr;
  if (given == nullptr) return {};
  // The member name is pushed only after the inner read failed, so any path inside the member
  // comes before it.
  if (auto r = read_member(in.at(*given), trail, dst); !r) {
    trail.push_back({std::string(name), false});
    return r;
  }
  return {};
}
// The earlier send the human chose to pay again after.
Step read_send_despite(In in, Trail& trail, std::optional<std::string>& despite) {
  return read_object_member(in, trail, "send_despite", despite);
}

}  // namespace

BodyResult<SendBody> read_send_body(In in, Trail& trail) {
  // The field table is read first. If it fails, send_despite is never looked at and that error is
  // returned.
  auto body = read_body<SendBody>(in, trail);
  if (!body) return body;
  // A present but wrong-typed send_despite fails the whole body, even though every table field was
  // valid.
  if (auto r = read_send_despite(in, trail, body->send_despite); !r) return std::unexpected(std::move(r.error()));
  return body;
}
BodyResult<SendTokenBody> read_send_token_body(In in, Trail& trail) {
  auto body = read_body<SendTokenBody>(in, trail);
  if (!body) return body;
  if (auto r = read_send_despite(in, trail, body->send_despite); !r) return std::unexpected(std::move(r.error()));
  return body;
}
BodyResult<DeleteWalletBody> read_delete_wallet_body(In in, Trail& trail) {
  auto body = read_body<DeleteWalletBody>(in, trail);
  if (!body) return body;
  // Read in a fixed order, and each read runs only if the previous one succeeded. For example a
  // string "abc" for shown_lamports stops here: shown_tokens and typed_name are skipped, and the
  // trail ends with "shown_lamports".
  Step read = read_object_member(in, trail, "shown_lamports", body->shown_lamports);
  if (read) read = read_object_member(in, trail, "shown_tokens", body->shown_tokens);
  if (read) read = read_object_member(in, trail, "typed_name", body->typed_name);
  // Only the first failing member's error is returned; members after it are never read.
  if (!read) return std::unexpected(std::move(read.error()));
  return body;
}
BodyResult<SwapBody> read_swap_body(In in, Trail& trail) { return read_body<SwapBody>(in, trail); }
BodyResult<AirdropBody> read_airdrop_body(In in, Trail& trail) { return read_body<AirdropBody>(in, trail); }
BodyResult<SlkCreateBody> read_slk_create_body(In in, Trail& trail) { return read_body<SlkCreateBody>(in, trail); }
BodyResult<SlkRevokeBody> read_slk_revoke_body(In in, Trail& trail) { return read_body<SlkRevokeBody>(in, trail); }
BodyResult<RequestIdBody> read_request_id_body(In in, Trail& trail) { return read_body<RequestIdBody>(in, trail); }
BodyResult<AddContactBody> read_add_contact_body(In in, Trail& trail) { return read_body<AddContactBody>(in, trail); }
BodyResult<UpdateContactBody> read_update_contact_body(In in, Trail& trail) {
  return read_body<UpdateContactBody>(in, trail);
}
BodyResult<DeleteContactBody> read_delete_contact_body(In in, Trail& trail) {
  return read_body<DeleteContactBody>(in, trail);
}
BodyResult<UpdateSettingsBody> read_update_settings_body(In in, Trail& trail) {
  return read_body<UpdateSettingsBody>(in, trail);
}
BodyResult<RpcOverridesBody> read_rpc_overrides_body(In in, Trail& trail) {
  return read_body<RpcOverridesBody>(in, trail);
}

}  // namespace vorn_web
