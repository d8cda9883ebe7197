// vorn's figure set against one peer measured doing the same work in the same
// run, and the lines that show it: each ratio is printed beside the one peer
// it was measured against, never as a range over several peers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vorn_bench {

struct PeerComparison {
  std::string what;  // the work both sides did
  double vorn_ms = 0;
  std::string peer;  // the one peer measured doing it
  double peer_ms = 0;
  std::string goal;
  double ratio() const { return peer_ms / vorn_ms; }
};

// One row of a closing table: what, vorn's figure, the peer's, the ratio and the goal.
inline std::string comparison_row(const PeerComparison& c) {
  char line[512];
  std::snprintf(line, sizeof line, "| %-40s | vorn %10.3f ms | %-22s %10.3f ms | %7.1fx | goal %s", c.what.c_str(),
                c.vorn_ms, c.peer.c_str(), c.peer_ms, c.ratio(), c.goal.c_str());
  return line;
}

// The summary of several rows: each ratio with its own peer.
inline std::string headline(const std::vector<PeerComparison>& rows) {
  std::string out;
  for (const auto& c : rows) {
    if (!out.empty()) out += "; ";
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1fx", c.ratio());
    out += c.what + ": " + ratio + " vs " + c.peer;
  }
  return out;
}

}  // namespace vorn_bench
