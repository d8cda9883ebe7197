#include <fstream>

#include "../wallet/rpc_peer.hpp"
#include "daemon_fixture.hpp"
#include "wallet/keys.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
using vorn_wallet::test::RpcPeer;

using ClientActions = DaemonFixture;

// The same phrase is imported once per case, and the expected address is derived locally from the
// scheme and account the daemon should end up with. So an absent scheme must act as Bip44 and an
// absent account as 0.
TEST_F(ClientActions, SeedImportStoresTheAccountAskedFor) {
  using vorn_wallet::DerivationType;
  const std::string phrase =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  struct Case {
    std::optional<std::string> scheme;
    std::optional<std::uint32_t> account;
    DerivationType expected_scheme;
    std::uint32_t expected_account;
  };
  // In the first case neither scheme nor account is sent, and the address must match a local Bip44
  // import at account 0. The last case pairs LedgerLive with account 2.
  const Case cases[] = {{std::nullopt, std::nullopt, DerivationType::Bip44, 0},
                        {std::nullopt, 3u, DerivationType::Bip44, 3},
                        {std::string("SolanaLegacy"), std::nullopt, DerivationType::SolanaLegacy, 0},
                        {std::string("SolanaLegacy"), 4u, DerivationType::SolanaLegacy, 4},
                        {std::string("LedgerLive"), 2u, DerivationType::LedgerLive, 2}};
  int n = 0;
  for (const auto& c : cases) {
    auto expected = vorn_wallet::import_from_seed_phrase(vorn_wallet::Network::Solana, phrase, c.expected_scheme,
                                                         c.expected_account);
    ASSERT_TRUE(expected);
    // Names run w0 to w4, one per case, so that WalletDetails on each name finds the wallet this
    // iteration imported rather than an earlier import of the same phrase.
    const std::string name = "w" + std::to_string(n++);
    auto reply = ok_data(
        Action{Action::WalletImport{name, phrase, std::nullopt, std::nullopt, "solana", c.scheme, c.account}});
    EXPECT_EQ(reply.find("address")->as_string(), expected->address) << name;
    // Reads the wallet back by name, so the stored account is checked as well as the reply.
    EXPECT_EQ(ok_data(Action{Action::WalletDetails{name}}).find("address")->as_string(), expected->address) << name;
  }
  // The lowercase spelling "bip44" is refused as an unknown derivation type, while "SolanaLegacy"
  // and "LedgerLive" are accepted as spelled in the cases.
  EXPECT_EQ(error_of(Action{Action::WalletImport{"bad", phrase, std::nullopt, std::nullopt, "solana",
                                                 std::string("bip44"), std::nullopt}}),
            "Unknown derivation type: bip44");
  // SolanaCli takes no account index: the derivation error comes back wrapped in the "Failed to
  // import: " text.
  EXPECT_EQ(error_of(Action{Action::WalletImport{"cli", phrase, std::nullopt, std::nullopt, "solana",
                                                 std::string("SolanaCli"), 3u}}),
            "Failed to import: key derivation error: Solana CLI derivation does not support account index");
}

