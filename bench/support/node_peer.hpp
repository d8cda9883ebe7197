// Runs one of the test peers' Node scripts and reads the figures it prints as
// one JSON object of numbers; a benchmark without its peer's figures stops.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/parse.hpp"
#include "side_by_side.hpp"

namespace vorn_bench {

inline Figures node_peer_figures(const std::string& script_and_args) {
  const std::string command = "node " + script_and_args;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot run %s\n", command.c_str());
    std::exit(1);
  }
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  const int status = ::pclose(out);
  auto parsed = vorn_json::parse(text);
  if (status != 0 || !parsed || !parsed->is_object()) {
    std::fprintf(stderr, "%s gave no figures (status %d): %s\n", command.c_str(), status, text.c_str());
    std::exit(1);
  }
  Figures figures;
  for (const auto& member : parsed->members()) {
    const auto& v = member.value;
    if (v.kind() == vorn_json::Kind::Float) figures[member.key] = v.as_float();
    else if (v.kind() == vorn_json::Kind::UInt) figures[member.key] = static_cast<double>(v.as_uint());
  }
  return figures;
}

}  // namespace vorn_bench
