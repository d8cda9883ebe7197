// Runs tests/peers/wc_crypto.js with one JSON job and gives back its JSON answer.
#pragma once

#include <cstdio>
#include <string>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "../support/checkout_paths.hpp"

inline vorn_json::Value run_wc_peer(const vorn_json::Value& job) {
  // Jobs hold hex, base64 and plain test texts only: no single quotes to escape.
  std::string cmd = "node " + std::string(vorn_test::peers_dir()) + "/wc_crypto.js '" + vorn_json::to_compact(job) + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  auto v = vorn_json::parse(out);
  return v ? *v : vorn_json::Value();
}