TEST_F(ClientActions, WalletsAreFoundByNameOrIdPrefix) {
  // With no wallets the list is an empty array, not null.
  EXPECT_EQ(json(ok_data(Action{Action::WalletList{}})), "[]");
  // The network name is checked before anything is created.
  EXPECT_EQ(error_of(Action{Action::WalletCreate{"x", std::nullopt, "doge"}}), "Unknown network: doge");
  EXPECT_EQ(error_of(Action{Action::WalletImport{"x", std::nullopt, std::nullopt, std::nullopt, "eth", std::nullopt, std::nullopt}}),
            "Unknown network: eth");
  // "SOL" passes the network check, so the refusal here is for giving neither a seed phrase nor a
  // private key.
  EXPECT_EQ(error_of(Action{Action::WalletImport{"x", std::nullopt, std::nullopt, std::nullopt, "SOL", std::nullopt, std::nullopt}}),
            "Provide either seed_phrase or private_key");

  // "SOL" and "sol" both create Solana wallets, so network names are taken regardless of case.
  auto older = ok_data(Action{Action::WalletCreate{"older", std::nullopt, "SOL"}});
  auto newer = ok_data(Action{Action::WalletCreate{"newer", std::nullopt, "sol"}});
  EXPECT_EQ(newer.find("network")->as_string(), "Solana");
  // A new wallet's reply carries no seed_phrase member at all.
  EXPECT_EQ(newer.find("seed_phrase"), nullptr);

  auto by_name = ok_data(Action{Action::WalletDetails{"older"}});
  EXPECT_EQ(by_name.find("id")->as_string(), older.find("id")->as_string());
  // A wallet that never queried a node reports zero with nine decimals.
  EXPECT_EQ(by_name.find("balance_sol")->as_string(), "0.000000000");
  // Created without a password, so the wallet is stored as Cleartext.
  EXPECT_EQ(by_name.find("protection_level")->as_string(), "Cleartext");
  const std::string newer_id = newer.find("id")->as_string();
  // The first 8 characters of the id are enough to find the wallet.
  EXPECT_EQ(ok_data(Action{Action::WalletDetails{newer_id.substr(0, 8)}}).find("id")->as_string(), newer_id);
  EXPECT_EQ(error_of(Action{Action::WalletDetails{"Missing"}}), "Wallet 'Missing' not found");

  auto list = ok_data(Action{Action::WalletList{}});
  ASSERT_EQ(list.items().size(), 2u);
  // The list's first entry is "newer", the wallet created second, and its network comes in
  // lowercase, unlike the "Solana" that the create reply gives.
  EXPECT_EQ(list.items()[0].find("name")->as_string(), "newer");
  EXPECT_EQ(list.items()[0].find("network")->as_string(), "solana");

  EXPECT_EQ(json(ok_data(Action{Action::WalletPin{"older", true}})), R"({"pinned":true})");
  EXPECT_EQ(json(ok_data(Action{Action::WalletRename{"older", "renamed"}})), R"({"renamed":true})");
  // No chain answers here: what it holds is unread, so its name is typed.
  EXPECT_EQ(json(ok_data(Action{Action::WalletDelete{"renamed", std::nullopt, std::nullopt, "renamed"}})), R"({"deleted":true})");
  // Only "newer" remains after the delete.
  EXPECT_EQ(ok_data(Action{Action::WalletList{}}).items().size(), 1u);
}

// Each spending action on a password-protected wallet answers PasswordRequired, with only the
// wallet id as its data.
TEST_F(ClientActions, SpendingFromALockedWalletAsksForThePassword) {
  auto w = ok_data(Action{Action::WalletCreate{"locked", std::string("pw-123456"), "solana"}});
  const std::string id = w.find("id")->as_string();
  for (auto action : {Action{Action::WalletSend{id, "x", "abc"}},
                      Action{Action::WalletTokenSend{id, "m", "x", "1"}},
                      Action{Action::WalletSwap{id, "a", "b", "1", std::nullopt, std::nullopt}}}) {
    auto r = command(action);
    EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::PasswordRequired);
    EXPECT_EQ(json(r.data.value()), R"({"wallet_id":")" + id + R"("})");
  }
  // A wrong password is refused with some error text.
  EXPECT_FALSE(error_of(Action{Action::UnlockWallet{id, "wrong"}}).empty());
  EXPECT_EQ(json(ok_data(Action{Action::UnlockWallet{id, "pw-123456"}})), R"({"unlocked":true})");
  // After unlocking, the same "abc" amount now fails as an invalid amount, so the password check
  // comes before amount parsing.
  EXPECT_EQ(error_of(Action{Action::WalletSend{id, "x", "abc"}}).rfind("Invalid amount", 0), 0u);
}

