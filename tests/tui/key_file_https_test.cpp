// Key files over HTTPS from a local server with a certificate of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "https_key_server.hpp"
#include "tui/key_file.hpp"

namespace key_file_https_test {
namespace {

using vorn::tui::fetch_key_file_contents;

// SetUp points this variable at the server's own certificate and TearDown removes it; the refusal
// test removes it early, so its fetch has only the usual trust.
constexpr const char* kCaVariable = "VORN_EXTRA_CA_FILE_FOR_TESTS";
const std::string kServedKey = "a key file served over https, long enough";

struct KeyFileOverHttps : ::testing::Test {
  vorn_test::HttpsKeyServer server;
  void SetUp() override {
    if (!server.ok()) GTEST_SKIP() << "openssl or node not available";
    ::setenv(kCaVariable, server.ca_file().c_str(), 1);
  }
  void TearDown() override { ::unsetenv(kCaVariable); }
};

// Each path is fetched through the real server. The redirect to plain HTTP is refused. The
// oversized file is one byte over the 1048576-byte limit named in the error.
TEST_F(KeyFileOverHttps, RedirectsAreFollowedOnlyToHttps) {
  struct Case {
    const char* path;
    std::string want;  // the key text, or the error text
  } cases[] = {
      {"/key", kServedKey},
      {"/to-https", kServedKey},
      {"/to-http", "Failed to fetch URL: only HTTPS addresses, redirects included"},
      {"/missing", "HTTP error: 404"},
      {"/big", "Key file too large: 1048577 bytes (maximum 1048576 bytes)"},
  };
  for (const auto& c : cases) {
    auto got = fetch_key_file_contents(server.https(c.path));
    // Compares the key text on success and the error text on failure against the same expected
    // column.
    EXPECT_EQ(got ? std::string(got->view()) : got.error(), c.want) << c.path;
  }
}

TEST_F(KeyFileOverHttps, AnUntrustedCertificateIsRefused) {
  ::unsetenv(kCaVariable);
  auto got = fetch_key_file_contents(server.https("/key"));
  ASSERT_FALSE(got);
  // Only the fixed prefix is checked; the text after it comes from the TLS failure.
  EXPECT_TRUE(got.error().starts_with("Failed to fetch URL: ")) << got.error();
}

}  // namespace

}  // namespace key_file_https_test
