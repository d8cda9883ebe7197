// An exception (in practice std::bad_alloc when memory runs out) stops at the
// request or connection it happened in: it is logged here, and the daemon,
// its other connections and the human's commands go on.
#pragma once

#include <exception>
#include <string_view>

namespace dadur {

// Logs "{what}: {reason}" at error level on `target`; never throws (when even
// that fails for want of memory, nothing is logged).
void log_contained_failure(std::string_view target, std::string_view what, const std::exception& e) noexcept;

// Whether `e` says that memory ran out.
bool is_out_of_memory(const std::exception& e) noexcept;

}  // namespace dadur
