// Why a short-lived key may not carry out a request: the closed vocabulary the
// daemon enforces keys with, its JSON form (tagged by "code") and its texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codec/time.hpp"
#include "core/json_binding.hpp"

namespace vorn_core {

struct SlkValidationError {
  struct TokenNotFound {
    bool operator==(const TokenNotFound&) const = default;
  };
  struct TokenRevoked {
    vorn_codec::UtcTime revoked_at{};
    bool operator==(const TokenRevoked&) const = default;
  };
  struct TokenExpired {
    vorn_codec::UtcTime expired_at{};
    bool operator==(const TokenExpired&) const = default;
  };
  struct TokenNotYetValid {
    vorn_codec::UtcTime valid_from{};
    bool operator==(const TokenNotYetValid&) const = default;
  };
  struct WalletNotInScope {
    std::string wallet_id;
    std::vector<std::string> allowed;
    bool operator==(const WalletNotInScope&) const = default;
  };
  struct PermissionDenied {
    std::string operation;
    std::string required;
    bool operator==(const PermissionDenied&) const = default;
  };
  struct AmountExceedsPerTx {
    std::string requested;
    std::string max;
    bool operator==(const AmountExceedsPerTx&) const = default;
  };
  struct AmountExceedsBudget {
    std::string requested;
    std::string remaining;
    std::string total;
    bool operator==(const AmountExceedsBudget&) const = default;
  };
  struct RecipientNotWhitelisted {
    std::string recipient;
    bool operator==(const RecipientNotWhitelisted&) const = default;
  };
  struct TokenMintNotAllowed {
    std::string mint;
    bool operator==(const TokenMintNotAllowed&) const = default;
  };
  struct TokenMintDenied {
    std::string mint;
    bool operator==(const TokenMintDenied&) const = default;
  };
  struct TokenAmountExceedsPerTx {
    std::string mint;
    std::string requested;
    std::string max;
    bool operator==(const TokenAmountExceedsPerTx&) const = default;
  };
  struct TokenBudgetExceeded {
    std::string mint;
    std::string requested;
    std::string remaining;
    std::string total;
    bool operator==(const TokenBudgetExceeded&) const = default;
  };
  struct TokenRecipientNotWhitelisted {
    std::string mint;
    std::string recipient;
    bool operator==(const TokenRecipientNotWhitelisted&) const = default;
  };

  using Kind = std::variant<TokenNotFound, TokenRevoked, TokenExpired, TokenNotYetValid, WalletNotInScope,
                            PermissionDenied, AmountExceedsPerTx, AmountExceedsBudget, RecipientNotWhitelisted,
                            TokenMintNotAllowed, TokenMintDenied, TokenAmountExceedsPerTx, TokenBudgetExceeded,
                            TokenRecipientNotWhitelisted>;
  Kind kind;

  // "TOKEN_NOT_FOUND", ... "TOKEN_RECIPIENT_NOT_WHITELISTED".
  std::string_view code() const;
  // The human-readable text ("Requested 2 exceeds per-tx limit of 1").
  std::string message() const;

  bool operator==(const SlkValidationError&) const = default;
};

// The 14 codes in declared order.
extern const std::vector<std::string_view> kSlkValidationCodes;

// The variant name and every field, times as RFC 3339 with "Z".
std::string debug_text(const SlkValidationError& e);

vorn_json::Value to_value(const SlkValidationError& e);  // "code" first, fields in declared order
std::expected<SlkValidationError, vorn_json::Error> read_slk_validation_error(vorn_json::In in);

// A time as the messages show it: "2025-03-01 08:30:00 UTC", any fraction cut off.
std::string message_time_text(vorn_codec::UtcTime t);

namespace json {
template <>
struct Codec<SlkValidationError> {
  static std::expected<SlkValidationError, Error> read(In in) { return read_slk_validation_error(in); }
  static Value write(const SlkValidationError& e) { return to_value(e); }
  static void debug(std::string& out, const SlkValidationError& e) { out += debug_text(e); }
};
}  // namespace json

}  // namespace vorn_core
