// The Wallets tab end to end: `vorn tui` in tmux with a real daemon.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "tmux_harness.hpp"
#include "wallet/keys.hpp"
#include "test_paths.hpp"
#include "../support/checkout_paths.hpp"
#include "../support/private_key_file.hpp"

namespace wallets_tmux_test {
namespace {

using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kStartDeadline = std::chrono::seconds(20);

// Builds the pane command: `$0` carries the quoted vorn path into `sh -c`, stderr goes to `stderr`
// in the output directory and the exit status to `rc`, and the final `sleep 600` keeps the pane
// alive after vorn exits so its last screen can still be captured.
std::string tui_script(const TmuxHarness& h) {
  const auto out = h.out_dir().string();
  return "sh -c 'exec \"$0\" tui' " + shell_quote(kVorn) + " 2> " + out + "/stderr; echo $? > " + out +
         "/rc; exec sleep 600";
}

// Reports readiness only when `tmux -V` and `unshare -n true` both exit zero; the `&&` chain
// leaves a nonzero status if either one fails, and then every test is skipped instead of failed.
bool tmux_ready() {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null", &status);
  return status == 0;
}

// Each test begins at an empty Wallets tab: space opens the command palette, typing "wallets" and
// Enter switches to the tab, and the empty-list hint proves that no wallet exists yet.
struct WalletsInTmux : ::testing::Test {
  TmuxHarness h;
  void SetUp() override {
    if (!tmux_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
    // The pane is 120 columns by 40 rows, and the QR test's width and row arithmetic depends on
    // these exact sizes.
    ASSERT_TRUE(h.start(tui_script(h), 120, 40));
    ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette"));
    h.literal("wallets");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("No wallets. Press [n] to create or [i] to import.")) << h.capture();
  }
  // Chooses password protection and types "password" twice; waiting until "Confirm Password" is
  // gone makes sure later keys reach the list and not the password dialog.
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
  // Starts a new wallet "Keyed" protected by a key file and gives `path` as the file's place.
  void give_key_file_path(const std::string& path) {
    // Enter accepts the default entry of the chain and network chooser that "n" opens first.
    h.literal("n");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Create New Wallet"));
    h.literal("Keyed");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Select Protection Level"));
    h.literal("k");
    ASSERT_TRUE(h.wait_for("Enter Key File Path"));
    h.literal(path);
    h.keys("Enter");
  }
  // Creates the wallet "Keyed" protected by a key file at `key` and opens its details.
  void create_key_file_wallet(const std::filesystem::path& key) {
    vorn_test::write_key_file(key, "a key file with enough bytes");
    give_key_file_path(key.string());
    ASSERT_TRUE(h.wait_for("Wallet created!", kStartDeadline)) << h.capture();
    h.keys("Enter");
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

  // A fixed 32-byte secret, every byte 9, lets the test work out the expected address itself,
  // without the TUI, and then compare it with what the screen shows.
  vorn_wallet::SecretBytes secret(32, 9);
  auto imported = vorn_wallet::import_from_private_key(vorn_wallet::Network::Solana, secret);
  ASSERT_TRUE(imported);
  h.literal("i");
  ASSERT_TRUE(h.wait_for("Select Chain & Network (Import)"));
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Import Wallet"));
  h.literal("p");
  ASSERT_TRUE(h.wait_for("Import from Private Key"));
  // The TUI takes the private key as base58 text, so the same bytes are encoded before they are
  // typed.
  h.literal(vorn_codec::base58_encode(secret));
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Private key valid. Enter wallet name:")) << h.capture();
  h.literal("Imported");
  h.keys("Enter");
  finish_with_password("Imported");
  // The list shortens addresses to the first five and last four characters; for a 44-character
  // address that is `substr(0, 5)` + "..." + `substr(40)`.
  const std::string shown = imported->address.substr(0, 5) + "..." + imported->address.substr(imported->address.size() - 4);
  EXPECT_TRUE(h.wait_for(shown)) << h.capture();
}

TEST_F(WalletsInTmux, PlainHttpKeyFileIsRefused) {
  give_key_file_path("http://127.0.0.1:9/key");
  ASSERT_TRUE(h.wait_for("Plain HTTP not supported for security.")) << h.capture();
}

TEST_F(WalletsInTmux, KeyFileWalletIsStoredAsKeyFileWithItsPath) {
  const auto key = h.root() / "wallet.key";
  ASSERT_NO_FATAL_FAILURE(create_key_file_wallet(key));
  ASSERT_TRUE(h.wait_for("Wallet Details")) << h.capture();
  EXPECT_TRUE(h.wait_for("Protection: KEYFILE")) << h.capture();
  EXPECT_TRUE(h.wait_for("Key File: " + key.string())) << h.capture();
}

// The protection chooser opens on the wallet's own protection: Enter, Enter
// never strips a key-file or a password wallet.
TEST_F(WalletsInTmux, EnterEnterOnTheProtectionChooserStripsNothing) {
  const auto key = h.root() / "wallet.key";
  ASSERT_NO_FATAL_FAILURE(create_key_file_wallet(key));
  ASSERT_TRUE(h.wait_for("Protection: KEYFILE")) << h.capture();
  // From the details view, G then Enter starts a protection change for the open wallet.
  h.literal("G");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select New Level")) << h.capture();
  EXPECT_TRUE(h.wait_for("▶ Key[F]ile")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Enter KeyFile Path")) << h.capture();
  // An empty path is rejected with a prompt, so this Enter leaves the key file in place.
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Please enter a file path or HTTPS URL")) << h.capture();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_for("Select New Level")) << h.capture();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Select New Level")) << h.capture();
  EXPECT_TRUE(h.wait_for("Protection: KEYFILE")) << h.capture();
  // Searches the whole screen, so a "Protection changed" notice anywhere fails the test.
  EXPECT_EQ(h.capture().find("Protection changed"), std::string::npos);

