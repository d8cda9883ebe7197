/*
 * Names, serializes and prints DaemonAction values, whose kind is a variant of per-action
 * parameter types. The name table is indexed by the variant's alternative index, so its order must
 * follow the variant's alternatives exactly. Non-unit alternatives other than WalletAirdrop are
 * written, printed and wiped through the field descriptions from describe(); WalletAirdrop is
 * handled by hand, and unit actions carry no params. carries_secret flags kinds by alternative
 * alone, while wipe_secrets clears described secret fields in place.
 */
#include "proto/daemon_action.hpp"

#include <array>

#include "json/write.hpp"
#include "proto/daemon_action_fields.hpp"

namespace zere_zover {
namespace {

using vorn_json::Value;
using A = DaemonAction;

// Position i names the alternative with variant index i; adding an alternative means inserting its
// name at the matching position.
constexpr std::array<std::string_view, kDaemonActionCount> kNames = {
    "WalletList",       "WalletDetails",       "WalletCreate",
    "WalletImport",     "WalletDelete",        "WalletBalance",
    "WalletSend",       "WalletTokenList",     "WalletTokenSend",
    "WalletSwap",       "WalletTransactions",  "UnlockWallet",
    "SlkCreate",        "SlkList",             "SlkDetails",
    "SlkRevoke",        "SlkDelete",           "ApproveRequest",
    "DenyRequest",      "DeleteRequest",       "ListRequests",
    "AddressBookList",  "AddressBookAdd",      "AddressBookUpdate",
    "AddressBookDelete", "SlkUsageHistory",    "WcConnect",
    "WcDisconnect",     "WalletUpdateSettings", "WalletRename",
    "WalletExportSeed", "WalletChangeProtection", "WalletCloseTokenAccount",
    "WalletPin",        "WalletAirdrop",       "GetLogs",
    "GetSettings",      "UpdateSettings",      "UpdateRpcOverrides",
    "RelayEnable",      "RelayDisable",        "RelayStatus",
    "DaemonStatus",     "DaemonShutdown",      "Subscribe",
    "WcApproveProposal", "WcRejectProposal",   "WcSessionList",
    "WcProposalList",
};

template <class T>
Value params_value(const T& params) {
  Value object = Value::object();
  // WalletAirdrop bypasses describe(), so its two fields are kept in step by hand here and in
  // debug_params, and wipe_secrets skips it.
  if constexpr (std::is_same_v<T, A::WalletAirdrop>) {
    object.set("wallet_id", Value(params.wallet_id));
    object.set("amount_sol", Value(params.amount_sol));  // non-finite is written as null
  } else {
    vorn_core::json::write_fields(object, params, describe(std::type_identity<T>{}));
  }
  return object;
}

// Mirrors params_value for debug text: described fields via debug_fields, and the airdrop as a
// Name { field: value } shape with its id quoted.
template <class T>
void debug_params(std::string& out, const T& params) {
  if constexpr (std::is_same_v<T, A::WalletAirdrop>) {
    out += "WalletAirdrop { wallet_id: ";
    out += vorn_core::debug_quote(params.wallet_id);
    out += ", amount_sol: ";
    out += vorn_json::float_text(params.amount_sol);
    out += " }";
  } else {
    vorn_core::json::debug_fields(out, params, describe(std::type_identity<T>{}));
  }
}

}  // namespace

std::span<const std::string_view> daemon_action_names() { return kNames; }

std::string_view name(const DaemonAction& a) { return kNames[a.kind.index()]; }

// UnitAction is a compile-time constant per alternative; the visit only selects which constant to
// return.
bool is_unit(const DaemonAction& a) {
  return std::visit([](const auto& alt) { return UnitAction<std::decay_t<decltype(alt)>>; }, a.kind);
}

// Decided by which alternative is held, not by whether any field is non-empty.
bool carries_secret(const DaemonAction& a) {
  return std::holds_alternative<A::WalletCreate>(a.kind) || std::holds_alternative<A::WalletImport>(a.kind) ||
         std::holds_alternative<A::UnlockWallet>(a.kind) || std::holds_alternative<A::WalletExportSeed>(a.kind) ||
         std::holds_alternative<A::WalletChangeProtection>(a.kind) ||
         std::holds_alternative<A::UpdateSettings>(a.kind) || std::holds_alternative<A::WcConnect>(a.kind);
}

void wipe_secrets(DaemonAction& a) {
  std::visit(
      [](auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        // WalletAirdrop is written by hand and carries nothing secret.
        if constexpr (!UnitAction<T> && !std::is_same_v<T, A::WalletAirdrop>)
          vorn_core::json::wipe_secret_fields(alt, describe(std::type_identity<T>{}));
      },
      a.kind);
}

// Unit actions give an object with only "type"; the rest add "params" as an object.
Value to_value(const DaemonAction& a) {
  Value object = Value::object();
  object.set("type", Value(name(a)));
  std::visit(
      [&](const auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        if constexpr (!UnitAction<T>) object.set("params", params_value(alt));
      },
      a.kind);
  return object;
}

std::string to_json(const DaemonAction& a) { return vorn_json::to_compact(to_value(a)); }

// Unit actions print just their name; the params form prints its own type name, as the airdrop
// branch shows.
std::string debug_text(const DaemonAction& a) {
  std::string out;
  std::visit(
      [&](const auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        if constexpr (UnitAction<T>) {
          out += name(a);
        } else {
          debug_params(out, alt);
        }
      },
      a.kind);
  return out;
}

}  // namespace zere_zover

namespace zere_zover {

DaemonAction::DaemonAction() = default;
DaemonAction::DaemonAction(const DaemonAction&) = default;
DaemonAction::DaemonAction(DaemonAction&&) noexcept = default;
DaemonAction& DaemonAction::operator=(const DaemonAction&) = default;
DaemonAction& DaemonAction::operator=(DaemonAction&&) noexcept = default;
DaemonAction::~DaemonAction() = default;

}  // namespace zere_zover
