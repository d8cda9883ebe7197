// Turning the wallet service's history values into the records agents receive.
#pragma once

#include <span>
#include <vector>

#include "json/value.hpp"
#include "proto/response_records.hpp"

namespace zere_zover {

// Converts each value in order and drops those that do not convert. A value
// converts when it is a TxRecord object (or its nine-value array), or a stored
// history row: "signature", "direction", "success", "amount" as an integer of
// base units or null, "timestamp" an integer or null, "counterparty" text or null.
// Never fails.
std::vector<TxRecord> tx_records_from_history(std::span<const vorn_json::Value> history);

}  // namespace zere_zover
