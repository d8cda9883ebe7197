#include "web/bodies.hpp"

namespace vorn_web {
namespace {

using vorn_json::Error;
using vorn_json::Field;
using vorn_json::In;
using vorn_json::read_string;
using Step = std::expected<void, Error>;

constexpr Field req(std::string_view name) { return Field{name, true, false, {}}; }
constexpr Field opt(std::string_view name) { return Field{name, false, false, {}}; }

template <class T, std::size_t N, class F>
BodyResult<T> read_body(In in, Trail& trail, std::string_view expecting, const Field (&fields)[N], F&& per_field) {
  T body{};
  const vorn_json::StructSpec spec{expecting, std::span<const Field>(fields, N), false};
  auto r = read_record(in, spec, trail, [&](std::size_t i, In v, Trail& t) -> Step { return per_field(body, i, v, t); });
  if (!r) return std::unexpected(std::move(r.error()));
  return body;
}

Step optional_list(std::optional<std::vector<std::string>>& target, In v, Trail& t) {
  if (v.value.is_null()) return {};
  auto list = read_string_list(v, t);
  if (!list) return std::unexpected(std::move(list.error()));
  target = std::move(*list);
  return {};
}

BodyResult<zere_zover::TokenConstraintInputMap> read_token_limit_map(In in, Trail& trail) {
  if (!in.value.is_object()) return std::unexpected(vorn_json::invalid_type(in, "a map"));
  zere_zover::TokenConstraintInputMap out;
  for (const auto& m : in.value.members()) {
    auto entry = read_token_limits(in.at(m.value), trail);
    if (!entry) {
      trail.push_back({m.key, false});
      return std::unexpected(std::move(entry.error()));
    }
    out.insert_or_assign(m.key, std::move(*entry));
  }
  return out;
}

}  // namespace

BodyResult<zere_zover::TokenConstraintInput> read_token_limits(In in, Trail& trail) {
  static constexpr Field kFields[] = {Field{"max_amount_per_tx", false, true, {}},
                                      Field{"total_budget", false, true, {}},
                                      Field{"recipient_whitelist", false, true, {}}};
  return read_body<zere_zover::TokenConstraintInput>(
      in, trail, "struct TokenConstraintInput", kFields,
      [](zere_zover::TokenConstraintInput& b, std::size_t i, In v, Trail& t) -> Step {
        switch (i) {
          case 0: return store_optional(b.max_amount_per_tx, v, read_string);
          case 1: return store_optional(b.total_budget, v, read_string);
          default: return store(b.recipient_whitelist, read_string_list(v, t));
        }
      });
}

BodyResult<CreateWalletBody> read_create_wallet_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("name"), opt("password"), opt("network")};
  return read_body<CreateWalletBody>(in, trail, "struct CreateWalletBody", kFields,
                                     [](CreateWalletBody& b, std::size_t i, In v, Trail&) -> Step {
                                       switch (i) {
                                         case 0: return store(b.name, read_string(v));
                                         case 1: return store_optional(b.password, v, read_string);
                                         default: return store_optional(b.network, v, read_string);
                                       }
                                     });
}

BodyResult<ImportWalletBody> read_import_wallet_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("name"), opt("seed_phrase"), opt("private_key"), opt("password"),
                                      opt("network")};
  return read_body<ImportWalletBody>(in, trail, "struct ImportWalletBody", kFields,
                                     [](ImportWalletBody& b, std::size_t i, In v, Trail&) -> Step {
                                       switch (i) {
                                         case 0: return store(b.name, read_string(v));
                                         case 1: return store_optional(b.seed_phrase, v, read_string);
                                         case 2: return store_optional(b.private_key, v, read_string);
                                         case 3: return store_optional(b.password, v, read_string);
                                         default: return store_optional(b.network, v, read_string);
                                       }
                                     });
}

BodyResult<DeleteWalletBody> read_delete_wallet_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id")};
  return read_body<DeleteWalletBody>(in, trail, "struct DeleteWalletBody", kFields,
                                     [](DeleteWalletBody& b, std::size_t, In v, Trail&) -> Step {
                                       return store(b.wallet_id, read_string(v));
                                     });
}

BodyResult<RenameBody> read_rename_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), req("new_name")};
  return read_body<RenameBody>(in, trail, "struct RenameBody", kFields,
                               [](RenameBody& b, std::size_t i, In v, Trail&) -> Step {
                                 return i == 0 ? store(b.wallet_id, read_string(v)) : store(b.new_name, read_string(v));
                               });
}

BodyResult<ExportBody> read_export_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), req("password")};
  return read_body<ExportBody>(in, trail, "struct ExportBody", kFields,
                               [](ExportBody& b, std::size_t i, In v, Trail&) -> Step {
                                 return i == 0 ? store(b.wallet_id, read_string(v)) : store(b.password, read_string(v));
                               });
}

BodyResult<UnlockBody> read_unlock_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), req("password")};
  return read_body<UnlockBody>(in, trail, "struct UnlockBody", kFields,
                               [](UnlockBody& b, std::size_t i, In v, Trail&) -> Step {
                                 return i == 0 ? store(b.wallet_id, read_string(v)) : store(b.password, read_string(v));
                               });
}