// The Wallets tab's Details view edits these three, sending all of them each
// time; the daemon's details must answer what was stored.
TEST_F(ClientActions, WalletDetailsAnswerTheClusterRpcAndRefreshSettings) {
  ok_data(Action{Action::WalletCreate{"edited", std::nullopt, "solana"}});
  // Sets the cluster alone; the URL and the refresh interval are absent.
  ok_data(Action{Action::WalletUpdateSettings{"edited", "testnet", std::nullopt, std::nullopt}});
  auto details = ok_data(Action{Action::WalletDetails{"edited"}});
  ASSERT_NE(details.find("custom_cluster"), nullptr) << vorn_json::to_compact(details);
  EXPECT_EQ(details.find("custom_cluster")->as_string(), "testnet");

  // A custom cluster with its own URL and a 30-second refresh.
  ok_data(Action{Action::WalletUpdateSettings{"edited", "custom", "http://127.0.0.1:9/", 30}});
  details = ok_data(Action{Action::WalletDetails{"edited"}});
  EXPECT_EQ(details.find("custom_cluster")->as_string(), "custom");
  EXPECT_EQ(details.find("custom_rpc_url")->as_string(), "http://127.0.0.1:9/");
  EXPECT_EQ(details.find("auto_refresh_secs")->as_uint(), 30u);

  // The URL is absent again and the refresh is 0.
  ok_data(Action{Action::WalletUpdateSettings{"edited", "mainnet-beta", std::nullopt, 0}});
  details = ok_data(Action{Action::WalletDetails{"edited"}});
  EXPECT_EQ(details.find("custom_cluster")->as_string(), "mainnet-beta");
  // The URL set by the previous update is gone, so an absent URL replaces the stored one rather
  // than keeping it.
  EXPECT_TRUE(details.find("custom_rpc_url")->is_null()) << vorn_json::to_compact(details);
  // A refresh of 0 is stored and answered as 0, not dropped.
  EXPECT_EQ(details.find("auto_refresh_secs")->as_uint(), 0u);
}

