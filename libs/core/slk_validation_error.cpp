/*
 * Gives each key-validation failure its JSON description, machine code and human-readable text.
 * The error is a variant. code() and the tagged JSON reader and writer all map an alternative to
 * its code by its position in kSlkValidationCodes. message() picks a text for each alternative
 * through std::visit, and message_time_text formats the times those texts show.
 */
#include "core/slk_validation_error.hpp"

#include <fmt/format.h>

#include <chrono>
#include <type_traits>

namespace vorn_core {

using E = SlkValidationError;
using json::key;
using json::make_desc;

// Each describe() names one alternative and its fields for the tagged codec; the field keys appear
// in the JSON beside "code".
constexpr auto describe(std::type_identity<E::TokenNotFound>) { return make_desc<E::TokenNotFound>("TokenNotFound"); }
constexpr auto describe(std::type_identity<E::TokenRevoked>) {
  return make_desc("TokenRevoked", key("revoked_at", &E::TokenRevoked::revoked_at));
}
constexpr auto describe(std::type_identity<E::TokenExpired>) {
  return make_desc("TokenExpired", key("expired_at", &E::TokenExpired::expired_at));
}
constexpr auto describe(std::type_identity<E::TokenNotYetValid>) {
  return make_desc("TokenNotYetValid", key("valid_from", &E::TokenNotYetValid::valid_from));
}
constexpr auto describe(std::type_identity<E::WalletNotInScope>) {
  using T = E::WalletNotInScope;
  return make_desc("WalletNotInScope", key("wallet_id", &T::wallet_id), key("allowed", &T::allowed));
}
constexpr auto describe(std::type_identity<E::PermissionDenied>) {
  using T = E::PermissionDenied;
  return make_desc("PermissionDenied", key("operation", &T::operation), key("required", &T::required));
}
constexpr auto describe(std::type_identity<E::AmountExceedsPerTx>) {
  using T = E::AmountExceedsPerTx;
  return make_desc("AmountExceedsPerTx", key("requested", &T::requested), key("max", &T::max));
}
constexpr auto describe(std::type_identity<E::AmountExceedsBudget>) {
  using T = E::AmountExceedsBudget;
  return make_desc("AmountExceedsBudget", key("requested", &T::requested), key("remaining", &T::remaining),
                   key("total", &T::total));
}
constexpr auto describe(std::type_identity<E::RecipientNotWhitelisted>) {
  return make_desc("RecipientNotWhitelisted", key("recipient", &E::RecipientNotWhitelisted::recipient));
}
constexpr auto describe(std::type_identity<E::TokenMintNotAllowed>) {
  return make_desc("TokenMintNotAllowed", key("mint", &E::TokenMintNotAllowed::mint));
}
constexpr auto describe(std::type_identity<E::TokenMintDenied>) {
  return make_desc("TokenMintDenied", key("mint", &E::TokenMintDenied::mint));
}
constexpr auto describe(std::type_identity<E::TokenAmountExceedsPerTx>) {
  using T = E::TokenAmountExceedsPerTx;
  return make_desc("TokenAmountExceedsPerTx", key("mint", &T::mint), key("requested", &T::requested),
                   key("max", &T::max));
}
constexpr auto describe(std::type_identity<E::TokenBudgetExceeded>) {
  using T = E::TokenBudgetExceeded;
  return make_desc("TokenBudgetExceeded", key("mint", &T::mint), key("requested", &T::requested),
                   key("remaining", &T::remaining), key("total", &T::total));
}
constexpr auto describe(std::type_identity<E::TokenRecipientNotWhitelisted>) {
  using T = E::TokenRecipientNotWhitelisted;
  return make_desc("TokenRecipientNotWhitelisted", key("mint", &T::mint), key("recipient", &T::recipient));
}

// Holds one code per variant alternative, in the same order. code() indexes it by kind.index(),
// and write_tagged and read_tagged map codes to alternatives by this position, so an alternative
// that is added or moved must be matched here at the same place.
const std::vector<std::string_view> kSlkValidationCodes = {
    "TOKEN_NOT_FOUND",          "TOKEN_REVOKED",           "TOKEN_EXPIRED",
    "TOKEN_NOT_YET_VALID",      "WALLET_NOT_IN_SCOPE",     "PERMISSION_DENIED",
    "AMOUNT_EXCEEDS_PER_TX",    "AMOUNT_EXCEEDS_BUDGET",   "RECIPIENT_NOT_WHITELISTED",
    "TOKEN_MINT_NOT_ALLOWED",   "TOKEN_MINT_DENIED",       "TOKEN_AMOUNT_EXCEEDS_PER_TX",
    "TOKEN_BUDGET_EXCEEDED",    "TOKEN_RECIPIENT_NOT_WHITELISTED",
};

namespace {

// Built once on first use and kept for the life of the program; "code" is the tag key the reader
// looks for.
const vorn_json::TaggedSpec& tagged_spec() {
  static const vorn_json::TaggedSpec spec{"internally tagged enum SlkValidationError", "code", kSlkValidationCodes};
  return spec;
}

// Gathers one lambda per alternative into a single callable so std::visit can choose by type.
// message() compiles only if every alternative has its lambda.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string message_time_text(vorn_codec::UtcTime t) {
  using namespace std::chrono;
  // floor rounds toward negative infinity, so for a time before 1970 the day is the earlier one
  // and the time of day stays between 00:00:00 and 23:59:59. For example, 08:30:00.750 on 1 March
  // 2025 floors to 08:30:00 and prints "2025-03-01 08:30:00 UTC".
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{secs - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

// Holds for every alternative as long as kSlkValidationCodes has one entry per alternative.
std::string_view SlkValidationError::code() const { return kSlkValidationCodes[kind.index()]; }

std::string SlkValidationError::message() const {
  // Every lambda returns std::string, so all branches give std::visit one result type. The first
  // lambda builds its string explicitly because a bare literal would have a different type.
  return std::visit(
      Overloaded{
          [](const TokenNotFound&) { return std::string("SLK token not found"); },
          [](const TokenRevoked& e) { return "SLK was revoked at " + message_time_text(e.revoked_at); },
          [](const TokenExpired& e) { return "SLK expired at " + message_time_text(e.expired_at); },
          [](const TokenNotYetValid& e) { return "SLK not valid until " + message_time_text(e.valid_from); },
          [](const WalletNotInScope& e) { return "Wallet " + e.wallet_id + " is not in SLK scope"; },
          [](const PermissionDenied& e) {
            // Fields are inserted as they are, inside literal apostrophes: operation "send"
            // requiring "can_send" reads "SLK lacks 'send' permission (requires 'can_send')".
            return "SLK lacks '" + e.operation + "' permission (requires '" + e.required + "')";
          },
          [](const AmountExceedsPerTx& e) { return "Requested " + e.requested + " exceeds per-tx limit of " + e.max; },
          [](const AmountExceedsBudget& e) {
            return "Requested " + e.requested + " exceeds remaining budget of " + e.remaining + " (total: " +
                   e.total + ")";
          },
          [](const RecipientNotWhitelisted& e) { return "Recipient " + e.recipient + " not in whitelist"; },
          [](const TokenMintNotAllowed& e) { return "Token " + e.mint + " is not allowed by SLK"; },
          [](const TokenMintDenied& e) { return "Token " + e.mint + " is explicitly denied by SLK"; },
          [](const TokenAmountExceedsPerTx& e) {
            return "Token " + e.mint + ": requested " + e.requested + " exceeds per-tx limit of " + e.max;
          },
          [](const TokenBudgetExceeded& e) {
            return "Token " + e.mint + ": requested " + e.requested + " exceeds remaining budget of " + e.remaining +
                   " (total: " + e.total + ")";
          },
          [](const TokenRecipientNotWhitelisted& e) {
            return "Token " + e.mint + ": recipient " + e.recipient + " not in whitelist";
          },
      },
      kind);
}

std::string debug_text(const SlkValidationError& e) {
  std::string out;
  json::debug_tagged(out, e.kind);
  return out;
}

vorn_json::Value to_value(const SlkValidationError& e) {
  // Uses the same tag key and code list that tagged_spec gives the reader, so a written error
  // reads back as the same alternative.
  return json::write_tagged(e.kind, "code", kSlkValidationCodes);
}

std::expected<SlkValidationError, vorn_json::Error> read_slk_validation_error(vorn_json::In in) {
  // A failed read passes its error on unchanged; on success the variant is wrapped as the error
  // record.
  auto kind = json::read_tagged<SlkValidationError::Kind>(in, tagged_spec(), "struct variant SlkValidationError::");
  if (!kind) return std::unexpected(std::move(kind.error()));
  return SlkValidationError{std::move(*kind)};
}

}  // namespace vorn_core