BodyResult<WcConnectBody> read_wc_connect_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("uri")};
  return read_body<WcConnectBody>(in, trail, "struct WcConnectBody", kFields,
                                  [](WcConnectBody& b, std::size_t, In v, Trail&) -> Step {
                                    return store(b.uri, read_string(v));
                                  });
}

BodyResult<WcDisconnectBody> read_wc_disconnect_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("topic")};
  return read_body<WcDisconnectBody>(in, trail, "struct WcDisconnectBody", kFields,
                                     [](WcDisconnectBody& b, std::size_t, In v, Trail&) -> Step {
                                       return store(b.topic, read_string(v));
                                     });
}

BodyResult<WcApproveBody> read_wc_approve_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("proposal_id"), req("wallet_id")};
  return read_body<WcApproveBody>(in, trail, "struct WcApproveBody", kFields,
                                  [](WcApproveBody& b, std::size_t i, In v, Trail&) -> Step {
                                    if (i == 0) return store(b.proposal_id, vorn_json::read_u64(v));
                                    return store(b.wallet_id, read_string(v));
                                  });
}

BodyResult<WcRejectBody> read_wc_reject_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("proposal_id")};
  return read_body<WcRejectBody>(in, trail, "struct WcRejectBody", kFields,
                                 [](WcRejectBody& b, std::size_t, In v, Trail&) -> Step {
                                   return store(b.proposal_id, vorn_json::read_u64(v));
                                 });
}

BodyResult<WalletSettingsBody> read_wallet_settings_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), opt("cluster"), opt("custom_rpc_url"),
                                      opt("auto_refresh_secs")};
  return read_body<WalletSettingsBody>(in, trail, "struct WalletSettingsBody", kFields,
                                       [](WalletSettingsBody& b, std::size_t i, In v, Trail&) -> Step {
                                         switch (i) {
                                           case 0: return store(b.wallet_id, read_string(v));
                                           case 1: return store_optional(b.cluster, v, read_string);
                                           case 2: return store_optional(b.custom_rpc_url, v, read_string);
                                           default: return store_optional(b.auto_refresh_secs, v, vorn_json::read_u64);
                                         }
                                       });
}

BodyResult<SendBody> read_send_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), req("recipient"), req("amount")};
  return read_body<SendBody>(in, trail, "struct SendBody", kFields,
                             [](SendBody& b, std::size_t i, In v, Trail&) -> Step {
                               switch (i) {
                                 case 0: return store(b.wallet_id, read_string(v));
                                 case 1: return store(b.recipient, read_string(v));
                                 default: return store(b.amount, read_string(v));
                               }
                             });
}

BodyResult<SendTokenBody> read_send_token_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), req("mint"), req("recipient"), req("amount")};
  return read_body<SendTokenBody>(in, trail, "struct SendTokenBody", kFields,
                                  [](SendTokenBody& b, std::size_t i, In v, Trail&) -> Step {
                                    switch (i) {
                                      case 0: return store(b.wallet_id, read_string(v));
                                      case 1: return store(b.mint, read_string(v));
                                      case 2: return store(b.recipient, read_string(v));
                                      default: return store(b.amount, read_string(v));
                                    }
                                  });
}

BodyResult<SwapBody> read_swap_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"),  req("input_mint"),   req("output_mint"),
                                      req("amount"),     opt("slippage_bps"), opt("platform")};
  return read_body<SwapBody>(in, trail, "struct SwapBody", kFields,
                             [](SwapBody& b, std::size_t i, In v, Trail&) -> Step {
                               switch (i) {
                                 case 0: return store(b.wallet_id, read_string(v));
                                 case 1: return store(b.input_mint, read_string(v));
                                 case 2: return store(b.output_mint, read_string(v));
                                 case 3: return store(b.amount, read_string(v));
                                 case 4: return store_optional(b.slippage_bps, v, vorn_json::read_u16);
                                 default: return store_optional(b.platform, v, read_string);
                               }
                             });
}

BodyResult<AirdropBody> read_airdrop_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("wallet_id"), opt("amount_sol")};
  return read_body<AirdropBody>(in, trail, "struct AirdropBody", kFields,
                                [](AirdropBody& b, std::size_t i, In v, Trail&) -> Step {
                                  return i == 0 ? store(b.wallet_id, read_string(v))
                                                : store_optional(b.amount_sol, v, vorn_json::read_f64);
                                });
}

