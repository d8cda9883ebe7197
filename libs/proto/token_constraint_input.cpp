/*
 * Binds TokenConstraintInput to the shared JSON codec for writing, reading and debug text. Its
 * published JSON Schema is built by hand, so it differs between reading and writing only in what
 * it requires.
 */
#include "proto/token_constraint_input.hpp"

#include "json/write.hpp"

namespace zere_zover {

using vorn_core::json::Codec;
using vorn_json::Value;

Value to_value(const TokenConstraintInput& t) { return Codec<TokenConstraintInput>::write(t); }

std::expected<TokenConstraintInput, vorn_json::Error> read_token_constraint_input(vorn_json::In in) {
  return Codec<TokenConstraintInput>::read(in);
}

std::string debug_text(const TokenConstraintInput& t) { return vorn_core::json::debug_text(t); }

Value token_constraint_input_schema(SchemaUse use) {
  // Each amount accepts a string or null.
  auto nullable_string = [] { return Value::object().set("type", "string").set("nullable", true); };
  Value properties = Value::object();
  properties.set("max_amount_per_tx", nullable_string());
  properties.set("total_budget", nullable_string());
  // The whitelist is an array of strings whose default is empty.
  properties.set("recipient_whitelist", Value::object()
                                            .set("type", "array")
                                            .set("items", Value::object().set("type", "string"))
                                            .set("default", Value::array()));
  Value schema = Value::object();
  schema.set("description", "Token constraint input for MCP SLK requests.");
  schema.set("type", "object");
  schema.set("properties", std::move(properties));
  // Reading requires nothing, so a tool input may leave out every key; writing requires the
  // whitelist, which is always written.
  if (use == SchemaUse::Writing) schema.set("required", Value::array().push("recipient_whitelist"));
  return schema;
}

std::string token_constraint_input_schema_text(SchemaUse use) {
  // The same schema object, rendered as compact JSON text.
  return vorn_json::to_compact(token_constraint_input_schema(use));
}

}  // namespace zere_zover
