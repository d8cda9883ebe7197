// How the execution of an agent request ended: the one record of it, kept
// with a request, sent to the interfaces and written on a key's use.
#pragma once

#include <optional>
#include <string>

namespace vorn_core {

struct ExecutionOutcome {
  bool success = false;
  std::optional<std::string> signature;
  std::optional<std::string> error;
  friend bool operator==(const ExecutionOutcome&, const ExecutionOutcome&) = default;
};

}  // namespace vorn_core
