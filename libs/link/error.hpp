// Why the bridge server stopped before its transport ended normally.
#pragma once

#include <string>

namespace vorn_link {

struct LinkError {
  std::string message;
  friend bool operator==(const LinkError&, const LinkError&) = default;
};

// "LinkError(\"...\")", as the executable prints a failed mode.
std::string debug_text(const LinkError& e);

}  // namespace vorn_link
