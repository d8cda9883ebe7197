// A wallet's key file as its owner keeps it: their own file, mode 0600, that
// vorn takes (a key file others may read is refused).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "fixture_stop.hpp"

namespace vorn_test {

inline void write_key_file(const std::filesystem::path& file, std::string_view contents) {
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << contents; }
  if (::chmod(file.c_str(), 0600) != 0) stop_test("cannot make " + file.string() + " private");
}

}  // namespace vorn_test
