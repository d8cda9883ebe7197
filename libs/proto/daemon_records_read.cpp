/*
 * Reads reply records back from a reply's "data" JSON. Each record has a make_desc table listing
 * the keys its writer uses; read_one runs a table over one value, and read_list over an array of
 * them. A reader Error becomes a ReplyReadError that carries the record's name and the error text.
 * Members that need their own reader, such as permissions, outcomes, state enums, nested lists and
 * maps, are attached with read_by. kLeftOut marks members the writer omits, so their absence is
 * accepted. The file also reads request details and event payload records.
 */
#include "proto/daemon_records_read.hpp"

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/slk.hpp"
#include "json/binding.hpp"

namespace zere_zover {
namespace {

using vorn_json::base_key;
using vorn_json::Error;
using vorn_json::In;
using vorn_json::key;
using vorn_json::make_desc;
using vorn_json::read_by;
using vorn_json::Value;
constexpr auto kLeftOut = vorn_json::Presence::Optional;  // the writer leaves the member out when empty

// One table per record, keys as the record's writer names them.
constexpr auto wallet_table() {
  using T = WalletResponse;
  // Keys must match to_value(WalletResponse): renaming one on only one side breaks reading. The
  // optional texts are not kLeftOut because the writer writes them as null.
  return make_desc("WalletResponse", key("id", &T::id), key("name", &T::name), key("address", &T::address),
                   key("network", &T::network), key("balance", &T::balance), key("balance_sol", &T::balance_sol),
                   key("protection_level", &T::protection_level), key("custom_cluster", &T::custom_cluster),
                   key("custom_rpc_url", &T::custom_rpc_url), key("auto_refresh_secs", &T::auto_refresh_secs),
                   key("key_file_path", &T::key_file_path), key("pinned", &T::pinned),
                   key("created_at", &T::created_at), key("unlock_timeout_secs", &T::unlock_timeout_secs));
}

constexpr auto imported_wallet_table() {
  using T = ImportedWalletResponse;
  return make_desc("ImportedWalletResponse", key("id", &T::id), key("name", &T::name), key("address", &T::address));
}

constexpr auto wallet_balance_table() {
  using T = WalletBalanceResponse;
  using B = BalanceResponse;
  // base_key<T> reads members declared on BalanceResponse into the derived WalletBalanceResponse.
  // Only read_at and chain_error may be missing, as in the writer.
  return make_desc("WalletBalanceResponse", base_key<T>("wallet_id", &B::wallet_id), base_key<T>("name", &B::name),
                   base_key<T>("balance_lamports", &B::balance_lamports),
                   base_key<T>("balance_sol", &B::balance_sol), key("from_chain", &T::from_chain),
                   key("read_at", &T::read_at, kLeftOut), key("chain_error", &T::chain_error, kLeftOut));
}

constexpr auto token_balance_table() {
  using T = TokenBalanceResponse;
  return make_desc("TokenBalanceResponse", key("mint", &T::mint), key("token_account", &T::token_account),
                   key("amount", &T::amount), key("balance", &T::balance), key("decimals", &T::decimals),
                   key("symbol", &T::symbol), key("name", &T::name));
}

constexpr auto slk_table() {
  using T = SlkResponse;
  // Permissions and constraints use the vorn_core readers; revoked_at may be missing, matching the
  // writer.
  return make_desc("SlkResponse", key("id", &T::id), key("name", &T::name), key("token", &T::token),
                   key("status", &T::status), key("wallet_ids", &T::wallet_ids),
                   read_by(key("permissions", &T::permissions), vorn_core::read_slk_permissions),
                   read_by(key("constraints", &T::constraints), vorn_core::read_slk_constraints),
                   key("amount_used", &T::amount_used), key("valid_from", &T::valid_from),
                   key("valid_until", &T::valid_until), key("created_at", &T::created_at),
                   key("revoked", &T::revoked), key("revoked_at", &T::revoked_at, kLeftOut));
}

constexpr auto outcome_table() {
  using T = ExecutionOutcome;
  return make_desc("ExecutionOutcome", key("success", &T::success), key("signature", &T::signature),
                   key("error", &T::error));
}

// A required outcome, as in ApprovalResponse.
std::expected<ExecutionOutcome, Error> read_outcome_in(In in) {
  return vorn_json::read_record<ExecutionOutcome>(in, outcome_table(), "struct ExecutionOutcome");
}

// For the request's outcome, which the writer sets to null until the approved execution has run.
std::expected<std::optional<ExecutionOutcome>, Error> read_optional_outcome_in(In in) {
  return vorn_json::read_optional(in, read_outcome_in);
}

constexpr auto request_table() {
  using T = RequestResponse;
  return make_desc("RequestResponse", key("id", &T::id), key("action", &T::action),
                   key("description", &T::description), key("status", &T::status),
                   key("received_at", &T::received_at), key("decided_at", &T::decided_at),
                   key("tx_signature", &T::tx_signature), read_by(key("outcome", &T::outcome), read_optional_outcome_in),
                   key("details", &T::details));
}

// Unlike a request's outcome, an approval's outcome must be a full record.
constexpr auto approval_table() {
  using T = ApprovalResponse;
  return make_desc("ApprovalResponse", key("approved", &T::approved),
                   read_by(key("outcome", &T::outcome), read_outcome_in), key("request_id", &T::request_id));
}

constexpr auto address_book_table() {
  using T = AddressBookResponse;
  return make_desc("AddressBookResponse", key("id", &T::id), key("name", &T::name), key("address", &T::address),
                   key("network", &T::network), key("memo", &T::memo));
}

constexpr auto daemon_status_table() {
  using T = DaemonStatusResponse;
  return make_desc("DaemonStatusResponse", key("status", &T::status), key("pid", &T::pid),
                   key("device_name", &T::device_name), key("storage_notice", &T::storage_notice, kLeftOut),
                   key("database", &T::database), key("database_device", &T::database_device),
                   key("database_inode", &T::database_inode));
}

constexpr auto signed_table() {
  using T = SignedResponse;
  return make_desc("SignedResponse", key("signature", &T::signature, kLeftOut));
}

constexpr auto exported_secrets_table() {
  using T = ExportedSecretsResponse;
  return make_desc("ExportedSecretsResponse", key("private_key", &T::private_key),
                   key("seed_phrase", &T::seed_phrase));
}

constexpr auto request_received_table() {
  using T = RequestReceivedData;
  return make_desc("RequestReceivedData", key("action", &T::action), key("description", &T::description),
                   key("request_id", &T::request_id));
}

std::expected<KeptSendState, Error> read_kept_send_state(In in) {
  // The matched position is cast to KeptSendState, so "unsure", "landed" and "failed" must stay in
  // the enum's declared order.
  static constexpr std::array<std::string_view, 3> kStates = {"unsure", "landed", "failed"};
  auto index = vorn_json::read_unit_enum(in, vorn_json::UnitEnumSpec{"enum KeptSendState", kStates});
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<KeptSendState>(*index);
}

constexpr auto kept_send_table() {
  using T = KeptSend;
  // Keys listed as they appear on the wire; state goes through read_kept_send_state rather than a
  // generic reader.
  return make_desc("KeptSend", key("amount", &T::amount), key("command_id", &T::command_id), key("kind", &T::kind),
                   key("mint", &T::mint), key("recipient", &T::recipient), key("settled_at", &T::settled_at),
                   key("signature", &T::signature), read_by(key("state", &T::state), read_kept_send_state),
                   key("text", &T::text));
}

// WalletDetails as far as its kept sends: the one member read.
struct WalletKeptSends {
  std::vector<KeptSend> kept_sends;
};

// A failure in any one send fails the whole list.
std::expected<std::vector<KeptSend>, Error> read_kept_send_list(In in) {
  return vorn_json::read_vec(in, [](In send) {
    return vorn_json::read_record<KeptSend>(send, kept_send_table(), "struct KeptSend");
  });
}

constexpr auto wallet_kept_sends_table() {
  using T = WalletKeptSends;
  // The table is named "WalletDetails", so read errors name the record the client asked for, not
  // this helper.
  return make_desc("WalletDetails", read_by(key("kept_sends", &T::kept_sends), read_kept_send_list));
}

// state shares its reader with KeptSend, so both accept the same three texts.
constexpr auto send_settled_table() {
  using T = SendSettledData;
  return make_desc("SendSettledData", key("command_id", &T::command_id), key("signature", &T::signature),
                   read_by(key("state", &T::state), read_kept_send_state), key("text", &T::text),
                   key("wallet_id", &T::wallet_id));
}

constexpr auto earlier_send_table() {
  using T = EarlierSend;
  return make_desc("EarlierSend", key("landed", &T::landed), key("signature", &T::signature), key("text", &T::text));
}

// Lets earlier_send be null as well as a full EarlierSend record.
std::expected<std::optional<EarlierSend>, Error> read_optional_earlier_send(In in) {
  return vorn_json::read_optional(in, [](In earlier) {
    return vorn_json::read_record<EarlierSend>(earlier, earlier_send_table(), "struct EarlierSend");
  });
}

constexpr auto transfer_table() {
  using T = TransferDetails;
  return make_desc("TransferDetails", key("amount", &T::amount), key("recipient", &T::recipient),
                   key("token", &T::token), key("wallet", &T::wallet),
                   read_by(key("earlier_send", &T::earlier_send, kLeftOut), read_optional_earlier_send));
}

constexpr auto swap_table() {
  using T = SwapDetails;
  return make_desc("SwapDetails", key("amount", &T::amount), key("input_mint", &T::input_mint),
                   key("output_mint", &T::output_mint), key("platform", &T::platform),
                   key("slippage_bps", &T::slippage_bps), key("wallet", &T::wallet),
                   key("extra_cost_limit", &T::extra_cost_limit, kLeftOut));
}

constexpr auto swap_done_table() {
  using T = SwapDoneResponse;
  // Both members may be missing, so an empty object reads as a SwapDoneResponse with neither set.
  return make_desc("SwapDoneResponse", key("signature", &T::signature, kLeftOut),
                   key("extra_cost", &T::extra_cost, kLeftOut));
}

constexpr auto token_limit_table() {
  using T = TokenLimitDetails;
  return make_desc("TokenLimitDetails", key("max_amount_per_tx", &T::max_amount_per_tx),
                   key("recipient_whitelist", &T::recipient_whitelist), key("total_budget", &T::total_budget));
}

// token_limits is an object read into a map from each member name to its limits record.
std::expected<std::map<std::string, TokenLimitDetails>, Error> read_token_limits(In in) {
  return vorn_json::read_map(in, [](In limit) {
    return vorn_json::read_record<TokenLimitDetails>(limit, token_limit_table(), "struct TokenLimitDetails");
  });
}

constexpr auto key_request_table() {
  using T = KeyRequestDetails;
  return make_desc("KeyRequestDetails", key("allowed_tokens", &T::allowed_tokens),
                   key("denied_tokens", &T::denied_tokens), key("duration_secs", &T::duration_secs),
                   key("max_amount_per_tx", &T::max_amount_per_tx), key("max_slippage_bps", &T::max_slippage_bps),
                   key("name", &T::name), key("permissions", &T::permissions),
                   read_by(key("token_limits", &T::token_limits), read_token_limits),
                   key("total_amount", &T::total_amount), key("wallets", &T::wallets),
                   key("whitelist", &T::whitelist));
}

constexpr auto contact_table() {
  using T = ContactDetails;
  return make_desc("ContactDetails", key("address", &T::address), key("memo", &T::memo), key("name", &T::name),
                   key("network", &T::network));
}

template <class T, class Table>
std::expected<T, Error> read_in(In in, const Table& table) {
  // The error label is "struct " followed by the table's name, for example "struct
  // WalletResponse".
  return vorn_json::read_record<T>(in, table, "struct " + std::string(table.name));
}

ReplyReadError read_error(std::string_view record, const Error& e) {
  return ReplyReadError{std::string(record), e.to_string()};
}

template <class T, class Table>
ReplyRead<T> read_one(const Value& v, const Table& table) {
  auto read = read_in<T>(In{v}, table);
  // The error names the record, for example "WalletResponse", beside the reader's message.
  if (!read) return std::unexpected(read_error(table.name, read.error()));
  return std::move(*read);
}

template <class T, class Table>
ReplyRead<std::vector<T>> read_list(const Value& v, const Table& table) {
  auto read = vorn_json::read_vec(In{v}, [&table](In in) { return read_in<T>(in, table); });
  // One bad element fails the whole list, and the error is labeled "list of" plus the record name.
  if (!read) return std::unexpected(read_error("list of " + std::string(table.name), read.error()));
  return std::move(*read);
}

}  // namespace

// A single wallet and a wallet list share one table, so they accept the same members.
ReplyRead<WalletResponse> read_wallet_response(const Value& v) { return read_one<WalletResponse>(v, wallet_table()); }
ReplyRead<std::vector<WalletResponse>> read_wallet_list(const Value& v) {
  return read_list<WalletResponse>(v, wallet_table());
}
ReplyRead<ImportedWalletResponse> read_imported_wallet(const Value& v) {
  return read_one<ImportedWalletResponse>(v, imported_wallet_table());
}
ReplyRead<WalletBalanceResponse> read_wallet_balance(const Value& v) {
  return read_one<WalletBalanceResponse>(v, wallet_balance_table());
}
ReplyRead<TokenBalanceResponse> read_token_balance_response(const Value& v) {
  return read_one<TokenBalanceResponse>(v, token_balance_table());
}
ReplyRead<std::vector<TokenBalanceResponse>> read_token_balance_list(const Value& v) {
  return read_list<TokenBalanceResponse>(v, token_balance_table());
}
ReplyRead<SlkResponse> read_slk_response(const Value& v) { return read_one<SlkResponse>(v, slk_table()); }
ReplyRead<std::vector<SlkResponse>> read_slk_list_reply(const Value& v) {
  return read_list<SlkResponse>(v, slk_table());
}
ReplyRead<RequestResponse> read_request_response(const Value& v) {
  return read_one<RequestResponse>(v, request_table());
}
ReplyRead<std::vector<RequestResponse>> read_request_list(const Value& v) {
  return read_list<RequestResponse>(v, request_table());
}
ReplyRead<AddressBookResponse> read_address_book_response(const Value& v) {
  return read_one<AddressBookResponse>(v, address_book_table());
}
ReplyRead<std::vector<AddressBookResponse>> read_address_book_list(const Value& v) {
  return read_list<AddressBookResponse>(v, address_book_table());
}
ReplyRead<DaemonStatusResponse> read_daemon_status(const Value& v) {
  return read_one<DaemonStatusResponse>(v, daemon_status_table());
}
// Uses the same describe table the writer uses.
ReplyRead<WcSessionData> read_wc_session(const Value& v) {
  return read_one<WcSessionData>(v, describe(std::type_identity<WcSessionData>{}));
}
ReplyRead<std::vector<WcSessionData>> read_wc_session_list(const Value& v) {
  return read_list<WcSessionData>(v, describe(std::type_identity<WcSessionData>{}));
}
ReplyRead<ExecutionOutcome> read_execution_outcome(const Value& v) {
  return read_one<ExecutionOutcome>(v, outcome_table());
}
ReplyRead<ApprovalResponse> read_approval_response(const Value& v) {
  return read_one<ApprovalResponse>(v, approval_table());
}
ReplyRead<SignedResponse> read_signed_response(const Value& v) { return read_one<SignedResponse>(v, signed_table()); }
ReplyRead<ExportedSecretsResponse> read_exported_secrets(const Value& v) {
  return read_one<ExportedSecretsResponse>(v, exported_secrets_table());
}
ReplyRead<RequestReceivedData> read_request_received(const Value& v) {
  return read_one<RequestReceivedData>(v, request_received_table());
}

ReplyRead<TransferDetails> read_transfer_details(const Value& v) {
  return read_one<TransferDetails>(v, transfer_table());
}
ReplyRead<SwapDetails> read_swap_details(const Value& v) { return read_one<SwapDetails>(v, swap_table()); }
ReplyRead<KeyRequestDetails> read_key_request_details(const Value& v) {
  return read_one<KeyRequestDetails>(v, key_request_table());
}
ReplyRead<ContactDetails> read_contact_details(const Value& v) { return read_one<ContactDetails>(v, contact_table()); }

// Reads only the kept_sends member of the wallet details. An error keeps the "WalletDetails" label
// from read_one.
ReplyRead<std::vector<KeptSend>> read_kept_sends(const Value& wallet_details) {
  auto read = read_one<WalletKeptSends>(wallet_details, wallet_kept_sends_table());
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(read->kept_sends);
}

// The payload of a SendSettled event, checked against send_settled_table.
ReplyRead<SendSettledData> read_send_settled(const Value& v) {
  return read_one<SendSettledData>(v, send_settled_table());
}

// Reads the reply to a finished swap; either member may be missing.
ReplyRead<SwapDoneResponse> read_swap_done_response(const Value& v) {
  return read_one<SwapDoneResponse>(v, swap_done_table());
}

}  // namespace zere_zover
