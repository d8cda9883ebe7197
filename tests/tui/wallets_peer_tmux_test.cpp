// The Wallets tab end to end against the local chain: `vorn tui` in tmux with a
// real daemon, the litesvm RPC peer made the devnet endpoint through the
// Settings tab, and a local HTTPS server for key files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "daemon_call.hpp"
#include "https_key_server.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "tmux_harness.hpp"
#include "wallet/keys.hpp"
#include "../support/checkout_paths.hpp"

namespace wallets_peer_tmux_test {
namespace {

using vorn_test::daemon_call;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

// Both paths come from the checkout at static initialisation and reach the shell only through
// shell_quote, so a space in the checkout path cannot split a command.
const std::string kVorn = vorn_test::vorn_executable();
const std::string kPeers = vorn_test::peers_dir();
// The bound for waits that involve the chain, the key server, the daemon or a process starting;
// waits without it use the harness's own default.
constexpr auto kLong = std::chrono::seconds(30);
constexpr std::string_view kPhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
// The transfer's payee; the history check looks for its first six and last four characters, the
// way the list shortens an address.
const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// The tools are joined with &&, so the status is zero only when every one runs; any missing tool,
// or no network namespaces, makes SetUp skip the test rather than fail it.
bool tools_ready() {
  int status = 0;
  (void)vorn_test::run_capture(
      "tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null && node -v >/dev/null 2>&1 && openssl version "
      ">/dev/null 2>&1 && sqlite3 -version >/dev/null 2>&1",
      &status);
  return status == 0;
}

// "ABCDE...WXYZ", as the wallet list shortens an address.
std::string short_address(const std::string& a) { return a.substr(0, 5) + "..." + a.substr(a.size() - 4); }

struct WalletsOnPeer : ::testing::Test {
  TmuxHarness h;
  std::string out;
  // Filled from the port the peer writes to rpc.json once it listens; both control calls and the
  // Settings tab use it.
  std::string rpc_base;  // http://127.0.0.1:N of the peer, inside the namespace
  int https_port = 0;
  // Numbers each control call so every reply lands in its own file and a later call never reads an
  // earlier reply.
  int calls = 0;

  std::filesystem::path socket() const { return h.sock_dir() / "vorn.sock"; }

  // The interface, once the daemon listens; it trusts the test's certificate.
  std::string tui_script() const {
    // Polls until the daemon's socket exists, so the interface never starts before the daemon
    // listens; exec replaces the shell, and respawn reuses this script so a restart waits the same
    // way.
    return "while [ ! -S " + shell_quote(socket().string()) + " ]; do sleep 0.05; done; " +
           "VORN_EXTRA_CA_FILE_FOR_TESTS=" + shell_quote((h.root() / "cert.pem").string()) + " exec " +
           shell_quote(kVorn) + " tui 2> " + out + "/stderr";
  }

  // The certificate must exist before the interface starts, since tui_script hands its path to the
  // interface.
  void SetUp() override {
    if (!tools_ready()) GTEST_SKIP() << "tmux, node, openssl, sqlite3 or network namespaces not available";
    out = h.out_dir().string();
    ASSERT_TRUE(vorn_test::make_self_signed_certificate(h.root()));
    ASSERT_TRUE(h.start(tui_script()));
    // The chain, the key file server and the daemon live in a window of their own,
    // so the interface can be restarted alone.
    h.run_in_window("sleep 100000 | node " + shell_quote(kPeers + "/rpc_server.js") + " > " + out + "/rpc.json 2> " +
                    out + "/rpc.err & " + vorn_test::https_key_server_command(h.root(), h.out_dir() / "https.json") +
                    " & exec " + shell_quote(kVorn) + " daemon > " + out + "/daemon.log 2>&1");
    // The peer writes rpc.json only once it listens, so its presence means the port in it can be
    // used; its stderr is shown if it never appears.
    ASSERT_TRUE(h.wait_file(h.out_dir() / "rpc.json", kLong)) << TmuxHarness::read_file(h.out_dir() / "rpc.err");
    ASSERT_TRUE(h.wait_file(h.out_dir() / "https.json", kLong));
    auto rpc = vorn_json::parse(TmuxHarness::read_file(h.out_dir() / "rpc.json"));
    ASSERT_TRUE(rpc && rpc->find("port"));
    rpc_base = "http://127.0.0.1:" + std::to_string(rpc->find("port")->as_uint());
    auto https = vorn_json::parse(TmuxHarness::read_file(h.out_dir() / "https.json"));
    ASSERT_TRUE(https && https->find("https"));
    https_port = static_cast<int>(https->find("https")->as_uint());
    ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();

    // The peer becomes the devnet endpoint through the Settings tab (row 8).
    open("settings", " Information (read-only) ");
    // Eight moves down reach the Devnet RPC row; the wait for its selection marker makes sure
    // Enter edits that row and no other.
    h.literal("jjjjjjjj");
    ASSERT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
    h.keys("Enter");
    // The trailing slash is kept, and the check below expects the value shown with it.
    h.literal(rpc_base + "/");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Devnet RPC: " + rpc_base + "/")) << h.capture();
    // Every test starts on the Wallets tab with no wallet listed.
    open("wallets", "No wallets. Press [n] to create or [i] to import.");
  }

