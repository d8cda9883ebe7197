// Reading the daemon's replies back into the records it writes: one reader per
// record, for every client that reads it. A reader is strict: a member that is
// missing or of the wrong type fails the whole reply (never a default, never
// an empty list); null is taken only where the record allows none; members the
// record does not know are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "proto/daemon_records.hpp"
#include "proto/daemon_status.hpp"
#include "proto/reply_read_error.hpp"
#include "proto/request_received.hpp"

namespace zere_zover {

// A chain-writing reply (send, token send, swap, airdrop, closing): its
// signature, none when the reply carries none.
struct SignedResponse {
  std::optional<std::string> signature;
};

// A wallet's secrets as WalletExportSeed answers them (the daemon writes the
// two members itself, leaving no copy behind; whoever reads them wipes the texts).
struct ExportedSecretsResponse {
  std::string private_key;  // base58
  std::string seed_phrase;
};

// The details a waiting request is listed with (RequestResponse::details), as
// request_details writes them, for the kinds the human decides with their facts in view.

// The earlier same payment a waiting transfer repeats, as the daemon names it
// on the request ("earlier_send"): approving it pays again.
struct EarlierSend {
  bool landed = false;  // false: it may still land
  std::string signature;
  std::string text;  // what the card says of it
};

// wallet_send (token "SOL") and wallet_token_send (token: the mint).
struct TransferDetails {
  std::string amount;
  std::string recipient;
  std::string token;
  std::string wallet;
  std::optional<EarlierSend> earlier_send;  // left out when it repeats none
};

struct SwapDetails {
  std::string amount;
  std::string input_mint;
  std::string output_mint;
  std::optional<std::string> platform;
  std::optional<std::uint16_t> slippage_bps;
  std::string wallet;
  // The most it may cost beyond its quote, as a SOL text, on the human's road.
  std::optional<std::string> extra_cost_limit;
};

struct TokenLimitDetails {
  std::optional<std::string> max_amount_per_tx;
  std::vector<std::string> recipient_whitelist;
  std::optional<std::string> total_budget;
};

// request_slk: what the key would be allowed, by name.
struct KeyRequestDetails {
  std::vector<std::string> allowed_tokens;
  std::vector<std::string> denied_tokens;
  std::uint64_t duration_secs = 0;
  std::optional<std::string> max_amount_per_tx;
  std::optional<std::uint16_t> max_slippage_bps;
  std::string name;
  std::vector<std::string> permissions;  // "balance", "receive", "send", "send tokens", "swap", "sign"
  std::map<std::string, TokenLimitDetails> token_limits;  // by mint
  std::optional<std::string> total_amount;
  std::vector<std::string> wallets;  // names; empty: all wallets
  std::vector<std::string> whitelist;
};

// address_book_add: the contact as it would be stored.
struct ContactDetails {
  std::string address;
  std::optional<std::string> memo;
  std::string name;
  std::string network;
};

ReplyRead<WalletResponse> read_wallet_response(const vorn_json::Value& v);
ReplyRead<std::vector<WalletResponse>> read_wallet_list(const vorn_json::Value& v);
ReplyRead<ImportedWalletResponse> read_imported_wallet(const vorn_json::Value& v);
ReplyRead<WalletBalanceResponse> read_wallet_balance(const vorn_json::Value& v);
ReplyRead<TokenBalanceResponse> read_token_balance_response(const vorn_json::Value& v);
ReplyRead<std::vector<TokenBalanceResponse>> read_token_balance_list(const vorn_json::Value& v);
ReplyRead<SlkResponse> read_slk_response(const vorn_json::Value& v);
ReplyRead<std::vector<SlkResponse>> read_slk_list_reply(const vorn_json::Value& v);
ReplyRead<RequestResponse> read_request_response(const vorn_json::Value& v);
ReplyRead<std::vector<RequestResponse>> read_request_list(const vorn_json::Value& v);
ReplyRead<AddressBookResponse> read_address_book_response(const vorn_json::Value& v);
ReplyRead<std::vector<AddressBookResponse>> read_address_book_list(const vorn_json::Value& v);
ReplyRead<WcSessionData> read_wc_session(const vorn_json::Value& v);
ReplyRead<std::vector<WcSessionData>> read_wc_session_list(const vorn_json::Value& v);
// The one reader of an execution outcome: "success" must be there and a boolean.
ReplyRead<ExecutionOutcome> read_execution_outcome(const vorn_json::Value& v);
ReplyRead<ApprovalResponse> read_approval_response(const vorn_json::Value& v);
ReplyRead<SignedResponse> read_signed_response(const vorn_json::Value& v);
ReplyRead<ExportedSecretsResponse> read_exported_secrets(const vorn_json::Value& v);
ReplyRead<TransferDetails> read_transfer_details(const vorn_json::Value& v);
ReplyRead<SwapDetails> read_swap_details(const vorn_json::Value& v);
ReplyRead<KeyRequestDetails> read_key_request_details(const vorn_json::Value& v);
ReplyRead<ContactDetails> read_contact_details(const vorn_json::Value& v);

// A send the daemon keeps for its wallet's interfaces to show (a member of
// WalletDetails' "kept_sends"): one that may still land, or how one whose
// sender was told it may have landed ended.
enum class KeptSendState : std::uint8_t { Unsure, Landed, Failed };  // "unsure", "landed", "failed"
struct KeptSend {
  std::optional<std::string> amount;  // raw units, decimal digits
  // The client command that asked for the human's own send; none for an
  // agent's. A lost answer's send is this one only when the ids are equal.
  std::optional<std::string> command_id;
  std::string kind;                   // "transfer", "swap"
  std::optional<std::string> mint;    // none for SOL
  std::optional<std::string> recipient;
  std::optional<std::string> settled_at;  // none while it may still land
  std::string signature;
  KeptSendState state = KeptSendState::Unsure;
  std::string text;  // what an interface says of it
};
// The "kept_sends" of a WalletDetails reply, oldest first; its other members are skipped.
ReplyRead<std::vector<KeptSend>> read_kept_sends(const vorn_json::Value& wallet_details);

// The data of a SendSettled event: which wallet's kept send the chain settled,
// and how (its recipient is not read: a send is known by its signature, or by
// the id of the command that asked for it, alone).
struct SendSettledData {
  std::optional<std::string> command_id;
  std::string signature;
  KeptSendState state = KeptSendState::Landed;
  std::string text;
  std::string wallet_id;
};
ReplyRead<SendSettledData> read_send_settled(const vorn_json::Value& v);

// The human's own swap as WalletSwap answers it: its signature and what it
// cost beyond its quote ("extra_cost", a SOL text).
struct SwapDoneResponse {
  std::optional<std::string> signature;
  std::optional<std::string> extra_cost;
};
ReplyRead<SwapDoneResponse> read_swap_done_response(const vorn_json::Value& v);

}  // namespace zere_zover
