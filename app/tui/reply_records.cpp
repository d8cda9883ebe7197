/*
 * Reads the daemon's list replies into the interface's own records. Each read_*_reply passes a
 * zere_zover list reader's result to take_all with a converter from this file, which moves each
 * field across. wallet_of also checks the network and protection-level texts with the vorn_wallet
 * enumeration readers. The first failure, whether in the list read or in any one record, becomes
 * the whole result. Key usage is read directly by vorn_core's reader, without a converter.
 */
#include "tui/reply_records.hpp"

#include <utility>

namespace vorn::tui {
namespace {

using zere_zover::ReplyRead;
using zere_zover::ReplyReadError;

// A text member that must be one of an enumeration's JSON texts.
template <class E>
std::expected<E, ReplyReadError> enum_member(std::string_view record, const std::string& text,
                                             std::expected<E, vorn_json::Error> (*read)(vorn_json::In)) {
  // Wraps the text as a JSON string value so the enumeration's JSON reader can be reused; a text
  // it does not know comes back as an error labelled with `record`.
  const vorn_json::Value value(text);
  auto read_value = read(vorn_json::In{value});
  if (!read_value) return std::unexpected(ReplyReadError{std::string(record), read_value.error().to_string()});
  return *read_value;
}

// Network is checked before protection level, so only the first bad text is reported; Wallet
// members not set here keep their defaults.
ReplyRead<vorn_wallet::Wallet> wallet_of(zere_zover::WalletResponse&& r) {
  auto network = enum_member("WalletResponse", r.network, vorn_wallet::read_network);
  if (!network) return std::unexpected(std::move(network.error()));
  auto protection = enum_member("WalletResponse", r.protection_level, vorn_wallet::read_protection_level);
  if (!protection) return std::unexpected(std::move(protection.error()));
  vorn_wallet::Wallet w;
  w.id = r.id;
  w.name = std::move(r.name);
  w.network = *network;
  w.public_address = std::move(r.address);
  w.created_at = r.created_at;
  w.balance = r.balance;
  w.protection_level = *protection;
  w.unlock_timeout_secs = r.unlock_timeout_secs;
  w.custom_cluster = std::move(r.custom_cluster);
  w.custom_rpc_url = std::move(r.custom_rpc_url);
  w.auto_refresh_secs = r.auto_refresh_secs;
  w.key_file_path = std::move(r.key_file_path);
  w.pinned = r.pinned;
  return w;
}

// Positional initialisation: the argument order must follow TokenBalance's member order, or
// same-typed fields such as mint and token account would swap.
ReplyRead<vorn_wallet::TokenBalance> token_of(zere_zover::TokenBalanceResponse&& r) {
  return vorn_wallet::TokenBalance{std::move(r.mint), std::move(r.token_account), r.amount, std::move(r.balance),
                                   r.decimals,        std::move(r.symbol),        std::move(r.name)};
}

// Never refuses a record; the network is copied as text, unchecked, unlike a wallet's.
ReplyRead<vorn_db::AddressBookRow> contact_of(zere_zover::AddressBookResponse&& r) {
  vorn_db::AddressBookRow row;
  row.id = r.id;
  row.name = std::move(r.name);
  row.address = std::move(r.address);
  row.network = std::move(r.network);
  row.memo = std::move(r.memo);
  return row;
}

// Never refuses a record: every field is taken over as the daemon sent it.
ReplyRead<vorn_core::Slk> key_of(zere_zover::SlkResponse&& r) {
  vorn_core::Slk k;
  k.id = r.id;
  k.token = std::move(r.token);
  k.name = std::move(r.name);
  k.wallet_ids = std::move(r.wallet_ids);
  k.permissions = std::move(r.permissions);
  k.constraints = std::move(r.constraints);
  k.amount_used = std::move(r.amount_used);
  k.valid_from = r.valid_from;
  k.valid_until = r.valid_until;
  k.revoked = r.revoked;
  k.revoked_at = r.revoked_at;
  k.created_at = r.created_at;
  return k;
}

}  // namespace

// A list whose second wallet has an unknown network yields that error, not the wallets around it.
ReplyRead<std::vector<vorn_wallet::Wallet>> read_wallets_reply(const vorn_json::Value& reply) {
  return take_all(zere_zover::read_wallet_list(reply), wallet_of);
}

ReplyRead<std::vector<vorn_wallet::TokenBalance>> read_tokens_reply(const vorn_json::Value& reply) {
  return take_all(zere_zover::read_token_balance_list(reply), token_of);
}

ReplyRead<std::vector<vorn_db::AddressBookRow>> read_contacts_reply(const vorn_json::Value& reply) {
  return take_all(zere_zover::read_address_book_list(reply), contact_of);
}

ReplyRead<std::vector<vorn_core::Slk>> read_keys_reply(const vorn_json::Value& reply) {
  return take_all(zere_zover::read_slk_list_reply(reply), key_of);
}

ReplyRead<std::vector<vorn_core::SlkUsage>> read_usage_reply(const vorn_json::Value& reply) {
  auto read = vorn_core::read_slk_usage_list(vorn_json::In{reply});
  // The error names "list of SlkUsage" as the record that failed to read.
  if (!read) return std::unexpected(ReplyReadError{"list of SlkUsage", read.error().to_string()});
  return std::move(*read);
}

}  // namespace vorn::tui
