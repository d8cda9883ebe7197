// The daemon's list replies read into the records the interface keeps: each
// through the one reader of the record the daemon writes
// (proto/daemon_records_read.hpp), then taken over field by field. A reply
// that is not that record is an error, never an empty list.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "db/address_book_record.hpp"
#include "json/value.hpp"
#include "proto/daemon_records_read.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// Takes each record of a list reply over by `take`, which may refuse one.
template <class From, class Take>
auto take_all(zere_zover::ReplyRead<std::vector<From>> read, Take take)
    -> zere_zover::ReplyRead<std::vector<typename std::invoke_result_t<Take, From&&>::value_type>> {
  if (!read) return std::unexpected(std::move(read.error()));
  std::vector<typename std::invoke_result_t<Take, From&&>::value_type> out;
  out.reserve(read->size());
  for (auto& record : *read) {
    auto taken = take(std::move(record));
    if (!taken) return std::unexpected(std::move(taken.error()));
    out.push_back(std::move(*taken));
  }
  return out;
}

zere_zover::ReplyRead<std::vector<vorn_wallet::Wallet>> read_wallets_reply(const vorn_json::Value& reply);
zere_zover::ReplyRead<std::vector<vorn_wallet::TokenBalance>> read_tokens_reply(const vorn_json::Value& reply);
zere_zover::ReplyRead<std::vector<vorn_db::AddressBookRow>> read_contacts_reply(const vorn_json::Value& reply);
zere_zover::ReplyRead<std::vector<vorn_core::Slk>> read_keys_reply(const vorn_json::Value& reply);
// A key's uses, as the daemon writes them (vorn_core's own record and reader).
zere_zover::ReplyRead<std::vector<vorn_core::SlkUsage>> read_usage_reply(const vorn_json::Value& reply);

}  // namespace vorn::tui
