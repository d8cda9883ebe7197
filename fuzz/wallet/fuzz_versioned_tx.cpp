// Swap aggregators hand us transactions to sign: parsing must fail cleanly on any
// bytes, and a parsed transaction must serialise back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <span>

#include "wallet/versioned_tx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto tx = vorn_wallet::parse_versioned_transaction(bytes)) {
    const auto out = vorn_wallet::serialize_versioned_transaction(*tx);
    if (out.size() != size || !std::equal(out.begin(), out.end(), bytes.begin())) std::abort();
  }
  return 0;
}
