// What a payment's sender was shown of earlier same payments, which the hold
// against paying twice heeds.
#pragma once

#include <optional>
#include <string>

namespace vorn_service {

struct HoldSeen {
  // The earlier send the sender chose to pay again after: it holds nothing.
  std::optional<std::string> despite;
  // When the human's card looked for earlier same payments (a time text): one
  // kept since was never shown, so it holds the approval, landed or not.
  std::optional<std::string> looked_at;
};

}  // namespace vorn_service
