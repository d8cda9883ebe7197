/*
 * Chooses the history page size, which is the filter's limit passed through unchanged (0
 * included), else 20, and binds TxFilter to the shared JSON codec.
 */
#include "proto/tx_filter.hpp"

namespace zere_zover {

std::uint32_t history_limit(const std::optional<TxFilter>& filter) {
  return filter && filter->limit ? *filter->limit : kDefaultHistoryLimit;
}

vorn_json::Value to_value(const TxFilter& f) { return vorn_core::json::Codec<TxFilter>::write(f); }

std::expected<TxFilter, vorn_json::Error> read_tx_filter(vorn_json::In in) {
  return vorn_core::json::Codec<TxFilter>::read(in);
}

}  // namespace zere_zover
