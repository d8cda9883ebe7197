// Turning the wallet service's history values into the records agents receive.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "proto/response_records.hpp"
#include "proto/tx_filter.hpp"

namespace zere_zover {

// Converts each value in order and drops those that do not convert. A value
// converts when it is a TxRecord object (or its nine-value array), or a stored
// history row: "signature", "direction", "success", "amount" as an integer of
// base units or null, "timestamp" an integer or null, "counterparty" text or null.
// Never fails.
std::vector<TxRecord> tx_records_from_history(std::span<const vorn_json::Value> history);

// Whether a record passes the filter's conditions, paging aside: the direction
// (in either case), the amount between min_amount and max_amount read on the
// record's own scale (whole SOL or whole tokens of its mint, exactly), the
// counterparty, the mint, and the time bounds. A record without a known amount
// fails an amount bound.
bool tx_matches(const TxRecord& record, const TxFilter& filter);

// The first amount bound of the filter that is no plain non-negative decimal.
std::optional<std::string> bad_amount_bound(const TxFilter& filter);

}  // namespace zere_zover