TEST_F(ClientActions, SendEchoesTheAmountAndBalanceRefreshesTheStoredValue) {
  // Needs the shared local node; without it the rest of the test cannot run.
  ASSERT_TRUE(RpcPeer::shared().ok());
  // Names that no wallet id can start with: a lookup takes the first wallet
  // whose name matches or whose id begins with the text.
  auto a = ok_data(Action{Action::WalletCreate{"payer", std::nullopt, "solana"}});
  auto b = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  // Only the payer talks to the local node.
  ok_data(Action{Action::WalletUpdateSettings{"payer", std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
  // Unreachable endpoint: the stored balance stands in.
  ok_data(Action{Action::WalletUpdateSettings{"payee", std::nullopt, "http://127.0.0.1:9/", std::nullopt}});
  // The payee's balance comes from the stored value of 0 instead of an error, since nothing
  // listens on port 9.
  EXPECT_EQ(ok_data(Action{Action::WalletBalance{"payee"}}).find("balance_lamports")->as_uint(), 0u);

  // An airdrop of 1.5 SOL.
  ok_data(Action{Action::WalletAirdrop{"payer", 1.5}});
  auto balance = ok_data(Action{Action::WalletBalance{"payer"}});
  EXPECT_EQ(balance.find("balance_sol")->as_string(), "1.500000000");
  // The balance call wrote its fetched value back: 1.5 SOL is 1,500,000,000 lamports in the stored
  // details.
  EXPECT_EQ(ok_data(Action{Action::WalletDetails{"payer"}}).find("balance_lamports")->as_uint(), 1'500'000'000u);

  // Unlocks the cleartext payer with an empty password before sending, as funded_unlocked_wallet
  // does for its wallets.
  ok_data(Action{Action::UnlockWallet{"payer", ""}});
  auto sent = ok_data(Action{Action::WalletSend{"payer", b.find("address")->as_string(), "0.10"}});
  // The amount is echoed as it was given, "0.10", without being normalized.
  EXPECT_EQ(sent.find("amount")->as_string(), "0.10");
  // 0.10 SOL is 100,000,000 lamports, read on the node at the payee's address.
  EXPECT_EQ(RpcPeer::shared().balance(b.find("address")->as_string()), 100'000'000u);
  auto history = ok_data(Action{Action::WalletTransactions{"payer", 5, 10}});
  // The airdrop and the send leave at least one entry in the payer's history.
  EXPECT_FALSE(history.items().empty());
}

TEST_F(ClientActions, KeysAreListedShownAndRevokedByTheirIds) {
  auto w = ok_data(Action{Action::WalletCreate{"main", std::nullopt, "solana"}});
  Action::SlkCreate k;
  k.name = "bot";
  // "all" sits beside a real wallet id; the list below shows only the real id, so "all" is not
  // stored as a wallet id.
  k.wallet_ids = {"all", w.find("id")->as_string()};
  k.duration_secs = 600;
  k.can_balance = true;
  // MintA may move at most 5 per transaction; it has no total budget and no recipient whitelist.
  k.token_constraints["MintA"] = zere_zover::TokenConstraintInput{std::string("5"), std::nullopt, {}};
  k.max_amount_per_tx = "0.5";
  k.total_amount = "2";
  k.whitelist = {"11111111111111111111111111111111"};
  k.fallback_to_approval = true;
  auto created = ok_data(Action{k});
  const std::string id = created.find("id")->as_string();

  auto list = ok_data(Action{Action::SlkList{}});
  ASSERT_EQ(list.items().size(), 1u);
  // A new key starts Active.
  EXPECT_EQ(list.items()[0].find("status")->as_string(), "Active");
  EXPECT_EQ(json(*list.items()[0].find("wallet_ids")), "[\"" + w.find("id")->as_string() + "\"]");

  // Details accept an 8-character id prefix.
  auto details = ok_data(Action{Action::SlkDetails{id.substr(0, 8)}});
  EXPECT_EQ(details.find("name")->as_string(), "bot");
  // The key's token is not part of its details.
  EXPECT_EQ(details.find("token"), nullptr);
  // Its limits and what it spent, not only its permission flags.
  EXPECT_EQ(details.find("amount_used")->as_string(), "0");
  EXPECT_TRUE(details.find("fallback_to_approval")->as_bool());
  const auto* limits = details.find("constraints");
  ASSERT_NE(limits, nullptr) << json(details);
  EXPECT_EQ(limits->find("max_amount_per_tx")->as_string(), "0.5");
  EXPECT_EQ(limits->find("total_amount")->as_string(), "2");
  EXPECT_EQ(json(*limits->find("whitelist")), R"(["11111111111111111111111111111111"])");
  // The unset budget comes back as null, and the unset whitelist as an empty array.
  EXPECT_EQ(json(*limits->find("token_constraints")),
            R"({"MintA":{"amount_used":"0","max_amount_per_tx":"5","recipient_whitelist":[],"total_budget":null}})");
  // An unknown key is named in the error text.
  EXPECT_EQ(error_of(Action{Action::SlkDetails{"ZZZZ"}}), "SLK 'ZZZZ' not found");
  // Revoke needs the full id: the prefix that worked for details is refused here.
  EXPECT_EQ(error_of(Action{Action::SlkRevoke{id.substr(0, 8)}}).rfind("Invalid SLK ID: ", 0), 0u);
  EXPECT_EQ(json(ok_data(Action{Action::SlkRevoke{id}})), R"({"revoked":true})");
  // A revoked key is still listed, with status Revoked.
  EXPECT_EQ(ok_data(Action{Action::SlkList{}}).items()[0].find("status")->as_string(), "Revoked");
  // The key was never used, so its usage history is empty.
  EXPECT_EQ(json(ok_data(Action{Action::SlkUsageHistory{id}})), "[]");
  EXPECT_EQ(json(ok_data(Action{Action::SlkDelete{id}})), R"({"deleted":true})");
}

TEST_F(ClientActions, ContactsDefaultToSolana) {
  const std::string a = "11111111111111111111111111111111", b = "SysvarRent111111111111111111111111111111111";
  // No network is given here.
  auto added = ok_data(Action{Action::AddressBookAdd{"alice", a, std::nullopt, std::string("hi")}});
  const auto id = added.find("id")->as_int();
  auto list = ok_data(Action{Action::AddressBookList{}});
  ASSERT_EQ(list.items().size(), 1u);
  // The stored network is "solana". The members appear in alphabetical order in the compared text.
  EXPECT_EQ(json(list.items()[0]),
            R"({"address":")" + a + R"(","id":)" + std::to_string(id) + R"(,"memo":"hi","name":"alice","network":"solana"})");
  // The new address b is checked and accepted as a Solana address, with the network again absent.
  EXPECT_EQ(json(ok_data(Action{Action::AddressBookUpdate{id, "alice", b, std::nullopt, std::nullopt}})),
            R"({"updated":true})");
  EXPECT_EQ(json(ok_data(Action{Action::AddressBookDelete{id}})), R"({"deleted":true})");
}

// A Solana contact whose address no transfer could reach is refused before it
// is stored, when added and when edited; other networks keep their own forms.
TEST_F(ClientActions, ContactAddressesAreCheckedBeforeTheyAreStored) {
  struct Case {
    std::string address;
    std::optional<std::string> network;
    // Only the error text of each case is compared, by exact equality.
    std::string error;  // empty: stored
  };
  // "AddrA" is too short, the second address contains characters outside Base58, and the empty
  // string fails on size. An Ethereum address skips the Solana check, and the last address is
  // accepted with the network absent.
  const Case cases[] = {
      {"AddrA", std::nullopt, "Invalid Solana address: String is the wrong size"},
      {"0OIl0OIl0OIl0OIl0OIl0OIl0OIl0OIl", std::string("SOL"), "Invalid Solana address: Invalid Base58 string"},
      {"", std::string("solana"), "Invalid Solana address: String is the wrong size"},
      {"0xabc", std::string("ethereum"), ""},
      {"11111111111111111111111111111111", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto r = command(Action{Action::AddressBookAdd{"n", c.address, c.network, std::nullopt}});
    if (c.error.empty()) {
      // A case expected to be stored must answer Ok.
      EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::Ok) << c.address;
    } else {
      EXPECT_EQ(r.error.value_or(""), c.error) << c.address;
    }
  }
  // Takes the id of the first listed contact to try a refused edit.
  const auto id = ok_data(Action{Action::AddressBookList{}}).items()[0].find("id")->as_int();
  // An edit with the network absent is checked as Solana too, and "nope" fails on size.
  EXPECT_EQ(error_of(Action{Action::AddressBookUpdate{id, "n", "nope", std::nullopt, std::nullopt}}),
            "Invalid Solana address: String is the wrong size");
  // Only the Ethereum and the valid Solana contact were stored; the refused edit changed nothing.
  EXPECT_EQ(ok_data(Action{Action::AddressBookList{}}).items().size(), 2u);
}

TEST_F(ClientActions, SettingsChangesKeepTheRelayRegistration) {
  auto settings = ok_data(Action{Action::GetSettings{}});
  // These are the defaults of a fresh daemon.
  EXPECT_EQ(settings.find("theme")->as_string(), "Mocha");
  EXPECT_EQ(settings.find("log_level")->as_string(), "Info");
  // Puts a relay code and secret into the settings, so the test can tell whether a later update
  // keeps them.
  set_relay_registration("CODE", "SECRET");
  // Text that does not parse is refused with the "Invalid settings JSON: " prefix.
  EXPECT_EQ(error_of(Action{Action::UpdateSettings{"not-json", std::nullopt}}).rfind("Invalid settings JSON: ", 0), 0u);
  EXPECT_EQ(json(ok_data(Action{Action::UpdateSettings{R"({"theme":"latte"})", std::nullopt}})), R"({"saved":true})");
  // "latte" was taken in lowercase and is answered as "Latte".
  EXPECT_EQ(ok_data(Action{Action::GetSettings{}}).find("theme")->as_string(), "Latte");
  // The registration survives a settings update whose text does not mention it.
  EXPECT_EQ(ok_data(Action{Action::RelayStatus{}}).find("relay_code")->as_string(), "CODE");

  ok_data(Action{Action::UpdateRpcOverrides{std::string("http://dev"), std::nullopt, std::nullopt}});
  auto after = ok_data(Action{Action::GetSettings{}});
  // The first override sets the devnet URL.
  EXPECT_EQ(after.find("devnet_rpc_url")->as_string(), "http://dev");
  // The absent overrides leave mainnet null.
  EXPECT_TRUE(after.find("mainnet_rpc_url")->is_null());
}

// A page names the settings it changed: only those are taken from its text,
// over the settings as they are when the update is applied, so two pages that
// read the same settings and each changed another keep both changes.
TEST_F(ClientActions, AnUpdateNamingItsChangesKeepsTheSettingsAnotherPageChangedMeanwhile) {
  // The settings text that both pages read before either one changed anything.
  const std::string read_before = R"({"theme":"mocha","log_level":"info","hide_balance":false,"show_dashboard_animation":true})";
  auto with_changes = [](std::string text, std::vector<std::string> changed) {
    return Action{Action::UpdateSettings{std::move(text), std::move(changed)}};
  };
  // The first page stores hide_balance true; its text still says log_level "info".
  ok_data(with_changes(R"({"theme":"mocha","log_level":"info","hide_balance":true,"show_dashboard_animation":true})",
                       {"hide_balance"}));
  // The second page's text still holds hide_balance false, but only log_level is taken from it.
  ok_data(with_changes(R"({"theme":"mocha","log_level":"warn","hide_balance":false,"show_dashboard_animation":true})",
                       {"log_level"}));
  auto both = ok_data(Action{Action::GetSettings{}});
  // hide_balance stays true, because the second page did not name it.
  EXPECT_TRUE(both.find("hide_balance")->as_bool());
  EXPECT_EQ(both.find("log_level")->as_string(), "Warn");

  struct Case {
    std::string text;
    std::vector<std::string> changed;
    std::string error;
  };
  // Every named key must be present in an object text. A text holding only the named member is
  // refused too, checked here by the prefix alone.
  for (const Case& c : std::vector<Case>{
           {read_before, {"vim_mode"}, "Invalid settings JSON: no setting 'vim_mode' to change in the text"},
           {read_before, {"no_such_setting"}, "Invalid settings JSON: no setting 'no_such_setting' to change in the text"},
           {"[1]", {"theme"}, "Invalid settings JSON: the settings text is not an object"},
           {R"({"theme":"Mocha"})", {"theme"}, "Invalid settings JSON: "}}) {
    // rfind(..., 0) == 0 tests that the error starts with the expected text.
    EXPECT_EQ(error_of(with_changes(c.text, c.changed)).rfind(c.error, 0), 0u) << c.text;
  }
  // Nothing a refused update named was stored.
  auto kept = ok_data(Action{Action::GetSettings{}});
  // The compact JSON of the settings is unchanged by all four refusals.
  EXPECT_EQ(json(kept), json(both));
}

TEST_F(ClientActions, LogsAreReadNewestFirstAndFilteredByLevel) {
  // No log file exists yet, so the answer is an empty array.
  EXPECT_EQ(json(ok_data(Action{Action::GetLogs{std::nullopt, std::nullopt}})), "[]");
  {
    // The file is the activity_log path that test_options gives the daemon.
    std::ofstream log(dir.path() / "vorn.log");
    // A line that is not JSON, a CRLF ending and a last line without a newline are all in the
    // file.
    log << R"({"level":"info","n":1})" << "\n"
        << "plain text\n"
        << R"({"level":"warn","n":2})" << "\r\n"
        << R"({"level":"INFO","n":3})";
  }
  // The "Info" filter matches "info" and "INFO" and drops "warn" and the plain line. Newest comes
  // first: n 3 before n 1.
  EXPECT_EQ(json(ok_data(Action{Action::GetLogs{std::nullopt, std::string("Info")}})),
            R"([{"level":"INFO","n":3},{"level":"info","n":1}])");
  // A limit of 2 keeps the two newest JSON lines, skipping the plain-text line.
  EXPECT_EQ(json(ok_data(Action{Action::GetLogs{2, std::nullopt}})),
            R"([{"level":"INFO","n":3},{"level":"warn","n":2}])");
}

TEST_F(ClientActions, WalletConnectAndRelayAnswerWhenTheirPeersAreAbsent) {
  // A well-formed pairing link with a 64-character symKey.
  const std::string link = "wc:abc@2?relay-protocol=irn&symKey=" + std::string(64, '7');
  // A link that parses reaches the point where no WalletConnect actor is running.
  EXPECT_EQ(error_of(Action{Action::WcConnect{link}}), "WalletConnect actor not running");
  // A text that is no pairing link is refused before anything is queued, and
  // the refusal does not repeat the text.
  for (const std::string text : {"hello", "wc:nonsense", "wc:abc@2?symKey=secret"})
    EXPECT_TRUE(error_of(Action{Action::WcConnect{text}}).starts_with("Invalid WalletConnect link: ")) << text;
  EXPECT_EQ(error_of(Action{Action::WcDisconnect{"topic"}}), "WalletConnect actor not running");
  // Enabling the relay fails, since test_options points the relay at port 9.
  EXPECT_FALSE(error_of(Action{Action::RelayEnable{}}).empty());
  // Disabling the relay succeeds even with the relay unreachable.
  EXPECT_EQ(json(ok_data(Action{Action::RelayDisable{}})), R"({"enabled":false})");
  EXPECT_EQ(json(ok_data(Action{Action::Subscribe{{}}})), R"({"subscribed":true})");
}

TEST_F(ClientActions, RawLinesAreAnsweredInOrder) {
  AgentConnection raw(daemon->client_socket());
  // An empty line is answered with an error whose id is empty, as no id could be read.
  raw.send_raw("\n");
  auto bad = raw.read_line();
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->rfind(R"({"id":"","status":"error","error":"Invalid command: )", 0), 0u) << *bad;
  // Two commands in one write, ended by CRLF and by LF. They are answered one line each, in the
  // order they were sent.
  raw.send_raw(R"({"id":"1","action":{"type":"WalletList"}})" "\r\n" R"({"id":"2","action":{"type":"Subscribe","params":{"events":[]}}})" "\n");
  EXPECT_EQ(raw.read_line().value_or(""), R"({"id":"1","status":"ok","data":[]})");
  EXPECT_EQ(raw.read_line().value_or(""), R"({"id":"2","status":"ok","data":{"subscribed":true}})");
}

// A new wallet's reply names the other wallets that carry its name only when
// there are any, as the other optional members are left out.
TEST_F(ClientActions, NamesakesAreNamedOnlyWhenThereAreAny) {
  const std::string phrase =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  // The first wallet named Twin has no namesakes, so the member is left out rather than sent
  // empty.
  const auto first = ok_data(Action{Action::WalletCreate{"Twin", std::nullopt, "solana"}});
  EXPECT_EQ(first.find("namesakes"), nullptr) << vorn_json::to_compact(first);
  // An import under a new name also omits the member.
  const auto imported = ok_data(
      Action{Action::WalletImport{"Solo", phrase, std::nullopt, std::nullopt, "solana", std::nullopt, std::nullopt}});
  EXPECT_EQ(imported.find("namesakes"), nullptr) << vorn_json::to_compact(imported);

  // A second Twin names the first one's id as its only namesake.
  const auto second = ok_data(Action{Action::WalletCreate{"Twin", std::nullopt, "solana"}});
  const auto* namesakes = second.find("namesakes");
  ASSERT_NE(namesakes, nullptr) << vorn_json::to_compact(second);
  ASSERT_EQ(namesakes->items().size(), 1u);
  EXPECT_EQ(namesakes->items()[0].as_string(), first.find("id")->as_string());
}

}  // namespace
}  // namespace dadur::test
