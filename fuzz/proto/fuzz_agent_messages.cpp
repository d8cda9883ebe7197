// Agent socket lines, relay frames and responses come from other processes and
// the network: readers must fail cleanly on anything, and what reads must write
// back to text that reads again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "proto/mcp_response.hpp"
#include "proto/relay_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zere_zover::agent_line_from_text(text);
  (void)zere_zover::relay_message_from_text(text);
  if (auto r = zere_zover::mcp_response_from_text(text)) {
    const std::string once = zere_zover::to_json(*r);
    auto again = zere_zover::mcp_response_from_text(once);
    if (!again || zere_zover::to_json(*again) != once) std::abort();
  }
  return 0;
}
