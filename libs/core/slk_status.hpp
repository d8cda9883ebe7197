// A key's state at one instant.
#pragma once

#include <string_view>

#include "codec/time.hpp"
#include "core/slk.hpp"

namespace vorn_core {

enum class SlkStatus { Active, Expired, Revoked, Pending };

// "Active", "Expired", "Revoked", "Pending".
std::string_view to_string(SlkStatus s);

// Revoked whatever the window; else Pending before valid_from, Expired after
// valid_until, Active inside (both ends included).
SlkStatus status(const Slk& key, vorn_codec::UtcTime now);
// The same at the present instant; the clock is not read for a revoked key.
SlkStatus status(const Slk& key);

bool is_active(const Slk& key, vorn_codec::UtcTime now);
bool is_active(const Slk& key);

}  // namespace vorn_core
