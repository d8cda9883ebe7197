// A real DApp (@walletconnect/sign-client) pairs with a real `vorn daemon`
// through a local relay on 127.0.0.1; the human's side is the client socket.
// The whole scenario is tests/peers/wc_dapp_flow.js; this runs it and shows
// its figures, or its failure with the daemon's logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/temp_dir.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "test_paths.hpp"

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DappPeer, PairApproveRequestRejectRestartAndDisconnect) {
  vorn_test::TempDir dir("vorn-dapp");
  // Paths come from the build and a fresh temporary directory: no quotes in them.
  const std::string cmd = "cd " VORN_PEERS_DIR " && node --require ./loopback_only.js ./wc_dapp_flow.js '" VORN_EXE
                          "' '" + dir.path().string() + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);

  std::string last;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) last = line;
  auto report = vorn_json::parse(last);
  const bool ok = status == 0 && report && report->find("ok") && report->find("ok")->as_bool();
  if (!ok) {
    for (const char* log : {"daemon-1.log", "daemon-2.log"})
      std::printf("---- %s\n%s\n", log, read_file(dir.path() / log).c_str());
  }
  ASSERT_TRUE(ok) << out;
  std::printf("[figures] %s\n", vorn_json::to_compact(*report->find("figures")).c_str());
}

}  // namespace
