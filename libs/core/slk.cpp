/*
 * Binds the short-lived key records to their JSON forms and offers them as plain functions. Each
 * describe() pairs a record's JSON key names with its members and gives each a Presence, which
 * tells the codec how an absent key is treated. json::Codec works from these descriptions to read,
 * write and produce debug text. The value forms pass through sort_keys. The stored text forms of
 * per-mint limits are written straight from the codec, so their keys keep the order declared here.
 */
#include "core/slk.hpp"

#include <type_traits>

#include "core/json_binding.hpp"
#include "json/write.hpp"

namespace vorn_core {

using json::key;
using json::make_desc;
using json::Presence;

// These names are the keys the readers accept and the writers emit; renaming one changes both the
// stored and the exchanged form of every key record.
constexpr auto describe(std::type_identity<TokenConstraints>) {
  using T = TokenConstraints;
  return make_desc("TokenConstraints",  //
                   key("max_amount_per_tx", &T::max_amount_per_tx, Presence::Optional),
                   key("total_budget", &T::total_budget, Presence::Optional),
                   key("amount_used", &T::amount_used, Presence::Defaulted),
                   key("recipient_whitelist", &T::recipient_whitelist, Presence::Defaulted));
}

constexpr auto describe(std::type_identity<SlkPermissions>) {
  using T = SlkPermissions;
  return make_desc("SlkPermissions",  //
                   key("can_balance", &T::can_balance), key("can_receive", &T::can_receive),
                   key("can_send", &T::can_send), key("can_sign", &T::can_sign),
                   key("can_send_tokens", &T::can_send_tokens, Presence::Defaulted),
                   key("allowed_tokens", &T::allowed_tokens, Presence::Defaulted),
                   key("denied_tokens", &T::denied_tokens, Presence::Defaulted),
                   key("can_swap", &T::can_swap, Presence::Defaulted));
}

constexpr auto describe(std::type_identity<SlkConstraints>) {
  using T = SlkConstraints;
  return make_desc("SlkConstraints",  //
                   key("max_amount_per_tx", &T::max_amount_per_tx, Presence::Optional),
                   key("total_amount", &T::total_amount, Presence::Optional),  //
                   key("whitelist", &T::whitelist),
                   key("token_constraints", &T::token_constraints, Presence::Defaulted),
                   key("max_slippage_bps", &T::max_slippage_bps, Presence::Defaulted));
}

constexpr auto describe(std::type_identity<Slk>) {
  using T = Slk;
  // The token is marked secret because it is the one field debug_text must not print as it is.
  return make_desc("Slk",  //
                   key("id", &T::id), json::secret(key("token", &T::token)), key("name", &T::name),
                   key("wallet_ids", &T::wallet_ids), key("permissions", &T::permissions),
                   key("constraints", &T::constraints), key("amount_used", &T::amount_used),
                   key("valid_from", &T::valid_from), key("valid_until", &T::valid_until),
                   key("fallback_to_approval", &T::fallback_to_approval, Presence::Optional),
                   key("revoked", &T::revoked), key("revoked_at", &T::revoked_at, Presence::Optional),
                   key("created_at", &T::created_at));
}

namespace {

// Writes any described record through its codec and then sorts the object's keys. The four
// to_value overloads therefore give the same key order whatever order describe() declares.
template <class T>
vorn_json::Value sorted_value(const T& record) {
  vorn_json::Value v = json::Codec<T>::write(record);
  vorn_json::sort_keys(v);
  return v;
}

}  // namespace

vorn_json::Value to_value(const SlkPermissions& p) { return sorted_value(p); }
vorn_json::Value to_value(const SlkConstraints& c) { return sorted_value(c); }
vorn_json::Value to_value(const TokenConstraints& t) { return sorted_value(t); }
vorn_json::Value to_value(const Slk& k) { return sorted_value(k); }

// The readers hand the input straight to the codec built from the descriptions above, and a
// failure comes back as that codec's error.
std::expected<SlkPermissions, vorn_json::Error> read_slk_permissions(vorn_json::In in) {
  return json::Codec<SlkPermissions>::read(in);
}
std::expected<SlkConstraints, vorn_json::Error> read_slk_constraints(vorn_json::In in) {
  return json::Codec<SlkConstraints>::read(in);
}
std::expected<TokenConstraints, vorn_json::Error> read_token_constraints(vorn_json::In in) {
  return json::Codec<TokenConstraints>::read(in);
}
std::expected<Slk, vorn_json::Error> read_slk(vorn_json::In in) { return json::Codec<Slk>::read(in); }
std::expected<std::vector<Slk>, vorn_json::Error> read_slk_list(vorn_json::In in) {
  return json::Codec<std::vector<Slk>>::read(in);
}

std::string debug_text(const Slk& k) { return json::debug_text(k); }

// Unlike to_value, this skips sort_keys, so keys stay in describe() order; reordering the
// description changes the stored text.
std::string token_constraints_to_text(const TokenConstraints& t) {
  return vorn_json::to_compact(json::Codec<TokenConstraints>::write(t));
}

std::string token_constraints_map_to_text(const TokenConstraintsMap& m) {
  return vorn_json::to_compact(json::Codec<TokenConstraintsMap>::write(m));
}

// The text is parsed by from_text and read as a mint-keyed map through the same codec that
// token_constraints_map_to_text writes with.
std::expected<TokenConstraintsMap, vorn_json::Error> token_constraints_map_from_text(std::string_view text) {
  return vorn_json::from_text(text, [](vorn_json::In in) { return json::Codec<TokenConstraintsMap>::read(in); });
}

}  // namespace vorn_core
