/*
 * Flushes the C++ streams, then every C stream, and exits without handlers.
 */
#include "end_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vorn {

void end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vorn
