/*
 * Builds the record an agent sees for one short-lived key at a given moment. It copies the name
 * and used amount, takes the status from the key and `now`, and formats both ends of the validity
 * window. Each wallet id goes through the optional lookup. Permissions and limits are copied
 * across, with per-mint limits recast as TokenConstraintInput.
 */
#include "proto/slk_info.hpp"

#include "core/slk_amount.hpp"
#include "core/slk_status.hpp"

namespace zere_zover {

SlkInfoData slk_info_data(const vorn_core::Slk& key, vorn_codec::UtcTime now, const WalletLookup& lookup) {
  using vorn_codec::format_rfc3339;
  using vorn_codec::Fraction;
  using vorn_codec::Offset;

  SlkInfoData info;
  info.name = key.name;
  // The status is taken at `now`, so the same key can read differently when asked at two times.
  info.status = std::string(vorn_core::to_string(vorn_core::status(key, now)));
  info.remaining_budget = vorn_core::remaining_budget(key);
  info.total_budget = key.constraints.total_amount;
  info.amount_used = key.amount_used;
  info.valid_until = format_rfc3339(key.valid_until, Fraction::Auto, Offset::PlusZeros);
  info.valid_from = format_rfc3339(key.valid_from, Fraction::Auto, Offset::PlusZeros);
  for (const auto& wallet_id : key.wallet_ids) {
    // An empty std::function tests false, so with no lookup the lookup is never called and every
    // wallet takes the empty record.
    std::optional<SlkWalletInfo> found = lookup ? lookup(wallet_id) : std::nullopt;
    SlkWalletInfo wallet = found.value_or(SlkWalletInfo{});
    // The id is set after value_or, so even a found record ends up with the key's own full UUID
    // text as its id.
    wallet.id = vorn_codec::to_string(wallet_id);
    info.wallets.push_back(std::move(wallet));
  }
  const auto& p = key.permissions;
  info.can_balance = p.can_balance;
  info.can_receive = p.can_receive;
  info.can_send = p.can_send;
  info.can_sign = p.can_sign;
  info.can_swap = p.can_swap;
  info.can_send_tokens = p.can_send_tokens;
  info.allowed_tokens = p.allowed_tokens;
  info.denied_tokens = p.denied_tokens;
  const auto& c = key.constraints;
  for (const auto& [mint, limits] : c.token_constraints) {
    // Only the per-transaction cap, total budget and recipient whitelist are carried across;
    // operator[] gives each mint exactly one entry because map keys are unique.
    info.token_constraints[mint] =
        TokenConstraintInput{limits.max_amount_per_tx, limits.total_budget, limits.recipient_whitelist};
  }
  info.max_slippage_bps = c.max_slippage_bps;
  info.max_amount_per_tx = c.max_amount_per_tx;
  info.whitelist = c.whitelist;
  return info;
}

}  // namespace zere_zover
