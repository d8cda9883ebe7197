/*
 * Binds a key-usage record to JSON and reads back the outcome and the priority fee it records.
 * use_outcome falls back to the older success flag when no outcome is stored. to_value writes that
 * derived outcome, so every written record carries one.
 */
#include "core/slk_usage.hpp"

#include <type_traits>

#include "core/json_binding.hpp"
#include "json/write.hpp"

namespace vorn_core {

constexpr auto describe(std::type_identity<SlkUsage>) {
  using json::key;
  using json::Presence;
  using T = SlkUsage;
  return json::make_desc("SlkUsage",  //
                         key("id", &T::id), key("slk_id", &T::slk_id), key("timestamp", &T::timestamp),
                         key("operation", &T::operation), key("wallet_id", &T::wallet_id),
                         key("network", &T::network), key("amount", &T::amount, Presence::Optional),
                         key("recipient", &T::recipient, Presence::Optional),
                         key("tx_id", &T::tx_id, Presence::Optional), key("success", &T::success),
                         key("error", &T::error, Presence::Optional),
                         key("outcome", &T::outcome, Presence::Defaulted));
}

// A stored outcome is returned as it is, even one outside the three constants.
std::string_view use_outcome(const SlkUsage& u) {
  if (u.outcome) return *u.outcome;
  return u.success ? kUseSucceeded : kUseFailed;
}

namespace {
constexpr std::string_view kPriorityFeeEnd = " SOL priority fee";
constexpr std::string_view kPartsJoint = " + ";
}  // namespace

std::string priority_fee_part(std::string_view sol) {
  std::string part(sol);
  part += kPriorityFeeEnd;
  return part;
}

// Takes the last " + " part before the suffix. "0.1 + 0.05 SOL priority fee" gives "0.05", and so
// does "0.05 SOL priority fee". " SOL priority fee" alone gives none.
std::optional<std::string> priority_fee_named(std::string_view amount) {
  if (!amount.ends_with(kPriorityFeeEnd)) return std::nullopt;
  amount.remove_suffix(kPriorityFeeEnd.size());
  if (const std::size_t joint = amount.rfind(kPartsJoint); joint != std::string_view::npos)
    amount.remove_prefix(joint + kPartsJoint.size());
  if (amount.empty()) return std::nullopt;
  return std::string(amount);
}

vorn_json::Value to_value(const SlkUsage& u) {
  vorn_json::Value v = json::Codec<SlkUsage>::write(u);
  // Overwrites whatever the codec wrote for outcome, so a record stored without one still shows
  // "success" or "failed".
  v.set("outcome", std::string(use_outcome(u)));
  vorn_json::sort_keys(v);
  return v;
}

std::expected<SlkUsage, vorn_json::Error> read_slk_usage(vorn_json::In in) { return json::Codec<SlkUsage>::read(in); }

std::expected<std::vector<SlkUsage>, vorn_json::Error> read_slk_usage_list(vorn_json::In in) {
  return json::Codec<std::vector<SlkUsage>>::read(in);
}

}  // namespace vorn_core
