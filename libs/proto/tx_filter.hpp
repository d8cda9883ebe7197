// Filters and paging of a transaction-history request. Every field is optional
// and carried unchanged; absent fields are left out of the JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "core/json_binding.hpp"

namespace zere_zover {

struct TxFilter {
  std::optional<std::string> direction;
  std::optional<std::string> min_amount;  // decimal text on each transfer's own scale (whole SOL or tokens)
  std::optional<std::string> max_amount;
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  std::optional<std::int64_t> after;  // Unix seconds, inclusive
  std::optional<std::int64_t> before;
  std::optional<std::uint32_t> limit;  // none: 20; above 100 counts as 100
  std::optional<std::uint32_t> offset;

  friend bool operator==(const TxFilter&, const TxFilter&) = default;
};

inline constexpr std::uint32_t kDefaultHistoryLimit = 20;
inline constexpr std::uint32_t kMaxHistoryLimit = 100;

// The page size the daemon asks for: the filter's limit, else 20.
std::uint32_t history_limit(const std::optional<TxFilter>& filter);

constexpr auto describe(std::type_identity<TxFilter>) {
  using vorn_core::json::Emit;
  using vorn_core::json::key;
  using vorn_core::json::Presence;
  using T = TxFilter;
  constexpr auto p = Presence::Optional;
  constexpr auto e = Emit::SkipWhenNone;
  return vorn_core::json::make_desc("TxFilter", key("direction", &T::direction, p, e),
                                    key("min_amount", &T::min_amount, p, e), key("max_amount", &T::max_amount, p, e),
                                    key("counterparty", &T::counterparty, p, e),
                                    key("token_mint", &T::token_mint, p, e), key("after", &T::after, p, e),
                                    key("before", &T::before, p, e), key("limit", &T::limit, p, e),
                                    key("offset", &T::offset, p, e));
}

vorn_json::Value to_value(const TxFilter& f);
std::expected<TxFilter, vorn_json::Error> read_tx_filter(vorn_json::In in);

}  // namespace zere_zover