BodyResult<SlkCreateBody> read_slk_create_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {
      req("name"),           req("wallet_ids"),        opt("all_wallets"),      opt("duration_secs"),
      opt("can_balance"),    opt("can_receive"),       opt("can_send"),         opt("can_send_tokens"),
      opt("can_swap"),       opt("can_sign"),          opt("max_amount_per_tx"), opt("total_amount"),
      opt("allowed_tokens"), opt("denied_tokens"),     opt("token_constraints"), opt("max_slippage_bps"),
      opt("whitelist"),      opt("fallback_to_approval"), opt("all_addresses")};
  return read_body<SlkCreateBody>(
      in, trail, "struct SlkCreateBody", kFields, [](SlkCreateBody& b, std::size_t i, In v, Trail& t) -> Step {
        using vorn_json::read_bool;
        switch (i) {
          case 0: return store(b.name, read_string(v));
          case 1: return store(b.wallet_ids, read_string_list(v, t));
          case 2: return store_optional(b.all_wallets, v, read_bool);
          case 3: return store_optional(b.duration_secs, v, vorn_json::read_i64);
          case 4: return store_optional(b.can_balance, v, read_bool);
          case 5: return store_optional(b.can_receive, v, read_bool);
          case 6: return store_optional(b.can_send, v, read_bool);
          case 7: return store_optional(b.can_send_tokens, v, read_bool);
          case 8: return store_optional(b.can_swap, v, read_bool);
          case 9: return store_optional(b.can_sign, v, read_bool);
          case 10: return store_optional(b.max_amount_per_tx, v, read_string);
          case 11: return store_optional(b.total_amount, v, read_string);
          case 12: return optional_list(b.allowed_tokens, v, t);
          case 13: return optional_list(b.denied_tokens, v, t);
          case 14:
            if (v.value.is_null()) return {};
            return store_optional(b.token_constraints, v, [&t](In x) { return read_token_limit_map(x, t); });
          case 15: return store_optional(b.max_slippage_bps, v, vorn_json::read_u16);
          case 16: return optional_list(b.whitelist, v, t);
          case 17: return store_optional(b.fallback_to_approval, v, read_bool);
          default: return store_optional(b.all_addresses, v, read_bool);
        }
      });
}

BodyResult<SlkRevokeBody> read_slk_revoke_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("slk_id")};
  return read_body<SlkRevokeBody>(in, trail, "struct SlkRevokeBody", kFields,
                                  [](SlkRevokeBody& b, std::size_t, In v, Trail&) -> Step {
                                    return store(b.slk_id, read_string(v));
                                  });
}

BodyResult<RequestIdBody> read_request_id_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("request_id")};
  return read_body<RequestIdBody>(in, trail, "struct RequestIdBody", kFields,
                                  [](RequestIdBody& b, std::size_t, In v, Trail&) -> Step {
                                    return store(b.request_id, read_string(v));
                                  });
}

BodyResult<AddContactBody> read_add_contact_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("name"), req("address"), opt("network"), opt("memo")};
  return read_body<AddContactBody>(in, trail, "struct AddContactBody", kFields,
                                   [](AddContactBody& b, std::size_t i, In v, Trail&) -> Step {
                                     switch (i) {
                                       case 0: return store(b.name, read_string(v));
                                       case 1: return store(b.address, read_string(v));
                                       case 2: return store_optional(b.network, v, read_string);
                                       default: return store_optional(b.memo, v, read_string);
                                     }
                                   });
}

BodyResult<UpdateContactBody> read_update_contact_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("id"), req("name"), req("address"), opt("network"), opt("memo")};
  return read_body<UpdateContactBody>(in, trail, "struct UpdateContactBody", kFields,
                                      [](UpdateContactBody& b, std::size_t i, In v, Trail&) -> Step {
                                        switch (i) {
                                          case 0: return store(b.id, vorn_json::read_i64(v));
                                          case 1: return store(b.name, read_string(v));
                                          case 2: return store(b.address, read_string(v));
                                          case 3: return store_optional(b.network, v, read_string);
                                          default: return store_optional(b.memo, v, read_string);
                                        }
                                      });
}

BodyResult<DeleteContactBody> read_delete_contact_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("id")};
  return read_body<DeleteContactBody>(in, trail, "struct DeleteContactBody", kFields,
                                      [](DeleteContactBody& b, std::size_t, In v, Trail&) -> Step {
                                        return store(b.id, vorn_json::read_i64(v));
                                      });
}

BodyResult<UpdateSettingsBody> read_update_settings_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {req("settings_json")};
  return read_body<UpdateSettingsBody>(in, trail, "struct UpdateSettingsBody", kFields,
                                       [](UpdateSettingsBody& b, std::size_t, In v, Trail&) -> Step {
                                         return store(b.settings_json, read_string(v));
                                       });
}

BodyResult<RpcOverridesBody> read_rpc_overrides_body(In in, Trail& trail) {
  static constexpr Field kFields[] = {opt("devnet_rpc_url"), opt("testnet_rpc_url"), opt("mainnet_rpc_url")};
  return read_body<RpcOverridesBody>(in, trail, "struct RpcOverridesBody", kFields,
                                     [](RpcOverridesBody& b, std::size_t i, In v, Trail&) -> Step {
                                       switch (i) {
                                         case 0: return store_optional(b.devnet_rpc_url, v, read_string);
                                         case 1: return store_optional(b.testnet_rpc_url, v, read_string);
                                         default: return store_optional(b.mainnet_rpc_url, v, read_string);
                                       }
                                     });
}

}  // namespace vorn_web
