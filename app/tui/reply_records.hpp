// The daemon's list replies read into the records the interface keeps: each
// through the one reader of the record the daemon writes
// (proto/daemon_records_read.hpp), then taken over field by field. A reply
// that is not that record is an error, never an empty list.
#pragma once

#include <vector>

#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "db/address_book_record.hpp"
#include "json/value.hpp"
#include "proto/daemon_records_read.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

zere_zover::ReplyRead<std::vector<vorn_wallet::Wallet>> read_wallets_reply(const vorn_json::Value& reply);
zere_zover::ReplyRead<std::vector<vorn_wallet::TokenBalance>> read_tokens_reply(const vorn_json::Value& reply);
zere_zover::ReplyRead<std::vector<vorn_db::AddressBookRow>> read_contacts_reply(const vorn_json::Value& reply);
zere_zover::ReplyRead<std::vector<vorn_core::Slk>> read_keys_reply(const vorn_json::Value& reply);
// A key's uses, as the daemon writes them (vorn_core's own record and reader).
zere_zover::ReplyRead<std::vector<vorn_core::SlkUsage>> read_usage_reply(const vorn_json::Value& reply);

}  // namespace vorn::tui
