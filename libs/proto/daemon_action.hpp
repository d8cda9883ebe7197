// The operations a client of the daemon's client socket can ask for. Written as
// {"type":"<Variant>","params":{...}} ("params" only for actions with fields);
// read back in either member order and in the two-element array form.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "proto/slk_grant_input.hpp"
#include "proto/token_constraint_input.hpp"

namespace zere_zover {

struct DaemonAction {
  // ---- Actions without fields ----
  struct WalletList { static constexpr bool kUnit = true; bool operator==(const WalletList&) const = default; };
  struct SlkList { static constexpr bool kUnit = true; bool operator==(const SlkList&) const = default; };
  struct ListRequests { static constexpr bool kUnit = true; bool operator==(const ListRequests&) const = default; };
  struct AddressBookList { static constexpr bool kUnit = true; bool operator==(const AddressBookList&) const = default; };
  struct GetSettings { static constexpr bool kUnit = true; bool operator==(const GetSettings&) const = default; };
  struct RelayEnable { static constexpr bool kUnit = true; bool operator==(const RelayEnable&) const = default; };
  struct RelayDisable { static constexpr bool kUnit = true; bool operator==(const RelayDisable&) const = default; };
  struct RelayStatus { static constexpr bool kUnit = true; bool operator==(const RelayStatus&) const = default; };
  struct DaemonStatus { static constexpr bool kUnit = true; bool operator==(const DaemonStatus&) const = default; };
  struct DaemonShutdown { static constexpr bool kUnit = true; bool operator==(const DaemonShutdown&) const = default; };
  struct WcSessionList { static constexpr bool kUnit = true; bool operator==(const WcSessionList&) const = default; };
  // The DApp session proposals that wait for a decision, as they were announced.
  struct WcProposalList { static constexpr bool kUnit = true; bool operator==(const WcProposalList&) const = default; };

  // ---- Wallet management ----
  struct WalletDetails { std::string wallet_id; bool operator==(const WalletDetails&) const = default; };
  // Deleting takes the wallet's seed with it: a wallet that holds anything when
  // the daemon reads it at the answer is deleted only when its question showed
  // just that (SOL in lamports; by mint, the balance text of each token it
  // holds any of)
  // and its name was typed under it.
  struct WalletDelete {
    std::string wallet_id;
    std::optional<std::uint64_t> shown_lamports = std::nullopt;
    std::optional<std::map<std::string, std::string>> shown_tokens = std::nullopt;
    std::optional<std::string> typed_name = std::nullopt;
    bool operator==(const WalletDelete&) const = default;
  };
  struct WalletBalance { std::string wallet_id; bool operator==(const WalletBalance&) const = default; };
  struct WalletTokenList { std::string wallet_id; bool operator==(const WalletTokenList&) const = default; };
  struct WalletCreate {
    std::string name;
    std::optional<std::string> password;
    std::string network;  // a Network text form: "solana", "sol", ...
    bool operator==(const WalletCreate&) const = default;
  };
  struct WalletImport {
    std::string name;
    std::optional<std::string> seed_phrase;
    std::optional<std::string> private_key;  // base58
    std::optional<std::string> password;
    std::string network;
    // The account of a seed phrase; absent: "Bip44", account 0.
    std::optional<std::string> derivation_type;  // "Bip44", "SolanaCli", "SolanaLegacy", "LedgerLive"
    std::optional<std::uint32_t> account_index;
    bool operator==(const WalletImport&) const = default;
  };
  struct WalletRename {
    std::string wallet_id;
    std::string new_name;
    bool operator==(const WalletRename&) const = default;
  };
  struct UnlockWallet {
    std::string wallet_id;
    std::string password;
    bool operator==(const UnlockWallet&) const = default;
  };
  struct WalletExportSeed {
    std::string wallet_id;
    std::string password;
    bool operator==(const WalletExportSeed&) const = default;
  };
  struct WalletChangeProtection {
    std::string wallet_id;
    std::string old_password;
    std::string new_password;
    std::string protection_level;  // a ProtectionLevel text form
    std::optional<std::string> key_file_path;
    bool operator==(const WalletChangeProtection&) const = default;
  };
  // Replaces all three stored settings: absent values clear them.
  struct WalletUpdateSettings {
    std::string wallet_id;
    std::optional<std::string> cluster;
    std::optional<std::string> custom_rpc_url;
    std::optional<std::uint64_t> auto_refresh_secs;
    bool operator==(const WalletUpdateSettings&) const = default;
  };
  struct WalletPin {
    std::string wallet_id;
    bool pinned = false;
    bool operator==(const WalletPin&) const = default;
  };

