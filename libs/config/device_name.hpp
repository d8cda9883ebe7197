// A short human-readable device name ("wild-steel-jay") that depends on the
// 64-bit device seed alone, so every process of one installation shows the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorn_config {

std::string device_name_from_seed(std::uint64_t seed);

// The three word indexes (adjective, colour, animal) behind a seed's name.
std::array<unsigned, 3> device_name_indexes(std::uint64_t seed);

}  // namespace vorn_config
