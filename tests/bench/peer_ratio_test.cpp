// The closing lines of a benchmark that sets vorn beside its peers.
#include <gtest/gtest.h>

#include <vector>

#include "support/peer_ratio.hpp"

namespace vorn_bench {
namespace {

TEST(PeerRatio, EachRatioStandsBesideTheOnePeerItWasMeasuredAgainst) {
  const std::vector<PeerComparison> rows = {
      {"scan, one seed each", 2.0, "peer A, one seed", 20.0, ">= 5x"},
      {"scan, per call", 4.0, "peer B, per call", 93.6, ">= 5x"},
  };
  EXPECT_EQ(headline(rows),
            "scan, one seed each: 10.0x vs peer A, one seed; scan, per call: 23.4x vs peer B, per call");
  EXPECT_EQ(comparison_row(rows[1]),
            "| scan, per call                           | vorn      4.000 ms | peer B, per call           93.600 ms "
            "|    23.4x | goal >= 5x");
}

}  // namespace
}  // namespace vorn_bench