  // ---- Wallet funds (amounts are decimal text, except the airdrop's number) ----
  struct WalletSend {
    std::string wallet_id;
    std::string recipient;
    std::string amount;
    // The signature of an earlier send of the same payment that may still
    // land, which the human was shown and sends again despite.
    std::optional<std::string> send_despite = std::nullopt;
    bool operator==(const WalletSend&) const = default;
  };
  struct WalletTokenSend {
    std::string wallet_id;
    std::string mint;
    std::string recipient;
    std::string amount;  // whole tokens
    std::optional<std::string> send_despite = std::nullopt;  // as WalletSend's
    bool operator==(const WalletTokenSend&) const = default;
  };
  struct WalletSwap {
    std::string wallet_id;
    std::string input_mint;
    std::string output_mint;
    std::string amount;
    std::optional<std::uint16_t> slippage_bps;
    std::optional<std::string> platform;
    bool operator==(const WalletSwap&) const = default;
  };
  struct WalletTransactions {
    std::string wallet_id;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;
    bool operator==(const WalletTransactions&) const = default;
  };
  struct WalletCloseTokenAccount {
    std::string wallet_id;
    std::string token_account;
    bool operator==(const WalletCloseTokenAccount&) const = default;
  };
  struct WalletAirdrop {
    std::string wallet_id;
    double amount_sol = 0.0;  // a JSON number on the wire
    bool operator==(const WalletAirdrop&) const = default;
  };

  // ---- Short-lived keys, agent requests, contacts ----
  // The human's new key: its grant, then the wallets and addresses it covers.
  struct SlkCreate : SlkGrantInput {
    std::string name;
    std::vector<std::string> wallet_ids;
    bool all_wallets = false;
    std::int64_t duration_secs = 0;
    bool fallback_to_approval = false;  // false when missing
    bool all_addresses = false;         // false when missing
    bool operator==(const SlkCreate&) const = default;
  };
  struct SlkDetails { std::string slk_id; bool operator==(const SlkDetails&) const = default; };
  struct SlkRevoke { std::string slk_id; bool operator==(const SlkRevoke&) const = default; };
  struct SlkDelete { std::string slk_id; bool operator==(const SlkDelete&) const = default; };
  struct SlkUsageHistory { std::string slk_id; bool operator==(const SlkUsageHistory&) const = default; };
  struct ApproveRequest { std::string request_id; bool operator==(const ApproveRequest&) const = default; };
  struct DenyRequest { std::string request_id; bool operator==(const DenyRequest&) const = default; };
  struct DeleteRequest { std::string request_id; bool operator==(const DeleteRequest&) const = default; };
  struct AddressBookAdd {
    std::string name;
    std::string address;
    std::optional<std::string> network;
    std::optional<std::string> memo;
    bool operator==(const AddressBookAdd&) const = default;
  };
  struct AddressBookUpdate {
    std::int64_t id = 0;
    std::string name;
    std::string address;
    std::optional<std::string> network;
    std::optional<std::string> memo;
    bool operator==(const AddressBookUpdate&) const = default;
  };
  struct AddressBookDelete { std::int64_t id = 0; bool operator==(const AddressBookDelete&) const = default; };

