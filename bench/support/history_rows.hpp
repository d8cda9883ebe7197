// The cached transaction history the history benchmarks query: rows spread
// over a set of addresses, filled through one transaction on a side connection
// so the fill is set-up, not measured.
#pragma once

#include <cstdint>
#include <string>

#include "db/connection.hpp"
#include "db/statements.hpp"

namespace vorn_bench {

inline std::string history_address(int i) { return "Addr" + std::to_string(i) + "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"; }

// Row i belongs to history_address(i % addresses); a third are received.
// False when the database refused a statement.
inline bool fill_history(vorn_db::Connection& c, int rows, int addresses) {
  using vorn_db::Statement;
  if (!c.exec("BEGIN")) return false;
  for (int i = 0; i < rows; ++i) {
    auto inserted = vorn_db::execute(
        c,
        "INSERT INTO transaction_history (signature, wallet_address, slot, timestamp, success, direction, "
        "amount, counterparty, fetched_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)",
        [&](Statement& s) {
          s.bind(1, "sig" + std::to_string(i))
              .bind(2, history_address(i % addresses))
              .bind(3, std::int64_t{i})
              .bind(4, std::int64_t{1'700'000'000 + i})
              .bind(5, i % 3 == 0 ? "Received" : "Sent")
              .bind(6, std::int64_t{(i * 7919) % 1'000'000})
              .bind(7, history_address((i + 1) % addresses))
              .bind(8, std::int64_t{1'700'000'000});
        });
    if (!inserted) return false;
  }
  return c.exec("COMMIT").has_value();
}

}  // namespace vorn_bench
