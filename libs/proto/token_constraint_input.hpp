// The per-mint limits asked for a new short-lived key. Amounts stay text.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json_binding.hpp"

namespace zere_zover {

struct TokenConstraintInput {
  std::optional<std::string> max_amount_per_tx;  // left out of the JSON when none
  std::optional<std::string> total_budget;       // left out of the JSON when none
  std::vector<std::string> recipient_whitelist;  // always written

  friend bool operator==(const TokenConstraintInput&, const TokenConstraintInput&) = default;
};

// Mint address to its requested limits.
using TokenConstraintInputMap = std::map<std::string, TokenConstraintInput>;

constexpr auto describe(std::type_identity<TokenConstraintInput>) {
  using vorn_core::json::Emit;
  using vorn_core::json::key;
  using vorn_core::json::Presence;
  using T = TokenConstraintInput;
  return vorn_core::json::make_desc(
      "TokenConstraintInput",
      key("max_amount_per_tx", &T::max_amount_per_tx, Presence::Optional, Emit::SkipWhenNone),
      key("total_budget", &T::total_budget, Presence::Optional, Emit::SkipWhenNone),
      key("recipient_whitelist", &T::recipient_whitelist, Presence::Defaulted));
}

vorn_json::Value to_value(const TokenConstraintInput& t);
std::expected<TokenConstraintInput, vorn_json::Error> read_token_constraint_input(vorn_json::In in);
// "TokenConstraintInput { max_amount_per_tx: None, total_budget: Some(\"5\"), recipient_whitelist: [] }"
std::string debug_text(const TokenConstraintInput& t);

// ---- JSON Schema, as published in the request_slk tool's input schema ----

inline constexpr std::string_view kTokenConstraintInputSchemaName = "TokenConstraintInput";

// For reading (tool inputs) nothing is required; for writing "recipient_whitelist" is.
enum class SchemaUse { Reading, Writing };

// The schema object (draft 2020-12 with nullable marking for the optional amounts).
vorn_json::Value token_constraint_input_schema(SchemaUse use = SchemaUse::Reading);
std::string token_constraint_input_schema_text(SchemaUse use = SchemaUse::Reading);

}  // namespace zere_zover