  // ---- System ----
  struct WcConnect { std::string uri; bool operator==(const WcConnect&) const = default; };
  struct WcDisconnect { std::string topic; bool operator==(const WcDisconnect&) const = default; };
  struct GetLogs {
    std::optional<std::uint32_t> limit;
    std::optional<std::string> level;
    bool operator==(const GetLogs&) const = default;
  };
  // The settings document serialised to text, carried as one JSON string.
  // With `changed`, only the settings it names are taken from the text, over
  // the settings as the daemon holds them when it applies the update.
  struct UpdateSettings {
    std::string settings_json;
    std::optional<std::vector<std::string>> changed;
    bool operator==(const UpdateSettings&) const = default;
  };
  // Replaces all three overrides: absent values clear them.
  struct UpdateRpcOverrides {
    std::optional<std::string> devnet_rpc_url;
    std::optional<std::string> testnet_rpc_url;
    std::optional<std::string> mainnet_rpc_url;
    bool operator==(const UpdateRpcOverrides&) const = default;
  };
  struct Subscribe { std::vector<std::string> events; bool operator==(const Subscribe&) const = default; };
  // The daemon answers with the wallet's own address and chain: a client names
  // only which stored wallet.
  struct WcApproveProposal {
    std::uint64_t proposal_id = 0;
    std::string wallet_id;
    bool operator==(const WcApproveProposal&) const = default;
  };
  struct WcRejectProposal { std::uint64_t proposal_id = 0; bool operator==(const WcRejectProposal&) const = default; };

  // Declared order is part of the protocol: it is the order of the names in the
  // unknown-variant message.
  using Kind = std::variant<WalletList, WalletDetails, WalletCreate, WalletImport, WalletDelete, WalletBalance,
                            WalletSend, WalletTokenList, WalletTokenSend, WalletSwap, WalletTransactions,
                            UnlockWallet, SlkCreate, SlkList, SlkDetails, SlkRevoke, SlkDelete, ApproveRequest,
                            DenyRequest, DeleteRequest, ListRequests, AddressBookList, AddressBookAdd,
                            AddressBookUpdate, AddressBookDelete, SlkUsageHistory, WcConnect, WcDisconnect,
                            WalletUpdateSettings, WalletRename, WalletExportSeed, WalletChangeProtection,
                            WalletCloseTokenAccount, WalletPin, WalletAirdrop, GetLogs, GetSettings,
                            UpdateSettings, UpdateRpcOverrides, RelayEnable, RelayDisable, RelayStatus,
                            DaemonStatus, DaemonShutdown, Subscribe, WcApproveProposal, WcRejectProposal,
                            WcSessionList, WcProposalList>;
  Kind kind;

  // Built from one action. The special members are defined once, in
  // daemon_action.cpp: instantiated in every file that passes an action on,
  // the variant's copy, move and destruction of its 49 alternatives cost more
  // to compile than the rest of such a file.
  template <class Alternative>
    requires(!std::is_same_v<std::remove_cvref_t<Alternative>, DaemonAction> &&
             std::is_constructible_v<Kind, Alternative &&>)
  DaemonAction(Alternative&& alternative) : kind(std::forward<Alternative>(alternative)) {}  // NOLINT(google-explicit-constructor)
  DaemonAction();
  DaemonAction(const DaemonAction&);
  DaemonAction(DaemonAction&&) noexcept;
  DaemonAction& operator=(const DaemonAction&);
  DaemonAction& operator=(DaemonAction&&) noexcept;
  ~DaemonAction();

  bool operator==(const DaemonAction&) const = default;
};

inline constexpr std::size_t kDaemonActionCount = std::variant_size_v<DaemonAction::Kind>;

// The 49 variant names in declared order.
std::span<const std::string_view> daemon_action_names();
std::string_view name(const DaemonAction& a);
// True for the twelve actions that carry no "params".
bool is_unit(const DaemonAction& a);
// True when the action can carry a password, seed phrase, private key or other
// credential; clients check the socket directory before sending one.
bool carries_secret(const DaemonAction& a);

// Wipes the action's passwords, seed phrase, private key and other secret texts
// once it has been carried out.
void wipe_secrets(DaemonAction& a);

// The JSON object {"type":...[,"params":{...}]}, members in declared order.
vorn_json::Value to_value(const DaemonAction& a);
std::string to_json(const DaemonAction& a);

// Reads one action value. Errors carry the reader's position when `in` is JSON text.
std::expected<DaemonAction, vorn_json::Error> read_daemon_action(vorn_json::In in);
std::expected<DaemonAction, vorn_json::Error> daemon_action_from_text(std::string_view text);

// "WalletCreate { name: \"a\", password: Some([REDACTED]), network: \"solana\" }";
// passwords, seed phrases, private keys, pairing URIs and settings text are redacted.
std::string debug_text(const DaemonAction& a);

}  // namespace zere_zover
