// The JSON Schema published as each tool's input schema: draft 2020-12, optional
// values marked "nullable", nested records under "$defs", keys in byte order.
#pragma once

#include <memory>
#include <type_traits>

#include "json/value.hpp"
#include "link/tool_inputs.hpp"

namespace vorn_link {

// The dialect identifier text, exposed as a string_view constant with static storage so it can be
// read from any thread without copying.
inline constexpr std::string_view kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

// One overload per tool input record, picked by the std::type_identity tag so a record type
// selects its builder without any value of that type being built; each returns its schema by
// value.
vorn_json::Value build_input_schema(std::type_identity<AddressBookAddInput>);
vorn_json::Value build_input_schema(std::type_identity<AddressBookListInput>);
vorn_json::Value build_input_schema(std::type_identity<GetSlkInfoInput>);
vorn_json::Value build_input_schema(std::type_identity<RequestSlkInput>);
vorn_json::Value build_input_schema(std::type_identity<SlkRevokeInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletBalanceInput>);
vorn_json::Value build_input_schema(std::type_identity<WcConnectInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletDetailsInput>);
vorn_json::Value build_input_schema(std::type_identity<WcDisconnectInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletListInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletReceiveInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletSendInput>);
vorn_json::Value build_input_schema(std::type_identity<WcSessionsInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletSwapInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletTokenListInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletTokenSendInput>);
vorn_json::Value build_input_schema(std::type_identity<WalletTransactionsInput>);

// Built once per thread and record type, then shared read-only.
template <class Input>
std::shared_ptr<const vorn_json::Value> tool_input_schema() {
  // Because the pointer is thread_local, the unguarded check-then-assign below cannot race between
  // threads; the cost is one build per thread that asks for this record type.
  thread_local std::shared_ptr<const vorn_json::Value> cached;
  // An empty pointer is the only "not built yet" marker. The overload is resolved on the tag, so
  // instantiating this for a record with no build_input_schema overload fails to compile.
  if (!cached) cached = std::make_shared<const vorn_json::Value>(build_input_schema(std::type_identity<Input>{}));
  // Hands out another owner of the same Value, so every ToolEntry holding it shares the one schema
  // built on this thread.
  return cached;
}

}  // namespace vorn_link