  // A space opens the command palette; the wait for `shown` makes sure the next keys reach the
  // opened tab and not the palette.
  void open(const std::string& query, const std::string& shown) {
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
    h.literal(query);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for(shown)) << h.capture();
  }

  // POST /control to the peer from inside the namespace; the reply object.
  vorn_json::Value peer(const std::string& op, const std::string& fields = "") {
    const std::string tag = "control" + std::to_string(calls++);
    // `fields` is a JSON fragment without braces; for example "airdrop" with
    // "address":"X","lamports":5 gives {"op":"airdrop","address":"X","lamports":5}.
    const std::string body = R"({"op":")" + op + "\"" + (fields.empty() ? "" : "," + fields) + "}";
    const std::string js =
        "fetch(process.argv[1],{method:'POST',body:process.argv[2]}).then(r=>r.text())"
        ".then(t=>process.stdout.write(t),e=>process.stdout.write(JSON.stringify({error:String(e)})))";
    // The .done marker is written after node exits, and with ; rather than &&, so it appears even
    // when node fails and the reply file is then whole.
    h.run_in_window("node -e " + shell_quote(js) + " " + shell_quote(rpc_base + "/control") + " " + shell_quote(body) +
                    " > " + out + "/" + tag + "; echo done > " + out + "/" + tag + ".done");
    EXPECT_TRUE(h.wait_file(h.out_dir() / (tag + ".done"), kLong)) << op;
    auto v = vorn_json::parse(TmuxHarness::read_file(h.out_dir() / tag));
    // An unreadable reply or one carrying an error field fails the test and yields an empty object
    // instead of the reply.
    if (!v || v->find("error")) {
      ADD_FAILURE() << op << ": " << TmuxHarness::read_file(h.out_dir() / tag);
      return vorn_json::Value::object();
    }
    return *v;
  }

  // New wallet `name` on devnet; "c" cleartext, "p" the password "password".
  void create(const std::string& name, const std::string& protection) {
    h.literal("n");
    ASSERT_TRUE(h.wait_for("Select Chain & Network (New Wallet)")) << h.capture();
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Create New Wallet")) << h.capture();
    h.literal(name);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Select Protection Level")) << h.capture();
    h.literal(protection);
    // Only the password protection asks for the password and then its confirmation; "c" goes
    // straight to creation.
    if (protection == "p") {
      ASSERT_TRUE(h.wait_for("Set Encryption Password")) << h.capture();
      h.literal("password");
      h.keys("Enter");
      ASSERT_TRUE(h.wait_for("Confirm Password")) << h.capture();
      h.literal("password");
      h.keys("Enter");
    }
    ASSERT_TRUE(h.wait_for("Wallet created!", kLong)) << h.capture();
  }

