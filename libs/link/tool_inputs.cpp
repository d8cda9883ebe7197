/*
 * Converts an agent's transaction filter input into the request filter, carrying each of its nine
 * fields across unchanged.
 */
#include "link/tool_inputs.hpp"

namespace vorn_link {

zere_zover::TxFilter to_tx_filter(const TxFilterInput& f) {
  return zere_zover::TxFilter{f.direction, f.min_amount, f.max_amount, f.counterparty, f.token_mint,
                              f.after,     f.before,     f.limit,      f.offset};
}

}  // namespace vorn_link
