// Runs one of the JavaScript peer scripts with a JSON document on its standard
// input and returns what it printed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "json/parse.hpp"
#include "../support/checkout_paths.hpp"

namespace node_peer {

// Returns nullopt after recording a non-fatal gtest failure in three cases: node cannot be
// started, the script exits non-zero, or its output does not parse as JSON. Callers must check the
// result themselves, because the test keeps running.
inline std::optional<vorn_json::Value> run_peer(const std::string& script, const std::string& input) {
  namespace fs = std::filesystem;
  std::random_device rd;
  // A random number in the file name keeps parallel runs from writing to one shared input file.
  const fs::path in = fs::temp_directory_path() / ("vorn_wallet_" + std::to_string(rd()) + ".json");
  {
    // The inner scope closes the stream so the whole input is on disk before node reads it.
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  // The shell first changes into the peers directory, so `script` is resolved relative to it, and
  // the input file reaches the script as its standard input.
  const std::string cmd = "cd '" + std::string(vorn_test::peers_dir()) + "' && node '" + script + "' < '" + in.string() + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 65536> buf{};
    std::size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = pclose(p);
    // The input file is removed on both the success and the failure path.
    fs::remove(in);
    if (rc != 0) {
      ADD_FAILURE() << "peer script " << script << " failed with status " << rc;
      return std::nullopt;
    }
  } else {
    fs::remove(in);
    ADD_FAILURE() << "cannot start node";
    return std::nullopt;
  }
  auto v = vorn_json::parse(out);
  if (!v) {
    ADD_FAILURE() << "peer output is not JSON: " << out.substr(0, 200);
    return std::nullopt;
  }
  return std::move(*v);
}

}  // namespace node_peer
