// A password sent to unlock a wallet and a private key the daemon exports pass
// through the web server in this process; once each exchange is over, neither
// is left in readable memory: not in the request buffers, not in the pieces a
// reply left behind as it grew. The daemon and the browser (curl) are other
// processes, so their copies are not scanned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/forked_line_server.hpp"
#include "../support/memory_scan.hpp"
#include "../support/temp_dir.hpp"
#include "web_harness.hpp"

namespace {

using vorn_test::find_in_memory;
using vorn_test::range_of;

// Built at run time and long enough to live on the heap, so neither the
// executable nor a short string on the stack holds a copy of its own.
std::string secret_text(std::string_view prefix, int seed) {
  std::string text;
  text.reserve(96);
  text += prefix;
  for (int i = 0; i < 6; ++i) text += std::to_string(seed + i * 7919) + "Qz";
  return text;
}

// The id of a command line: {"id":"...",...}.
std::string command_id(std::string_view line) {
  constexpr std::string_view kId = R"("id":")";
  const auto at = line.find(kId);
  if (at == std::string_view::npos) return {};
  const auto start = at + kId.size();
  return std::string(line.substr(start, line.find('"', start) - start));
}

int curl_post(std::uint16_t port, const std::string& path, const std::filesystem::path& body) {
  const std::string command = "curl -s -o /dev/null -w '' -H 'Content-Type: application/json' --data-binary @" +
                              body.string() + " http://127.0.0.1:" + std::to_string(port) + path;
  return std::system(command.c_str());
}

TEST(WebSecretMemory, NoCopyOfAPasswordOrAnExportedKeyOutlivesTheExchange) {
  vorn_test::TempDir dir;
  const std::string password = secret_text("Pw", 4001);
  const std::string key = secret_text("Key", 9001);
  vorn_test::ForkedLineServer daemon(dir.path() / "vorn.sock", [&key](std::string_view line) {
    std::string data = "null";
    if (line.find("WalletExportSeed") != std::string_view::npos)
      data = R"({"seed_phrase":"","private_key":")" + key + R"("})";
    return R"({"id":")" + command_id(line) + R"(","status":"ok","data":)" + data + "}\n";
  });
  webtest::Server server(dir.path());

  std::string body = R"({"wallet_id":"main","password":")";
  body += password;
  body += R"("})";
  vorn_test::write_without_copy(dir.path() / "body.json", std::move(body));
  EXPECT_EQ(curl_post(server.port(), "/api/wallets/unlock", dir.path() / "body.json"), 0);
  EXPECT_EQ(curl_post(server.port(), "/api/wallets/export", dir.path() / "body.json"), 0);
  std::filesystem::remove(dir.path() / "body.json");

  const std::vector<vorn_test::Range> needles = {range_of(password), range_of(key)};
  const auto password_copies = find_in_memory(password, needles);
  const auto key_copies = find_in_memory(key, needles);
  EXPECT_TRUE(password_copies.empty()) << password_copies.size() << " copies of the password";
  EXPECT_TRUE(key_copies.empty()) << key_copies.size() << " copies of the private key";
}

}  // namespace
