// 80 columns wide (tmux, real daemon, the litesvm peer as devnet): an amount is
// never cut inside its figure, a long error is wrapped whole, every Settings
// row is reached, and dialog keys, protection options and a key's expiry are
// read whole.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <regex>
#include <string>

#include "peer_session.hpp"
#include "../support/private_key_file.hpp"

namespace narrow_screen_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

constexpr auto kLong = PeerSession::kLong;
constexpr std::uint64_t kSol = 1'000'000'000;
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

std::string text_field(const vorn_json::Value& v, const std::string& key) {
  const auto* f = v.find(key);
  if (f == nullptr || !f->is_string()) vorn_test::stop_test("no " + key);
  return f->as_string();
}

std::u32string wide(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::string narrow(const std::u32string& text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The text inside the borders of the dialog whose row shows `marker`, its rows
// trimmed and joined by one blank: what the dialog says, however it wraps.
std::string dialog_text(const std::vector<std::string>& lines, const std::string& marker) {
  std::size_t left = 0, right = 0;
  for (const auto& line : lines) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const std::u32string row = wide(line);
    const std::size_t column = wide(line.substr(0, at)).size();
    left = row.rfind(U'│', column);
    right = row.find(U'│', column);
    break;
  }
  if (right <= left || right == std::u32string::npos || left == std::u32string::npos) return {};
  std::string all;
  for (const auto& line : lines) {
    const std::u32string row = wide(line);
    if (row.size() < right || row[left] != U'│' || row[right] != U'│') continue;
    const std::u32string inner = row.substr(left + 1, right - left - 1);
    const auto a = inner.find_first_not_of(U' '), b = inner.find_last_not_of(U' ');
    if (a != std::u32string::npos) all += narrow(inner.substr(a, b - a + 1)) + " ";
  }
  return all;
}

struct NarrowScreenInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};
  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // The screen row that shows `text`, empty when none does.
  std::string row_with(const std::string& text) const {
    for (const auto& line : h.capture_lines()) {
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }
};

TEST_F(NarrowScreenInTmux, TheBalanceAndAKeyFileErrorAreWhole) {
  const auto key = h.root() / "wallet.key";
  const std::string contents = "a key file with enough bytes";
  vorn_test::write_key_file(key, contents);
  s.start(
      [&] {
        auto created = s.daemon(Action{Action::WalletCreate{"Keyed", contents, "solana"}});
        const std::string id = text_field(created, "id");
        s.daemon(Action{Action::WalletChangeProtection{id, contents, contents, "keyfile", key.string()}});
        s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
        s.daemon(Action{Action::WalletUpdateSettings{id, "devnet", std::nullopt, std::uint64_t{0}}});
        auto fields = vorn_json::Value::object();
        fields.set("address", text_field(created, "address"));
        fields.set("lamports", 5 * kSol);
        s.peer("airdrop", fields);
      },
      80, 24);
  s.open("wallets", "Keyed");
  h.literal("g");
  ASSERT_TRUE(h.wait_for("> Keyed")) << h.capture();
  h.literal("b");
  // The balance cell: a whole amount with its unit, or an ellipsis; never a cut figure.
  static const std::regex whole(R"(( 5(\.0+)? SOL|…) *│\s*$)");
  EXPECT_TRUE(h.wait_screen([&](const std::string&) { return std::regex_search(row_with("> Keyed"), whole); }, kLong))
      << row_with("> Keyed") << "\n" << h.capture();

  // Without its file the wallet cannot sign: the error is too long for the line
  // (taller, so that the list's status line shows below the dialog).
  h.resize(80, 40);
  std::filesystem::remove(key);
  h.literal("t");
  ASSERT_TRUE(h.wait_for("From: Keyed")) << h.capture();
  h.literal(kAddress);
  h.keys("Tab");
  h.literal("0.1");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Amount: 0.1 SOL")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  h.literal("y");
  ASSERT_TRUE(h.wait_for("Key file error: ", kLong)) << h.capture();
  // Wrapped over the status line's rows, the missing file's path is read whole.
  EXPECT_TRUE(h.wait_for(key.string())) << "the error is cut:\n" << h.capture();
  h.keys("Escape");
  h.literal("q");
}

// Every Settings row is reached and drawn with its keys, and an address typed
// into one is stored through the daemon.
TEST_F(NarrowScreenInTmux, EverySettingsRowIsReachedAndEditedWithItsKeysWhole) {
  s.start([] {}, 80, 24);
  s.open("settings", " Information (read-only) ");
  h.literal("gjjjjjjjj");
  ASSERT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
  EXPECT_TRUE(h.wait_for("(Enter/Bksp)")) << h.capture();
  h.keys("Enter");
  h.literal(s.rpc_url());
  ASSERT_TRUE(h.wait_for("(Enter/Esc)")) << h.capture();
  h.keys("Enter");
  EXPECT_TRUE(h.wait_for("Settings saved", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
  h.literal("G");
  EXPECT_TRUE(h.wait_for(">[Save Settings]")) << h.capture();
  h.literal("q");
}

// The swap dialog's keys, the protection chooser's options and keys, and a
// key's expiry in the Keys list are read whole: they break between keys or
// wrap, never cut inside one.
TEST_F(NarrowScreenInTmux, DialogKeysProtectionOptionsAndAKeysExpiryAreWhole) {
  s.start(
      [&] {
        s.daemon(Action{Action::WalletCreate{"Plain", std::nullopt, "solana"}});
        Action::SlkCreate key;
        key.name = "reader";
        key.all_wallets = true;
        key.duration_secs = 3600;
        key.can_balance = true;
        key.can_send = true;
        key.can_send_tokens = true;
        s.daemon(Action{std::move(key)});
      },
      80, 24);
  s.open("wallets", "Plain");
  h.literal("g");
  ASSERT_TRUE(h.wait_for("> Plain")) << h.capture();
  h.literal("s");
  ASSERT_TRUE(h.wait_for("Swap Tokens")) << h.capture();
  for (const char* hint : {"[Tab/↑↓] Fields", "[←→] Select", "[Enter] Quote", "[Esc] Cancel"}) {
    EXPECT_TRUE(h.wait_for(hint)) << hint << " is cut:\n" << h.capture();
  }
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Swap Tokens")) << h.capture();

  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Wallet Details")) << h.capture();
  h.literal("jjj");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select new protection level:")) << h.capture();
  // The options wrap: each is read to its end inside the dialog's borders.
  const auto joined = [&] { return dialog_text(h.capture_lines(), "Select new protection level:"); };
  for (const char* text : {"[C]leartext - No password (convenient but insecure) (current)",
                           "[P]assword - Encrypt with password (recommended)", "Key[F]ile - Encrypt with file/URL contents"}) {
    EXPECT_TRUE(h.wait_screen([&](const std::string&) { return joined().find(text) != std::string::npos; })) << text << ":\n"
                                                                                                             << h.capture();
  }
  for (const char* hint : {"[↑/↓/c/p/f] Choose", "[Enter] Select", "[Esc] Cancel"}) {
    EXPECT_TRUE(h.wait_for(hint)) << hint << " is cut:\n" << h.capture();
  }
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Select new protection level:")) << h.capture();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Wallet Details")) << h.capture();

  s.open("keys", " Keys (1)");
  static const std::regex expiry(R"(expires: \d{4}-\d{2}-\d{2} \d{2}:\d{2})");
  EXPECT_TRUE(h.wait_screen([&](const std::string& screen) { return std::regex_search(screen, expiry); })) << h.capture();
  h.literal("q");
}

}  // namespace

}  // namespace narrow_screen_tmux_test
