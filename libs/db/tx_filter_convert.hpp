// The history filter of agent and client requests, as the history store reads
// it. Header only: the storage library does not link the protocol library.
#pragma once

#include "db/transaction_db.hpp"
#include "proto/tx_filter.hpp"

namespace vorn_db {

inline HistoryFilter to_history_filter(const zere_zover::TxFilter& f) {
  HistoryFilter h;
  h.direction = f.direction;
  h.counterparty = f.counterparty;
  h.token_mint = f.token_mint;
  h.min_amount = f.min_amount;
  h.max_amount = f.max_amount;
  h.after = f.after;
  h.before = f.before;
  h.limit = f.limit;
  h.offset = f.offset;
  return h;
}

}  // namespace vorn_db
