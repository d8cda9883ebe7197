// What a payment's sender was shown of earlier same payments, which the hold
// against paying twice heeds.
#pragma once

#include <optional>
#include <string>

namespace vorn_service {

// Who sends: the human on their own roads (the web page, the terminal, the
// client socket) may never have seen how an earlier same payment ended, so a
// landing holds a repeat whatever its sender was answered; an agent was
// answered, and a landing holds only after it was told "may have landed".
enum class HoldRoad { Agent, Human };

struct HoldSeen {
  // The earlier send the sender chose to pay again after: it holds nothing.
  std::optional<std::string> despite;
  // When the human's card looked for earlier same payments (a time text): one
  // kept since was never shown, so it holds the approval, landed or not.
  std::optional<std::string> looked_at;
  HoldRoad road = HoldRoad::Agent;
};

}  // namespace vorn_service
