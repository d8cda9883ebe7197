// The Wallets tab end to end: `vorn tui` in tmux with a real daemon.
#include <gtest/gtest.h>

#include <fstream>

#include "codec/bytes.hpp"
#include "tmux_harness.hpp"
#include "wallet/keys.hpp"

namespace {

using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

const std::string kVorn = VORN_EXE;
constexpr auto kStartDeadline = std::chrono::seconds(20);

std::string tui_script(const TmuxHarness& h) {
  const auto out = h.out_dir().string();
  return "sh -c 'exec \"$0\" tui' " + shell_quote(kVorn) + " 2> " + out + "/stderr; echo $? > " + out +
         "/rc; exec sleep 600";
}

bool tmux_ready() {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null", &status);
  return status == 0;
}

struct WalletsInTmux : ::testing::Test {
  TmuxHarness h;
  void SetUp() override {
    if (!tmux_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
    ASSERT_TRUE(h.start(tui_script(h), 120, 40));
    ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette"));
    h.literal("wallets");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("No wallets. Press [n] to create or [i] to import.")) << h.capture();
  }
  void finish_with_password(const std::string& name) {
    ASSERT_TRUE(h.wait_for("Select Protection Level")) << h.capture();
    h.literal("p");
    ASSERT_TRUE(h.wait_for("Set Encryption Password"));
    h.literal("password");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Confirm Password"));
    h.literal("password");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for(name, kStartDeadline)) << h.capture();
    ASSERT_TRUE(h.wait_gone("Confirm Password")) << h.capture();
  }
};

TEST_F(WalletsInTmux, CreateAndImportByPrivateKeyShowInTheList) {
  h.literal("n");
  ASSERT_TRUE(h.wait_for("Select Chain & Network (New Wallet)")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Create New Wallet"));
  h.literal("Main");
  h.keys("Enter");
  finish_with_password("> Main");  // selected, not pinned
  ASSERT_TRUE(h.wait_for("Wallet created!")) << h.capture();
  EXPECT_TRUE(h.wait_for("DEVNET"));
  EXPECT_TRUE(h.wait_for("0.000000000 SOL"));

  vorn_wallet::SecretBytes secret(32, 9);
  auto imported = vorn_wallet::import_from_private_key(vorn_wallet::Network::Solana, secret);
  ASSERT_TRUE(imported);
  h.literal("i");
  ASSERT_TRUE(h.wait_for("Select Chain & Network (Import)"));
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Import Wallet"));
  h.literal("p");
  ASSERT_TRUE(h.wait_for("Import from Private Key"));
  h.literal(vorn_codec::base58_encode(secret));
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Private key valid. Enter wallet name:")) << h.capture();
  h.literal("Imported");
  h.keys("Enter");
  finish_with_password("Imported");
  const std::string shown = imported->address.substr(0, 5) + "..." + imported->address.substr(imported->address.size() - 4);
  EXPECT_TRUE(h.wait_for(shown)) << h.capture();
}

TEST_F(WalletsInTmux, PlainHttpKeyFileIsRefused) {
  h.literal("n");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Create New Wallet"));
  h.literal("Keyed");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select Protection Level"));
  h.literal("k");
  ASSERT_TRUE(h.wait_for("Enter Key File Path"));
  h.literal("http://127.0.0.1:9/key");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Plain HTTP not supported for security.")) << h.capture();
}

TEST_F(WalletsInTmux, KeyFileWalletIsStoredAsKeyFileWithItsPath) {
  const auto key = h.root() / "wallet.key";
  { std::ofstream(key) << "a key file with enough bytes"; }
  h.literal("n");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Create New Wallet"));
  h.literal("Keyed");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select Protection Level"));
  h.literal("k");
  ASSERT_TRUE(h.wait_for("Enter Key File Path"));
  h.literal(key.string());
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Wallet created!", kStartDeadline)) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Wallet Details")) << h.capture();
  EXPECT_TRUE(h.wait_for("Protection: KEYFILE")) << h.capture();
  EXPECT_TRUE(h.wait_for("Key File: " + key.string())) << h.capture();
}

}  // namespace