  // Reads the address from the daemon rather than the screen; an empty string when the reply has
  // no string address.
  std::string address_of(const std::string& name) {
    auto details = daemon_call(socket(), Action{Action::WalletDetails{name}});
    const auto* a = details.find("address");
    return a != nullptr && a->is_string() ? a->as_string() : std::string();
  }
};

// Only account 4 of the legacy scheme is funded, so the seed search has exactly one funded
// candidate to pick.
TEST_F(WalletsOnPeer, SeedImportFindsTheOnlyFundedAccountAndTheDaemonStoresIt) {
  auto funded = vorn_wallet::import_from_seed_phrase(vorn_wallet::Network::Solana, kPhrase,
                                                     vorn_wallet::DerivationType::SolanaLegacy, 4);
  ASSERT_TRUE(funded);
  peer("airdrop", R"("address":")" + funded->address + R"(","lamports":1500000000)");

  h.literal("i");
  ASSERT_TRUE(h.wait_for("Select Chain & Network (Import)")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Import Wallet")) << h.capture();
  h.literal("s");
  h.literal("b");
  ASSERT_TRUE(h.wait_for("Import from Seed Phrase")) << h.capture();
  h.literal(std::string(kPhrase));
  h.keys("Enter");
  // The search's pick names its scheme and account and leads to the name.
  ASSERT_TRUE(h.wait_for("Create New Wallet", kLong)) << h.capture();
  h.literal("Found");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select Protection Level")) << h.capture();
  h.literal("c");
  ASSERT_TRUE(h.wait_for("Wallet created!", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for(short_address(funded->address))) << h.capture();
  EXPECT_TRUE(h.wait_for("DEVNET")) << h.capture();

  // The daemon stored the account the search found, under the name typed.
  EXPECT_EQ(address_of("Found"), funded->address);
  // The phrase went nowhere near the screen or the activity log.
  EXPECT_EQ(h.capture().find("legal winner"), std::string::npos);
  EXPECT_EQ(TmuxHarness::read_file(h.root() / "data" / "vorn.log").find("legal winner"), std::string::npos);
}

TEST_F(WalletsOnPeer, BalanceTokensAndAHistoryThatOutlivesTheInterface) {
  create("Main", "p");
  const std::string address = address_of("Main");
  ASSERT_FALSE(address.empty());

  // Funded by the peer, then b in the details.
  peer("airdrop", R"("address":")" + address + R"(","lamports":1500000000)");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Wallet Details")) << h.capture();
  // The token refresh that opening the details starts may answer last and take
  // the status line; b again then.
  bool shown = false;
  // Up to three presses, ten seconds each, as a late token refresh can overwrite the balance line.
  for (int i = 0; i < 3 && !shown; ++i) {
    h.literal("b");
    shown = h.wait_for("Balance: 1.5 SOL", std::chrono::seconds(10));
  }
  ASSERT_TRUE(shown) << h.capture();

  // Three mints of the same decimals, listed by amount, largest first.
  std::vector<std::pair<std::string, int>> minted;
  // With two decimals these are 3.00, 700.00 and 50.00, so the expected order is mint 1, then mint
  // 2, then mint 0.
  for (int amount : {300, 70000, 5000}) {
    const auto made = peer("createMint", R"("decimals":2)");
    const auto* mint = made.find("mint");
    ASSERT_TRUE(mint != nullptr && mint->is_string());
    peer("mintTo", R"("mint":")" + mint->as_string() + R"(","owner":")" + address + R"(","amount":)" +
                       std::to_string(amount));
    minted.emplace_back(mint->as_string(), amount);
  }
  h.literal("o");
  ASSERT_TRUE(h.wait_screen(
      [&](const std::string& s) {
        for (const auto& [mint, amount] : minted) {
          if (s.find(mint.substr(0, 6)) == std::string::npos) return false;
        }
        return true;
      },
      kLong))
      << h.capture();
  const std::string screen = h.capture();
  // The offset of a mint's first six characters in the capture; a smaller offset means it is drawn
  // earlier in the list.
  const auto at = [&](int i) { return screen.find(minted[static_cast<std::size_t>(i)].first.substr(0, 6)); };
  EXPECT_LT(at(1), at(2)) << screen;
  EXPECT_LT(at(2), at(0)) << screen;

  // A transfer by the daemon shows in the history.
  daemon_call(socket(), Action{Action::UnlockWallet{"Main", "password"}});
  auto sent = daemon_call(socket(), Action{Action::WalletSend{"Main", kRecipient, "0.1"}});
  ASSERT_TRUE(sent.find("signature")) << vorn_json::to_compact(sent);
  const std::string signature = sent.find("signature")->as_string();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Wallet Details")) << h.capture();
  h.literal("h");
  // The history shows SOL amounts with four decimals, so 0.1 SOL appears as 0.1000 SOL.
  ASSERT_TRUE(h.wait_for("0.1000 SOL", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for(kRecipient.substr(0, 6) + "..." + kRecipient.substr(kRecipient.size() - 4))) << h.capture();

  // The interface restarts; its history cache keeps the row, and with the chain
  // refusing the history the dialog still shows it.
  h.respawn(tui_script());
  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  const auto db = (h.root() / "data" / "vorn.db").string();
  // Reads the history table straight from the database file to prove the row was stored, not only
  // drawn.
  const std::string rows = vorn_test::run_capture("sqlite3 " + shell_quote(db) +
                                                  " \"SELECT signature FROM transaction_history\"");
  EXPECT_NE(rows.find(signature), std::string::npos) << rows;
  std::string faults;
  // Ten entries joined by commas, the first without one, each a status 500 for
  // getSignaturesForAddress on the rpc route.
  for (int i = 0; i < 10; ++i) faults += std::string(i ? "," : "") + R"({"status":500,"method":"getSignaturesForAddress"})";
  peer("faults", R"("route":"rpc","faults":[)" + faults + "]");
  open("wallets", "Main");
  h.literal("h");
  EXPECT_TRUE(h.wait_for("0.1000 SOL", kLong)) << h.capture();
  // The peer is shared by the whole namespace, so the faults are cleared before the test ends.
  peer("clearFaults");
}

TEST_F(WalletsOnPeer, KeyFileOverHttpsIsStoredAsKeyFileAndItsRedirectsStayOnHttps) {
  const std::string base = "https://127.0.0.1:" + std::to_string(https_port);
  h.literal("n");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Create New Wallet")) << h.capture();
  h.literal("Keyed");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Select Protection Level")) << h.capture();

  // Each source the key-file dialog must refuse, with the text that says why; after each refusal
  // Escape returns to the protection choice so the next one starts from the same dialog.
  struct Refused {
    std::string source;
    std::string shown;
  } refused[] = {
      {"http://127.0.0.1:" + std::to_string(https_port) + "/key",
       "Plain HTTP not supported for security. Use HTTPS or local file."},
      {base + "/to-http", "only HTTPS addresses, redirects included"},
  };
  for (const auto& r : refused) {
    h.literal("k");
    ASSERT_TRUE(h.wait_for("Enter Key File Path")) << h.capture();
    h.literal(r.source);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for(r.shown, kLong)) << r.source << "\n" << h.capture();
    h.keys("Escape");
    ASSERT_TRUE(h.wait_for("Select Protection Level")) << h.capture();
  }

  // This source redirects to another HTTPS address and is accepted; the stored path is the source
  // as typed, checked both on screen and in the daemon's list.
  const std::string source = base + "/to-https";
  h.literal("k");
  ASSERT_TRUE(h.wait_for("Enter Key File Path")) << h.capture();
  h.literal(source);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Wallet created!", kLong)) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Protection: KEYFILE")) << h.capture();
  EXPECT_TRUE(h.wait_for("Key File: " + source)) << h.capture();

  auto list = daemon_call(socket(), Action{Action::WalletList{}});
  // Exactly one wallet, so the refused attempts stored nothing.
  ASSERT_EQ(list.items().size(), 1u);
  EXPECT_EQ(list.items()[0].find("protection_level")->as_string(), "keyfile");
  EXPECT_EQ(list.items()[0].find("key_file_path")->as_string(), source);
}

}  // namespace

}  // namespace wallets_peer_tmux_test
