#include "daemon/contained_failure.hpp"

#include <new>
#include <string>

#include "telemetry/subscriber.hpp"

namespace dadur {

void log_contained_failure(std::string_view target, std::string_view what, const std::exception& e) noexcept {
  try {
    vorn_telemetry::error(target, std::string(what) + ": " + (is_out_of_memory(e) ? "out of memory" : e.what()));
  } catch (...) {
    // Nothing to do without memory; the failure itself is contained.
  }
}

bool is_out_of_memory(const std::exception& e) noexcept { return dynamic_cast<const std::bad_alloc*>(&e) != nullptr; }

}  // namespace dadur
