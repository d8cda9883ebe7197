// What a new short-lived key is asked to allow: its permissions, SOL limits,
// recipients and tokens. The bridge tool's input, the command line and the
// wire request each extend this one record, so a grant is handed on whole
// rather than copied field by field. Amounts stay text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/token_constraint_input.hpp"

namespace zere_zover {

struct SlkGrantInput {
  bool can_balance = false;
  bool can_receive = false;
  bool can_send = false;
  bool can_sign = false;
  bool can_send_tokens = false;
  bool can_swap = false;
  std::optional<std::string> max_amount_per_tx;  // SOL, decimal text
  std::optional<std::string> total_amount;       // SOL, decimal text
  std::vector<std::string> whitelist;
  std::vector<std::string> allowed_tokens;
  std::vector<std::string> denied_tokens;
  TokenConstraintInputMap token_constraints;
  std::optional<std::uint16_t> max_slippage_bps;

  friend bool operator==(const SlkGrantInput&, const SlkGrantInput&) = default;
};

}  // namespace zere_zover
