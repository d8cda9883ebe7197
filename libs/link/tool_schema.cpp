/*
 * Builds the JSON Schema each bridge tool publishes for its input record, one build_input_schema
 * overload per tool type. Small builders turn a name and description into a Prop, a property
 * schema plus whether it is required; record_schema gathers Props into an object schema, and
 * root_schema adds title, $schema and any $defs before sorting keys. Nested records are published
 * once under $defs and reached by "#/$defs/<name>" references, so each reference's name must match
 * a def passed to the same root_schema call. plain_nullable rewrites an imported schema's nullable
 * markers into type lists.
 */
#include "link/tool_schema.hpp"

#include <string>
#include <utility>
#include <vector>

#include "json/write.hpp"
#include "proto/token_constraint_input.hpp"

namespace vorn_link {
namespace {

using vorn_json::Value;

// One property of a record: its schema and whether it must be present.
struct Prop {
  // Becomes a key of "properties"; when required is true the name is also pushed onto the
  // "required" list.
  std::string name;
  Value schema;
  bool required = false;
};

// kSlkPlain goes to the AddressBook, WalletBalance, WalletDetails and WalletTransactions inputs;
// kSlkBypass to WalletReceive, WalletSend, WalletTokenList and WalletTokenSend.
constexpr std::string_view kSlkPlain = "Optional SLK token for autonomous execution";
constexpr std::string_view kSlkBypass = "Optional SLK token for autonomous execution (bypasses TUI approval)";
// kWalletFromList is used by WalletBalance, WalletDetails and WalletTransactions; kWalletShortId
// by the receive, send, swap, token-list and token-send inputs.
constexpr std::string_view kWalletFromList =
    "Wallet identifier - use short ID (4 chars) or wallet name from wallet_list";
constexpr std::string_view kWalletShortId =
    "Wallet identifier - use short ID (4 chars from wallet_list) or wallet name";

// Optional values admit null through plain JSON Schema ("type" with "null"
// beside the value's type, or a {"type": "null"} branch), which every
// validator reads alike; "nullable" is no JSON Schema keyword.
Value nullable_type(std::string_view type) { return Value::array().push(std::string(type)).push("null"); }

// A record's schema as the agent bridge publishes it: each {"type": T,
// "nullable": true} becomes {"type": [T, "null"]}.
Value plain_nullable(Value schema) {
  // Arrays are rebuilt item by item, so markers inside anyOf lists and similar arrays are
  // rewritten too.
  if (schema.is_array()) {
    Value out = Value::array();
    for (auto& item : schema.items()) out.push(plain_nullable(item));
    return out;
  }
  if (!schema.is_object()) return schema;
  const Value* nullable = schema.find("nullable");
  const Value* type = schema.find("type");
  // Only a true boolean nullable beside a string type is rewritten: {"type": "string", "nullable":
  // true, "description": "d"} becomes {"type": ["string", "null"], "description": "d"}. A false
  // nullable, or a type already given as a list, stays as it is.
  const bool rewrite = nullable && nullable->is_bool() && nullable->as_bool() && type && type->is_string();
  Value out = Value::object();
  for (const auto& member : schema.members()) {
    if (rewrite && member.key == "nullable") continue;
    if (rewrite && member.key == "type") {
      out.set(member.key, nullable_type(member.value.as_string()));
      continue;
    }
    // Every other member is rewritten recursively, so records nested in properties are converted
    // too.
    out.set(member.key, plain_nullable(member.value));
  }
  return out;
}

// An empty description adds no "description" key at all rather than an empty one.
Value described(Value schema, std::string_view description) {
  if (!description.empty()) schema.set("description", std::string(description));
  return schema;
}

Prop text(std::string name, std::string_view description) {
  return {std::move(name), described(Value::object().set("type", "string"), description), true};
}
// Nullable and not required: under JSON Schema the agent may omit the key or send null.
Prop optional_text(std::string name, std::string_view description) {
  return {std::move(name), described(Value::object().set("type", nullable_type("string")), description), false};
}
// defaulted decides two things at once: a defaulted list publishes "default": [] and is optional,
// otherwise the list is required with no default. wallet_names is the one call with false.
Prop text_list(std::string name, std::string_view description, bool defaulted) {
  Value s =
      described(Value::object().set("type", "array").set("items", Value::object().set("type", "string")), description);
  if (defaulted) s.set("default", Value::array());
  return {std::move(name), std::move(s), !defaulted};
}
// Optional with a published default of false; not nullable, so null is not an accepted value.
Prop flag(std::string name, std::string_view description) {
  return {std::move(name), described(Value::object().set("type", "boolean"), description).set("default", false), false};
}
// Required; minimum 0 matches the unsigned type, and no maximum is set.
Prop unsigned64(std::string name, std::string_view description) {
  return {std::move(name),
          described(Value::object().set("type", "integer").set("format", "uint64").set("minimum", 0), description),
          true};
}
// Bounds 0..65535 match the range of std::uint16_t; for example 50 basis points is 0.5%.
Prop optional_u16(std::string name, std::string_view description) {
  return {std::move(name),
          described(Value::object()
                        .set("type", nullable_type("integer"))
                        .set("format", "uint16")
                        .set("minimum", 0)
                        .set("maximum", 65535),
                    description),
          false};
}
// Only a lower bound is published; the format names the 32-bit width.
Prop optional_u32(std::string name, std::string_view description) {
  return {
      std::move(name),
      described(Value::object().set("type", nullable_type("integer")).set("format", "uint32").set("minimum", 0),
                description),
      false};
}
// No bounds at all: timestamps of either sign are admitted.
Prop optional_i64(std::string name, std::string_view description) {
  return {std::move(name),
          described(Value::object().set("type", nullable_type("integer")).set("format", "int64"), description),
          false};
}
// A JSON Pointer into the root document's $defs; it resolves only if root_schema was given a def
// of exactly this name.
Value ref(std::string_view def_name) { return Value::object().set("$ref", "#/$defs/" + std::string(def_name)); }
Prop optional_record(std::string name, std::string_view def_name, std::string_view description) {
  // A keyword beside a $ref cannot widen what the reference accepts, so null is admitted through
  // its own anyOf branch.
  Value any = Value::array().push(ref(def_name)).push(Value::object().set("type", "null"));
  return {std::move(name), described(Value::object().set("anyOf", std::move(any)), description), false};
}
Prop record_map(std::string name, std::string_view def_name, std::string_view description) {
  // Keys are free (the description names mint addresses) and each value must match the referenced
  // def; optional, with default {}.
  Value s = described(Value::object().set("type", "object").set("additionalProperties", ref(def_name)), description);
  s.set("default", Value::object());
  return {std::move(name), std::move(s), false};
}

Value record_schema(std::vector<Prop> props) {
  Value schema = Value::object().set("type", "object");
  Value properties = Value::object();
  Value required = Value::array();
  for (auto& p : props) {
    if (p.required) required.push(p.name);
    properties.set(p.name, std::move(p.schema));
  }
  // Empty lists are left out: a record with no props yields just {"type": "object"}, as
  // WcSessionsInput's does.
  if (!properties.members().empty()) schema.set("properties", std::move(properties));
  if (!required.items().empty()) schema.set("required", std::move(required));
  return schema;
}

// defs defaults to none; only RequestSlkInput and WalletTransactionsInput pass any.
Value root_schema(std::string_view title, std::vector<Prop> props,
                  std::vector<std::pair<std::string, Value>> defs = {}) {
  Value schema = record_schema(std::move(props));
  schema.set("title", std::string(title));
  schema.set("$schema", std::string(kSchemaDialect));
  if (!defs.empty()) {
    Value d = Value::object();
    for (auto& [name, def] : defs) d.set(name, std::move(def));
    schema.set("$defs", std::move(d));
  }
  // Sorting runs last, so whatever it reorders includes title, $schema and $defs.
  vorn_json::sort_keys(schema);
  return schema;
}

// Every field optional; built without title or $schema because it is published only under the
// WalletTransactionsInput root's $defs.
Value tx_filter_schema() {
  return record_schema({
      optional_text("direction", "Filter by direction: \"sent\" or \"received\""),
      optional_text("min_amount", "Minimum amount (e.g. \"0.5\")"),
      optional_text("max_amount", "Maximum amount"),
      optional_text("counterparty", "Filter by counterparty address"),
      optional_text("token_mint", "Filter by token mint address"),
      optional_i64("after", "Unix timestamp lower bound (seconds)"),
      optional_i64("before", "Unix timestamp upper bound (seconds)"),
      optional_u32("limit", "Max results (default 20, max 100)"),
      optional_u32("offset", "Pagination offset"),
  });
}

// Shared by the four tools whose input is just a wallet and an slk; they differ only in title and
// the two descriptions passed in.
Value wallet_and_slk(std::string_view title, std::string_view wallet_desc, std::string_view slk_desc) {
  return root_schema(title, {text("wallet", wallet_desc), optional_text("slk", slk_desc)});
}

}  // namespace

// Each overload's props pair one-to-one with the keys of the same type's describe table: text,
// unsigned64 and non-defaulted text_list for unmarked keys, optional_* builders for kOpt, flag,
// defaulted text_list and record_map for kDef.
Value build_input_schema(std::type_identity<AddressBookAddInput>) {
  return root_schema("AddressBookAddInput", {
                                                text("name", "Contact name (required)"),
                                                text("address", "Wallet address (required)"),
                                                optional_text("network", "Network (default: \"solana\")"),
                                                optional_text("memo", "Optional memo/note"),
                                                optional_text("slk", kSlkPlain),
                                            });
}

Value build_input_schema(std::type_identity<AddressBookListInput>) {
  return root_schema("AddressBookListInput", {optional_text("slk", kSlkPlain)});
}

Value build_input_schema(std::type_identity<GetSlkInfoInput>) {
  return root_schema("GetSlkInfoInput", {text("token", "The SLK token to query")});
}

// token_constraints refers to the def added in the last argument under the same
// kTokenConstraintInputSchemaName constant, so the two names agree; that def is an imported schema
// passed through plain_nullable so its nullable markers become type lists.
Value build_input_schema(std::type_identity<RequestSlkInput>) {
  return root_schema(
      "RequestSlkInput",
      {
          text("name", "Human-readable name for this SLK"),
          text_list("wallet_names", "Wallet names to include (must match TUI wallet names)", false),
          flag("can_balance", "Permission: Can check balance"),
          flag("can_receive", "Permission: Can receive (get addresses)"),
          flag("can_send", "Permission: Can send SOL"),
          flag("can_sign", "Permission: Can sign messages"),
          optional_text("max_amount_per_tx", "Max SOL amount per transaction (e.g., \"0.1\")"),
          optional_text("total_amount", "Total SOL budget for all transactions (e.g., \"1.0\")"),
          text_list("whitelist", "Whitelist of allowed recipient addresses for SOL", true),
          unsigned64("duration_secs", "Duration in seconds (e.g., 3600 for 1 hour)"),
          flag("can_send_tokens", "Permission: Can send any SPL token"),
          text_list("allowed_tokens", "Specific token mints allowed (if can_send_tokens is false)", true),
          text_list("denied_tokens", "Token mints explicitly denied (even if can_send_tokens is true)", true),
          record_map("token_constraints", zere_zover::kTokenConstraintInputSchemaName,
                     "Per-token constraints (keyed by mint address)"),
          flag("can_swap", "Permission: Can swap tokens via DEX"),
          optional_u16("max_slippage_bps", "Max slippage tolerance for swaps in basis points (e.g., 50 = 0.5%)"),
      },
      {{std::string(zere_zover::kTokenConstraintInputSchemaName),
        plain_nullable(zere_zover::token_constraint_input_schema(zere_zover::SchemaUse::Reading))}});
}

Value build_input_schema(std::type_identity<SlkRevokeInput>) {
  return root_schema("SlkRevokeInput", {text("token", "The SLK token to revoke")});
}

Value build_input_schema(std::type_identity<WalletBalanceInput>) {
  return wallet_and_slk("WalletBalanceInput", kWalletFromList, kSlkPlain);
}

// The pairing URI is required; the "wc:" prefix is stated only in the description, not as a
// pattern.
Value build_input_schema(std::type_identity<WcConnectInput>) {
  return root_schema("WcConnectInput", {text("uri", "WalletConnect pairing URI (starts with 'wc:')")});
}

Value build_input_schema(std::type_identity<WalletDetailsInput>) {
  return wallet_and_slk("WalletDetailsInput", kWalletFromList, kSlkPlain);
}

Value build_input_schema(std::type_identity<WcDisconnectInput>) {
  return root_schema("WcDisconnectInput",
                     {text("session", "Session identifier: topic prefix (first 8+ chars) or peer DApp name")});
}

// Its own slk description, since the text tells the agent the token narrows the listed wallets
// rather than authorising an action.
Value build_input_schema(std::type_identity<WalletListInput>) {
  return root_schema(
      "WalletListInput",
      {optional_text("slk", "Optional SLK token for autonomous execution (filters to SLK-permitted wallets)")});
}

Value build_input_schema(std::type_identity<WalletReceiveInput>) {
  return wallet_and_slk("WalletReceiveInput", kWalletShortId, kSlkBypass);
}

Value build_input_schema(std::type_identity<WalletSendInput>) {
  return root_schema("WalletSendInput", {
                                            text("wallet", kWalletShortId),
                                            text("recipient", "Recipient address"),
                                            text("amount", "Amount to send (e.g., \"1.5\")"),
                                            optional_text("slk", kSlkBypass),
                                        });
}

// No props: the result holds only type, title and $schema.
Value build_input_schema(std::type_identity<WcSessionsInput>) { return root_schema("WcSessionsInput", {}); }

// The slk text names can_swap, the permission flag that RequestSlkInput's schema offers.
Value build_input_schema(std::type_identity<WalletSwapInput>) {
  return root_schema(
      "WalletSwapInput",
      {
          text("wallet", kWalletShortId),
          text("input_mint", "Input token to sell: mint address (base58) or symbol (SOL, USDC, BONK, etc.)"),
          text("output_mint", "Output token to buy: mint address (base58) or symbol (SOL, USDC, BONK, etc.)"),
          text("amount",
               "Amount of input token to swap (human-readable, e.g., \"1.5\" for 1.5 SOL). Use \"max\" to swap "
               "entire balance (closes token sub-account for SPL tokens)"),
          optional_u16("slippage_bps", "Slippage tolerance in basis points (optional, default: 50 = 0.5%)"),
          optional_text("platform",
                        "DEX platform: \"jupiter\", \"raydium\", or omit for auto (priority-based fallback)"),
          optional_text("slk",
                        "Optional SLK token for autonomous execution (bypasses TUI approval). SLK must have can_swap "
                        "permission."),
      });
}

Value build_input_schema(std::type_identity<WalletTokenListInput>) {
  return wallet_and_slk("WalletTokenListInput", kWalletShortId, kSlkBypass);
}

Value build_input_schema(std::type_identity<WalletTokenSendInput>) {
  return root_schema("WalletTokenSendInput", {
                                                 text("wallet", kWalletShortId),
                                                 text("mint", "Token mint address"),
                                                 text("recipient", "Recipient address"),
                                                 text("amount", "Amount to send in UI format (e.g., \"100.5\")"),
                                                 optional_text("slk", kSlkBypass),
                                             });
}

// "TxFilterInput" appears twice as a literal, in optional_record and as the def's key; the $ref
// resolves only while both spellings match.
Value build_input_schema(std::type_identity<WalletTransactionsInput>) {
  return root_schema("WalletTransactionsInput",
                     {
                         text("wallet", kWalletFromList),
                         optional_record("filter", "TxFilterInput", "Optional transaction filter"),
                         optional_text("slk", kSlkPlain),
                     },
                     {{"TxFilterInput", tx_filter_schema()}});
}

}  // namespace vorn_link
