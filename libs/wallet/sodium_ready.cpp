#include "wallet/sodium_ready.hpp"

#include <cstdlib>

#include <sodium.h>

namespace vorn_wallet {

void ensure_sodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) std::abort();  // no secure random source: nothing safe can run
    return true;
  }();
  (void)ready;
}

}  // namespace vorn_wallet