  // Escape leaves the details view for the list, where "n" starts the second wallet.
  h.keys("Escape");
  h.literal("n");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Create New Wallet"));
  h.literal("Pw");
  h.keys("Enter");
  finish_with_password("Pw");
  h.literal("g");  // the newest wallet is listed first
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Pw (SOL - DEVNET)")) << h.capture();
  ASSERT_TRUE(h.wait_for("Protection: PASSWORD")) << h.capture();
  h.literal("G");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Enter Current Password")) << h.capture();
  // An empty current password must fail before the chooser opens.
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Invalid password")) << "an empty password is no password:\n" << h.capture();
  h.literal("password");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select New Level")) << h.capture();
  EXPECT_TRUE(h.wait_for("▶ [P]assword")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Set New Password")) << h.capture();
  h.keys("Escape");
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Select New Level")) << h.capture();
  EXPECT_TRUE(h.wait_for("Protection: PASSWORD")) << h.capture();
  EXPECT_EQ(h.capture().find("Protection changed"), std::string::npos);
}

// The characters of a UTF-8 line, one text per code point.
std::vector<std::string> glyphs(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

TEST_F(WalletsInTmux, ReceiveQrCodeDecodesToTheAddress) {
  h.literal("n");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Create New Wallet"));
  h.literal("Main");
  h.keys("Enter");
  finish_with_password("> Main");
  h.literal("r");
  ASSERT_TRUE(h.wait_for("Share this address to receive funds:")) << h.capture();
  const auto lines = h.capture_lines();
  // The popup's inner columns, from its top-left corner.
  std::size_t top = lines.size(), left = 0;
  // Takes the first row that holds both a "┌" and the word "Receive"; the outer loop ends once
  // `top` is set, and `x + 1 < g.size()` requires at least one glyph after the corner.
  for (std::size_t y = 0; y < lines.size() && top == lines.size(); ++y) {
    const auto g = glyphs(lines[y]);
    for (std::size_t x = 0; x + 1 < g.size(); ++x) {
      if (g[x] == "┌" && lines[y].find("Receive") != std::string::npos) {
        top = y;
        left = x;
        break;
      }
    }
  }
  // If `top` still equals `lines.size()`, no popup corner was found.
  ASSERT_LT(top, lines.size()) << h.capture();
  // The popup's inner width is taken as 60% of the 120 columns less its two borders: 120 * 60 /
  // 100 - 2 = 70.
  const std::size_t inner = 120 * 60 / 100 - 2;
  std::string code;
  std::size_t code_lines = 0;
  // Copies up to `inner` glyphs right of the left border on each row below the top border, and
  // stops at the first row with no block glyph, which ends the code.
  for (std::size_t y = top + 1; y < lines.size(); ++y) {
    const auto g = glyphs(lines[y]);
    std::string row;
    bool any = false;
    for (std::size_t x = left + 1; x < g.size() && x <= left + inner; ++x) {
      row += g[x];
      any = any || g[x] == "█" || g[x] == "▀" || g[x] == "▄";
    }
    if (!any) break;
    code += row + "\n";
    ++code_lines;
  }
  // Requires more than 10 rows, so that a stray block glyph or two is not taken for a code.
  ASSERT_GT(code_lines, 10u) << h.capture();
  const auto input = h.root() / "qr.txt";
  { std::ofstream(input) << code; }
  int status = 0;
  // `qr_decode.js` reads the captured block art on stdin and prints the decoded text; a nonzero
  // status prints the art for inspection.
  const std::string decoded = vorn_test::run_capture(
      "node " + shell_quote(std::string(VORN_PEERS_DIR) + "/qr_decode.js") + " < " + shell_quote(input.string()), &status);
  ASSERT_EQ(status, 0) << code;
  // A Solana address in base58 is at least 32 characters, so shorter output cannot be the address.
  EXPECT_GE(decoded.size(), 32u);
  // The decoded text must appear verbatim somewhere on the screen.
  EXPECT_NE(h.capture().find(decoded), std::string::npos) << decoded;
  // n + 11 rows on a 40-row terminal: the popup's bottom border is n + 10 rows below its top.
  EXPECT_EQ(glyphs(lines[top + code_lines + 11])[left], "└") << h.capture();
}

}  // namespace

}  // namespace wallets_tmux_test
