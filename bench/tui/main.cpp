// The interface's drawing benchmarks, closing with the Keys tab's key-to-frame
// at 1,000 and 3,000 keys beside the same with fewer keys, measured in the same run.
#include <cstdio>
#include <string>

#include "support/side_by_side.hpp"

namespace {

// `name` beside `peer_name` as a row of the closing table, when both ran.
void keys_row(const vorn_bench::Figures& figures, const std::string& what, const std::string& name,
              const std::string& peer, const std::string& peer_name, const std::string& goal) {
  const auto mine = figures.find(name + "/manual_time"), theirs = figures.find(peer_name + "/manual_time");
  if (mine == figures.end() || theirs == figures.end()) return;
  vorn_bench::print_comparison(what, mine->second, theirs->second, peer, goal);
}

}  // namespace

int main(int argc, char** argv) {
  return vorn_bench::run_side_by_side(argc, argv, [](const vorn_bench::Figures& figures) {
    if (!figures.contains("BM_KeysTabKeyToFrame/10/manual_time")) return;
    std::printf("\nThe Keys tab at 140x40, a key to its frame, beside the same with fewer keys:\n");
    // Ten keys fill ten rows of the list, a thousand fill all 38: beyond that
    // the list's length costs nothing.
    keys_row(figures, "key to frame, 1000 keys", "BM_KeysTabKeyToFrame/1000", "10 keys", "BM_KeysTabKeyToFrame/10",
             "<= 1 ms, 28 rows more drawn");
    keys_row(figures, "key to frame, 3000 keys", "BM_KeysTabKeyToFrame/3000", "1000 keys", "BM_KeysTabKeyToFrame/1000",
             "within 1.2x");
    keys_row(figures, "scrolling, 3000 keys", "BM_KeysTabKeyToFrameScrolling/3000", "scrolling, 1000 keys",
             "BM_KeysTabKeyToFrameScrolling/1000", "within 1.2x");
  });
}
