// The arguments an agent passes to each of the bridge's tools. Every tool's
// decoder must refuse with the invalid-params error "failed to deserialize
// parameters: ..." or give a record that writes back to arguments that decode
// to the same record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "link/decode.hpp"
#include "link/mcp_error.hpp"
#include "link/tool_inputs.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vorn_fuzz::check;

// For one tool input type, a refusal must have the invalid-params code and the decode-failure
// prefix. An accepted record is written with its codec and decoded again, and then the two written
// forms are compared as compact text, so only what the codec writes has to survive.
template <class Input>
void decode(const std::optional<vorn_json::Value>& arguments) {
  auto input = vorn_link::decode_tool_arguments<Input>(arguments);
  if (!input) {
    check(input.error().code == vorn_link::kInvalidParams, "a refusal is invalid params", input.error().message);
    check(input.error().message.starts_with(vorn_link::kDecodeFailurePrefix), "a refusal's text",
          input.error().message);
    return;
  }
  const vorn_json::Value written = vorn_core::json::Codec<Input>::write(*input);
  auto again = vorn_link::decode_tool_arguments<Input>(written);
  // The compact text is also the detail printed when either check below fails.
  const std::string text = vorn_json::to_compact(written);
  check(again.has_value(), "written arguments decode again", text);
  check(vorn_json::to_compact(vorn_core::json::Codec<Input>::write(*again)) == text,
        "written arguments decode to the same record", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input leaves the arguments absent, so each decoder also sees a call with no
  // arguments; a non-empty input that is not JSON is skipped.
  std::optional<vorn_json::Value> arguments;
  if (size > 0) {
    auto parsed = vorn_json::parse(vorn_fuzz::as_text(data, size));
    if (!parsed) return 0;
    arguments = std::move(*parsed);
  }
  using namespace vorn_link;
  // The same arguments go to each of the seventeen decoders in turn, and any one failed property
  // aborts the whole run.
  decode<AddressBookAddInput>(arguments);
  decode<AddressBookListInput>(arguments);
  decode<GetSlkInfoInput>(arguments);
  decode<RequestSlkInput>(arguments);
  decode<SlkRevokeInput>(arguments);
  decode<WalletBalanceInput>(arguments);
  decode<WalletDetailsInput>(arguments);
  decode<WalletReceiveInput>(arguments);
  decode<WalletTokenListInput>(arguments);
  decode<WalletListInput>(arguments);
  decode<WalletSendInput>(arguments);
  decode<WalletSwapInput>(arguments);
  decode<WalletTokenSendInput>(arguments);
  decode<WalletTransactionsInput>(arguments);
  decode<WcConnectInput>(arguments);
  decode<WcDisconnectInput>(arguments);
  decode<WcSessionsInput>(arguments);
  return 0;
}
