/*
 * Formats the SOL a swap cost beyond its quote. Nine-place text is trimmed to its shortest form
 * and placed in one shared sentence, for both a reported cost and a limit shown before approval.
 */
#include "proto/swap_cost.hpp"

#include "proto/amount_text.hpp"

namespace zere_zover {
namespace {

constexpr std::string_view kWhy = " beyond its quote (a priority fee or tip)";

// True for text made only of '0' and '.', such as "0.000000000".
bool is_zero(std::string_view sol) { return sol.find_first_not_of("0.") == std::string_view::npos; }

}  // namespace

std::string trim_sol_text(std::string_view text) {
  std::string out(text);
  // Text without a dot, or with any character other than digits and '.', comes back unchanged.
  // Otherwise the zero-popping loop always stops at the dot: "0.004000000" becomes "0.004", and
  // "1.000000000" becomes "1." and then "1".
  if (out.find('.') == std::string::npos || out.find_first_not_of("0123456789.") != std::string::npos) return out;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string sol_short_text(std::uint64_t lamports) { return trim_sol_text(sol_amount_text(lamports)); }

std::optional<std::string> swap_extra_cost_note(std::uint64_t lamports) {
  // A zero cost yields no note at all.
  if (lamports == 0) return std::nullopt;
  return "It cost " + sol_short_text(lamports) + " SOL" + std::string(kWhy);
}

std::optional<std::string> swap_extra_cost_note(std::string_view sol_text) {
  if (sol_text.empty() || is_zero(sol_text)) return std::nullopt;
  return "It cost " + trim_sol_text(sol_text) + " SOL" + std::string(kWhy);
}

std::string swap_extra_cost_limit_text(std::string_view limit) {
  return "up to " + trim_sol_text(limit) + " SOL" + std::string(kWhy);
}

}  // namespace zere_zover
