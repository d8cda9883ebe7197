/*
 * Checks that a DaemonAction is written as adjacently tagged JSON text and read back the same. The
 * text is {"type": name, "params": fields}, with params left out for unit variants. Reading
 * accepts params before type, unknown members, the array form [name, params] and surrounding
 * whitespace. Failures carry a message and a line and column position, checked here word for word.
 * Other tests cover the debug text, which hides credentials, and carries_secret for the actions
 * that hold one.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "proto/daemon_action.hpp"

namespace {

using zere_zover::DaemonAction;
using A = DaemonAction;

// One action and the exact text to_json must write for it. The same text must read back to an
// equal action.
struct Golden {
  DaemonAction action;
  std::string json;
};

// One action of every variant, written with every field.
std::vector<Golden> goldens() {
  // Every SlkCreate field that the first golden sets is given a value other than its default. The
  // fields left unset still appear in the text: booleans as false, total_amount as null and
  // allowed_tokens as [].
  A::SlkCreate slk;
  slk.name = "bot";
  slk.wallet_ids = {"w1", "w2"};
  slk.all_wallets = false;
  // A negative duration is written and read as is.
  slk.duration_secs = -60;
  slk.can_balance = true;
  slk.can_send = true;
  slk.max_amount_per_tx = "0.5";
  slk.whitelist = {"R1"};
  slk.denied_tokens = {"D1"};
  // The empty first member of the constraint is not written at all. The other two are written as
  // total_budget and recipient_whitelist.
  slk.token_constraints["M1"] = zere_zover::TokenConstraintInput{std::nullopt, std::string("10"), {"R2"}};
  // 65535 is the largest u16, the upper edge that reading accepts.
  slk.max_slippage_bps = 65535;
  slk.fallback_to_approval = true;
  // Unit variants write only "type". Most empty optionals are written as null. Others are left out
  // when empty: WalletImport's derivation_type and account_index, WalletDelete's shown fields, and
  // UpdateSettings' changed. Quotes in strings are escaped, while non-ASCII text is written
  // unescaped. The two proposal ids test numbers near and at the u64 maximum.
  return {
      {{A::WalletList{}}, R"({"type":"WalletList"})"},
      {{A::WalletDetails{"w"}}, R"({"type":"WalletDetails","params":{"wallet_id":"w"}})"},
      {{A::WalletCreate{"main", std::nullopt, "solana"}},
       R"({"type":"WalletCreate","params":{"name":"main","password":null,"network":"solana"}})"},
      {{A::WalletImport{"imp", std::string("abandon ability"), std::nullopt, std::string("pw"), "sol", std::nullopt,
                        std::nullopt}},
       R"({"type":"WalletImport","params":{"name":"imp","seed_phrase":"abandon ability","private_key":null,"password":"pw","network":"sol"}})"},
      {{A::WalletImport{"imp", std::string("abandon ability"), std::nullopt, std::nullopt, "sol",
                        std::string("SolanaLegacy"), 4u}},
       R"({"type":"WalletImport","params":{"name":"imp","seed_phrase":"abandon ability","private_key":null,"password":null,"network":"sol","derivation_type":"SolanaLegacy","account_index":4}})"},
      {{A::WalletDelete{"w"}}, R"({"type":"WalletDelete","params":{"wallet_id":"w"}})"},
      {{A::WalletDelete{"w", 5u, std::map<std::string, std::string>{{"M", "1.5"}}, std::string("Safe")}},
       R"({"type":"WalletDelete","params":{"wallet_id":"w","shown_lamports":5,"shown_tokens":{"M":"1.5"},"typed_name":"Safe"}})"},
      {{A::WalletBalance{"w"}}, R"({"type":"WalletBalance","params":{"wallet_id":"w"}})"},
      {{A::WalletSend{"w", "R", "0.25"}},
       R"({"type":"WalletSend","params":{"wallet_id":"w","recipient":"R","amount":"0.25"}})"},
      {{A::WalletTokenList{"w"}}, R"({"type":"WalletTokenList","params":{"wallet_id":"w"}})"},
      {{A::WalletTokenSend{"w", "M", "R", "1.5"}},
       R"({"type":"WalletTokenSend","params":{"wallet_id":"w","mint":"M","recipient":"R","amount":"1.5"}})"},
      {{A::WalletSwap{"w", "I", "O", "2", std::nullopt, std::nullopt}},
       R"({"type":"WalletSwap","params":{"wallet_id":"w","input_mint":"I","output_mint":"O","amount":"2","slippage_bps":null,"platform":null}})"},
      {{A::WalletTransactions{"w", 50u, std::nullopt}},
       R"({"type":"WalletTransactions","params":{"wallet_id":"w","limit":50,"offset":null}})"},
      {{A::UnlockWallet{"w", "pw"}}, R"({"type":"UnlockWallet","params":{"wallet_id":"w","password":"pw"}})"},
      {{slk},
       R"({"type":"SlkCreate","params":{"name":"bot","wallet_ids":["w1","w2"],"all_wallets":false,"duration_secs":-60,)"
       R"("can_balance":true,"can_receive":false,"can_send":true,"can_send_tokens":false,"can_swap":false,"can_sign":false,)"
       R"("max_amount_per_tx":"0.5","total_amount":null,"whitelist":["R1"],"allowed_tokens":[],"denied_tokens":["D1"],)"
       R"("token_constraints":{"M1":{"total_budget":"10","recipient_whitelist":["R2"]}},"max_slippage_bps":65535,)"
       R"("fallback_to_approval":true,"all_addresses":false}})"},
      {{A::SlkList{}}, R"({"type":"SlkList"})"},
      {{A::SlkDetails{"k"}}, R"({"type":"SlkDetails","params":{"slk_id":"k"}})"},
      {{A::SlkRevoke{"k"}}, R"({"type":"SlkRevoke","params":{"slk_id":"k"}})"},
      {{A::SlkDelete{"k"}}, R"({"type":"SlkDelete","params":{"slk_id":"k"}})"},
      {{A::ApproveRequest{"r"}}, R"({"type":"ApproveRequest","params":{"request_id":"r"}})"},
      {{A::DenyRequest{"r"}}, R"({"type":"DenyRequest","params":{"request_id":"r"}})"},
      {{A::DeleteRequest{"r"}}, R"({"type":"DeleteRequest","params":{"request_id":"r"}})"},
      {{A::ListRequests{}}, R"({"type":"ListRequests"})"},
      {{A::AddressBookList{}}, R"({"type":"AddressBookList"})"},
      {{A::AddressBookAdd{"Ann", "Addr", std::string("solana"), std::nullopt}},
       R"({"type":"AddressBookAdd","params":{"name":"Ann","address":"Addr","network":"solana","memo":null}})"},
      {{A::AddressBookUpdate{-7, "Ann", "Addr", std::nullopt, std::string("note \"x\"")}},
       R"({"type":"AddressBookUpdate","params":{"id":-7,"name":"Ann","address":"Addr","network":null,"memo":"note \"x\""}})"},
      {{A::AddressBookDelete{7}}, R"({"type":"AddressBookDelete","params":{"id":7}})"},
      {{A::SlkUsageHistory{"k"}}, R"({"type":"SlkUsageHistory","params":{"slk_id":"k"}})"},
      {{A::WcConnect{"wc:abc@2?symKey=00"}}, R"({"type":"WcConnect","params":{"uri":"wc:abc@2?symKey=00"}})"},
      {{A::WcDisconnect{"t"}}, R"({"type":"WcDisconnect","params":{"topic":"t"}})"},
      {{A::WalletUpdateSettings{"w", std::nullopt, std::nullopt, std::nullopt}},
       R"({"type":"WalletUpdateSettings","params":{"wallet_id":"w","cluster":null,"custom_rpc_url":null,"auto_refresh_secs":null}})"},
      {{A::WalletRename{"w", "Ünïcode ✓"}},
       R"({"type":"WalletRename","params":{"wallet_id":"w","new_name":"Ünïcode ✓"}})"},
      {{A::WalletExportSeed{"w", "pw"}}, R"({"type":"WalletExportSeed","params":{"wallet_id":"w","password":"pw"}})"},
      {{A::WalletChangeProtection{"w", "old", "new", "keyfile", std::string("/k")}},
       R"({"type":"WalletChangeProtection","params":{"wallet_id":"w","old_password":"old","new_password":"new","protection_level":"keyfile","key_file_path":"/k"}})"},
      {{A::WalletCloseTokenAccount{"w", "TA"}},
       R"({"type":"WalletCloseTokenAccount","params":{"wallet_id":"w","token_account":"TA"}})"},
      {{A::WalletPin{"w", true}}, R"({"type":"WalletPin","params":{"wallet_id":"w","pinned":true}})"},
      {{A::WalletAirdrop{"w", 1.0}}, R"({"type":"WalletAirdrop","params":{"wallet_id":"w","amount_sol":1.0}})"},
      {{A::GetLogs{std::nullopt, std::nullopt}}, R"({"type":"GetLogs","params":{"limit":null,"level":null}})"},
      {{A::GetSettings{}}, R"({"type":"GetSettings"})"},
      {{A::UpdateSettings{R"({"theme":"mocha"})", std::nullopt}},
       R"({"type":"UpdateSettings","params":{"settings_json":"{\"theme\":\"mocha\"}"}})"},
      {{A::UpdateSettings{R"({"log_level":"warn"})", std::vector<std::string>{"log_level"}}},
       R"({"type":"UpdateSettings","params":{"settings_json":"{\"log_level\":\"warn\"}","changed":["log_level"]}})"},
      {{A::UpdateRpcOverrides{std::nullopt, std::nullopt, std::string("https://m")}},
       R"({"type":"UpdateRpcOverrides","params":{"devnet_rpc_url":null,"testnet_rpc_url":null,"mainnet_rpc_url":"https://m"}})"},
      {{A::RelayEnable{}}, R"({"type":"RelayEnable"})"},
      {{A::RelayDisable{}}, R"({"type":"RelayDisable"})"},
      {{A::RelayStatus{}}, R"({"type":"RelayStatus"})"},
      {{A::DaemonStatus{}}, R"({"type":"DaemonStatus"})"},
      {{A::DaemonShutdown{}}, R"({"type":"DaemonShutdown"})"},
      {{A::Subscribe{{"request_received", "shutdown"}}},
       R"({"type":"Subscribe","params":{"events":["request_received","shutdown"]}})"},
      {{A::WcApproveProposal{1733000000000123, "9b2f"}},
       R"({"type":"WcApproveProposal","params":{"proposal_id":1733000000000123,"wallet_id":"9b2f"}})"},
      {{A::WcRejectProposal{18446744073709551615u}},
       R"({"type":"WcRejectProposal","params":{"proposal_id":18446744073709551615}})"},
      {{A::WcSessionList{}}, R"({"type":"WcSessionList"})"},
      {{A::WcProposalList{}}, R"({"type":"WcProposalList"})"},
  };
}

// Every golden must write its text exactly and read back equal.
TEST(DaemonAction, EveryVariantWritesItsGoldenTextAndReadsBack) {
  const auto cases = goldens();
  std::set<std::size_t> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Records each variant's index. The count at the end proves every variant of
    // kDaemonActionCount has a golden.
    covered.insert(c.action.kind.index());
    EXPECT_EQ(zere_zover::to_json(c.action), c.json);
    auto back = zere_zover::daemon_action_from_text(c.json);
    // to_string adds the position to the message, so a failure shows where reading stopped.
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, c.action);
  }
  EXPECT_EQ(covered.size(), zere_zover::kDaemonActionCount);
}

// Each golden is rebuilt in three other forms that must all read back equal. One puts params
// before type among unknown members. One is the array form. One has tabs, a carriage return and
// spaces around it.
TEST(DaemonAction, ParamsBeforeTypeAndArrayFormReadAlike) {
  for (const auto& c : goldens()) {
    SCOPED_TRACE(c.json);
    const std::string type = "\"" + std::string(zere_zover::name(c.action)) + "\"";
    // `"params":` is 9 characters, so this takes everything after it. For
    // {"type":"WalletDetails","params":{"wallet_id":"w"}} that gives {"wallet_id":"w"}}. Unit
    // variants use null instead.
    const std::string params =
        zere_zover::is_unit(c.action) ? "null" : c.json.substr(c.json.find("\"params\":") + 9, std::string::npos);
    // Drops the last character, the outer object's closing brace, leaving {"wallet_id":"w"} in the
    // example above.
    const std::string params_value = zere_zover::is_unit(c.action) ? "null" : params.substr(0, params.size() - 1);
    for (const std::string& text : {
             R"({"x":[1,{"y":2}],"params":)" + params_value + R"(,"z":null,"type":)" + type + R"(,"w":1})",
             "[" + type + "," + params_value + "]",
             " \t{\"type\":" + type + ",\"params\":" + params_value + "}\r ",
         }) {
      auto back = zere_zover::daemon_action_from_text(text);
      ASSERT_TRUE(back.has_value()) << text << ": " << back.error().to_string();
      EXPECT_EQ(*back, c.action);
    }
  }
}

TEST(DaemonAction, UnknownVariantListsAllNamesInOrder) {
  auto r = zere_zover::daemon_action_from_text(R"({"type":"walletList"})");
  ASSERT_FALSE(r.has_value());
  // The error lists every variant name in backticks, separated by commas, after the unknown name.
  std::string want = "unknown variant `walletList`, expected one of ";
  const auto names = zere_zover::daemon_action_names();
  // The list must have 49 names, in the order daemon_action_names gives them.
  ASSERT_EQ(names.size(), 49u);
  for (std::size_t i = 0; i < names.size(); ++i) want += (i ? ", `" : "`") + std::string(names[i]) + "`";
  EXPECT_EQ(r.error().message, want);
  // Column 20 is the closing quote of "walletList", where the name ends.
  EXPECT_EQ(r.error().to_string(), want + " at line 1 column 20");
  EXPECT_TRUE(want.starts_with("unknown variant `walletList`, expected one of `WalletList`, `WalletDetails`, "
                               "`WalletCreate`, "));
  // The WalletConnect decisions and lists came after the first 45, which keep their places.
  EXPECT_TRUE(want.ends_with("`DaemonShutdown`, `Subscribe`, `WcApproveProposal`, `WcRejectProposal`, `WcSessionList`, "
                             "`WcProposalList`"));
}

// An outer-form failure case. A null message means the message is checked in another test and only
// the failure and its position are checked here.
struct Failure {
  const char* text;
  const char* message;
};

// Outer-form failures, message without position.
const Failure kOuterFailures[] = {
    {R"({"type":"WalletList","params":{}})", "invalid type: map, expected unit variant DaemonAction::WalletList"},
    {R"({"type":"WalletList","params":5})", "invalid type: integer `5`, expected unit variant DaemonAction::WalletList"},
    {R"({"type":"Subscribe"})", "missing field `params`"},
    {R"({"type":"GetLogs"})", "missing field `params`"},
    {R"({"type":"AddressBookDelete","params":{"id":3},"type":"WalletList"})", "duplicate field `type`"},
    {R"({"params":{},"params":{}})", "duplicate field `params`"},
    {R"({"type":"SlkList","params":null,"params":null})", "duplicate field `params`"},
    {R"({"params":{"id":3}})", "missing field `type`"},
    {R"({})", "missing field `type`"},
    {R"({"Type":"WalletList"})", "missing field `type`"},
    {R"({"type":5})", "expected value"},
    {R"({"type":null})", "expected value"},
    {R"({"type":["WalletList"]})", "expected value"},
    {R"({"type":{"WalletList":1}})", "invalid type: integer `1`, expected unit"},
    {R"({"type":"AddressBookDelete","params":[3]})",
     "invalid type: sequence, expected struct variant DaemonAction::AddressBookDelete"},
    {R"({"type":"AddressBookDelete","params":null})",
     "invalid type: null, expected struct variant DaemonAction::AddressBookDelete"},
    {R"({"type":"WalletRename","params":["w","n"]})",
     "invalid type: sequence, expected struct variant DaemonAction::WalletRename"},
    {R"({"type":"SlkRevoke","params":["k"]})", "invalid type: sequence, expected struct variant DaemonAction::SlkRevoke"},
    {R"(["WalletList"])", "invalid length 1, expected adjacently tagged enum DaemonAction"},
    {R"([])", "invalid length 0, expected adjacently tagged enum DaemonAction"},
    {R"(["WalletList",null,1])", "trailing characters"},
    {R"([5,null])", "invalid type: integer `5`, expected variant identifier"},
    {R"([{"WalletList":null},null])", "invalid type: map, expected variant identifier"},
    {R"(["Nope",null])", nullptr},  // unknown variant, checked above
    {R"("WalletList")", "invalid type: string \"WalletList\", expected adjacently tagged enum DaemonAction"},
    {R"(null)", "invalid type: null, expected adjacently tagged enum DaemonAction"},
    {R"(true)", "invalid type: boolean `true`, expected adjacently tagged enum DaemonAction"},
    {R"({"type":"WalletList"} {})", "trailing characters"},
    {R"({"type":"WalletList")", "EOF while parsing an object"},
};

// Even failures whose message is not compared must report a position.
TEST(DaemonAction, OuterFormFailures) {
  for (const auto& f : kOuterFailures) {
    SCOPED_TRACE(f.text);
    auto r = zere_zover::daemon_action_from_text(f.text);
    ASSERT_FALSE(r.has_value());
    if (f.message) {
      EXPECT_EQ(r.error().message, f.message);
    }
    EXPECT_TRUE(r.error().position.has_value());
  }
}

// Covers the outer forms that read successfully. Params may be null for a unit variant, and type
// may be a one-entry map naming a unit variant. Unknown members are skipped wherever they sit. The
// id reaches both i64 limits. The minimum is written as -max - 1 because 9223372036854775808 does
// not fit in a long long literal.
TEST(DaemonAction, AcceptedOuterForms) {
  struct Ok {
    const char* text;
    DaemonAction want;
  } cases[] = {
      {R"({"type":"WalletList","params":null})", {A::WalletList{}}},
      {R"({"params":null,"type":"DaemonStatus"})", {A::DaemonStatus{}}},
      {R"({"type":{"WalletList":null}})", {A::WalletList{}}},
      {R"(["WalletList",null])", {A::WalletList{}}},
      {R"({"x":1,"type":"AddressBookDelete","params":{"id":3}})", {A::AddressBookDelete{3}}},
      {R"({"type":"AddressBookDelete","x":1,"params":{"id":3}})", {A::AddressBookDelete{3}}},
      {R"({"type":"AddressBookDelete","params":{"id":3},"x":1})", {A::AddressBookDelete{3}}},
      {R"({"params":{"id":3},"type":"AddressBookDelete"})", {A::AddressBookDelete{3}}},
      {R"(["AddressBookDelete",{"id":3}])", {A::AddressBookDelete{3}}},
      {R"({"type":"AddressBookDelete","params":{"id":9223372036854775807}})",
       {A::AddressBookDelete{9223372036854775807LL}}},
      {R"({"type":"AddressBookDelete","params":{"id":-9223372036854775808}})",
       {A::AddressBookDelete{-9223372036854775807LL - 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = zere_zover::daemon_action_from_text(c.text);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(*r, c.want);
  }
}

// Params failures: each checked with "type" first and with "params" first.
struct ParamsFailure {
  // The variant name placed in "type".
  const char* type;
  // Raw JSON text placed in "params".
  const char* params;
  // The expected message without its position. It must be the same whichever member comes first.
  const char* message;
};

// Type and range errors are reported as soon as a member is read, before any missing field. So
// SlkCreate with only a bad max_amount_per_tx reports that, not the missing name. -0 and 1e3 count
// as floating point. 2^63 is an integer beyond i64, while 2^64 is read as floating point. Amounts
// must be strings.
const ParamsFailure kParamsFailures[] = {
    // contacts
    {"AddressBookDelete", R"({"id":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
    {"AddressBookDelete", R"({"id":1.5})", "invalid type: floating point `1.5`, expected i64"},
    {"AddressBookDelete", R"({"id":-0})", "invalid type: floating point `-0.0`, expected i64"},
    {"AddressBookDelete", R"({"id":1e3})", "invalid type: floating point `1000.0`, expected i64"},
    {"AddressBookDelete", R"({"id":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected i64"},
    {"AddressBookDelete", R"({"id":"3"})", "invalid type: string \"3\", expected i64"},
    {"AddressBookDelete", R"({})", "missing field `id`"},
    {"AddressBookDelete", R"({"id":1,"id":2})", "duplicate field `id`"},
    {"AddressBookUpdate", R"({"id":"1","name":"a","address":"b"})", "invalid type: string \"1\", expected i64"},
    {"AddressBookAdd", R"({"name":"a"})", "missing field `address`"},
    {"AddressBookAdd", R"({"name":"a","address":"b","network":5})", "invalid type: integer `5`, expected a string"},
    // WalletConnect decisions
    {"WcApproveProposal", R"({"proposal_id":-1,"wallet_id":"w"})", "invalid value: integer `-1`, expected u64"},
    {"WcApproveProposal", R"({"proposal_id":"7","wallet_id":"w"})", "invalid type: string \"7\", expected u64"},
    {"WcApproveProposal", R"({"proposal_id":7})", "missing field `wallet_id`"},
    {"WcRejectProposal", R"({})", "missing field `proposal_id`"},
    // wallet management
    {"WalletDetails", R"({"Wallet_id":"w"})", "missing field `wallet_id`"},
    {"UnlockWallet", R"({"wallet_id":"w","password":null})", "invalid type: null, expected a string"},
    {"WalletPin", R"({"wallet_id":"w","pinned":"true"})", "invalid type: string \"true\", expected a boolean"},
    {"WalletUpdateSettings", R"({"wallet_id":"w","auto_refresh_secs":-1})", "invalid value: integer `-1`, expected u64"},
    {"WalletUpdateSettings", R"({"wallet_id":"w","auto_refresh_secs":1.5})",
     "invalid type: floating point `1.5`, expected u64"},
    {"WalletRename", R"({"wallet_id":"a","wallet_id":null,"new_name":"x"})", "duplicate field `wallet_id`"},
    {"WalletChangeProtection", R"({"wallet_id":"w"})", "missing field `old_password`"},
    {"WalletCreate", R"({"password":null})", "missing field `name`"},
    {"WalletImport", R"({"name":"a","network":"sol","account_index":4294967296})",
     "invalid value: integer `4294967296`, expected u32"},
    {"WalletImport", R"({"name":"a","network":"sol","derivation_type":4})",
     "invalid type: integer `4`, expected a string"},
    // funds
    {"WalletSend", R"({"wallet_id":"w","recipient":"r","amount":0.5})",
     "invalid type: floating point `0.5`, expected a string"},
    {"WalletSend", R"(["w","r","1"])", "invalid type: sequence, expected struct variant DaemonAction::WalletSend"},
    // The earlier send named back is read like the commands' other optional texts.
    {"WalletSend", R"({"wallet_id":"w","recipient":"r","amount":"1","send_despite":5})",
     "invalid type: integer `5`, expected a string"},
    {"WalletTokenSend", R"({"wallet_id":"w","mint":"m","recipient":"r","amount":"1","send_despite":true})",
     "invalid type: boolean `true`, expected a string"},
    {"WalletAirdrop", R"({"wallet_id":"w","amount_sol":"1"})", "invalid type: string \"1\", expected f64"},
    {"WalletAirdrop", R"({"wallet_id":"w","amount_sol":null})", "invalid type: null, expected f64"},
    {"WalletAirdrop", R"({"wallet_id":"w"})", "missing field `amount_sol`"},
    {"WalletSwap", R"({"wallet_id":"w","input_mint":"i","output_mint":"o","amount":"1","slippage_bps":65536})",
     "invalid value: integer `65536`, expected u16"},
    {"WalletSwap", R"({"wallet_id":"w","input_mint":"i","output_mint":"o","amount":"1","slippage_bps":-1})",
     "invalid value: integer `-1`, expected u16"},
    {"WalletSwap", R"({"wallet_id":"w","input_mint":"i","output_mint":"o","amount":"1","slippage_bps":0.5})",
     "invalid type: floating point `0.5`, expected u16"},
    {"WalletSwap", R"({"slippage_bps":null,"slippage_bps":50})", "duplicate field `slippage_bps`"},
    {"WalletTransactions", R"({"wallet_id":"w","limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
    {"WalletTransactions", R"({"wallet_id":"w","limit":50.0})", "invalid type: floating point `50.0`, expected u32"},
    {"WalletTokenSend", R"({"wallet_id":"w","recipient":"r"})", "missing field `mint`"},
    // system
    {"UpdateSettings", R"({"settings_json":{"theme":"latte"}})", "invalid type: map, expected a string"},
    {"Subscribe", R"({"events":null})", "invalid type: null, expected a sequence"},
    {"Subscribe", R"({"events":["request_received",5]})", "invalid type: integer `5`, expected a string"},
    {"Subscribe", R"({})", "missing field `events`"},
    {"GetLogs", R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
    {"GetLogs", R"({"limit":"50"})", "invalid type: string \"50\", expected u32"},
    {"WcConnect", R"({"uri":"a","uri":"b"})", "duplicate field `uri`"},
    {"WcConnect", R"({"url":"a"})", "missing field `uri`"},
    // keys
    {"SlkCreate", R"({"name":"n"})", "missing field `wallet_ids`"},
    {"SlkCreate", R"({"name":"n","wallet_ids":[],"all_wallets":true,"duration_secs":3600.5})",
     "invalid type: floating point `3600.5`, expected i64"},
    {"SlkCreate", R"({"name":"n","can_send":1})", "invalid type: integer `1`, expected a boolean"},
    {"SlkCreate", R"({"max_amount_per_tx":1.5})", "invalid type: floating point `1.5`, expected a string"},
    {"SlkCreate", R"({"max_slippage_bps":65536})", "invalid value: integer `65536`, expected u16"},
    {"SlkCreate", R"({"max_slippage_bps":-1})", "invalid value: integer `-1`, expected u16"},
    {"SlkCreate", R"({"whitelist":"R"})", "invalid type: string \"R\", expected a sequence"},
    {"SlkCreate", R"({"whitelist":[1]})", "invalid type: integer `1`, expected a string"},
    {"SlkCreate", R"({"token_constraints":[]})", "invalid type: sequence, expected a map"},
    {"SlkRevoke", R"({"SLK_ID":"k"})", "missing field `slk_id`"},
    {"SlkRevoke", R"({"slk_id":"a","slk_id":"a"})", "duplicate field `slk_id`"},
    {"ApproveRequest", R"({"request_id":5})", "invalid type: integer `5`, expected a string"},
};

// Holds every required SlkCreate member except token_constraints, with the object left unclosed.
// Each use appends the rest and the closing braces.
const char* kFullSlkCreate =
    R"({"name":"n","wallet_ids":[],"all_wallets":true,"duration_secs":0,"can_balance":true,"can_receive":true,)"
    R"("can_send":false,"can_send_tokens":false,"can_swap":false,"can_sign":false,"whitelist":[],)"
    R"("allowed_tokens":[],"denied_tokens":[])";

// Each failure is built twice, with type first and with params first. The message must not depend
// on member order.
TEST(DaemonAction, ParamsFailuresInBothMemberOrders) {
  for (const auto& f : kParamsFailures) {
    SCOPED_TRACE(std::string(f.type) + " " + f.params);
    const std::string type_first = R"({"type":")" + std::string(f.type) + R"(","params":)" + f.params + "}";
    const std::string params_first = R"({"params":)" + std::string(f.params) + R"(,"type":")" + f.type + "\"}";
    for (const auto& text : {type_first, params_first}) {
      auto r = zere_zover::daemon_action_from_text(text);
      ASSERT_FALSE(r.has_value()) << text;
      EXPECT_EQ(r.error().message, f.message) << text;
      EXPECT_TRUE(r.error().position.has_value());
    }
  }
}

// Members left out default to false or to empty. token_constraints is still required, though an
// empty map is accepted.
TEST(DaemonAction, SlkCreateDefaultsAndRequiredContainers) {
  auto r = zere_zover::daemon_action_from_text(std::string(R"({"type":"SlkCreate","params":)") + kFullSlkCreate +
                                               R"(,"token_constraints":{}}})");
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  const auto& slk = std::get<A::SlkCreate>(r->kind);
  EXPECT_FALSE(slk.fallback_to_approval);
  EXPECT_FALSE(slk.all_addresses);
  EXPECT_FALSE(slk.max_amount_per_tx || slk.total_amount || slk.max_slippage_bps);
  EXPECT_TRUE(slk.token_constraints.empty());

  // Appending only "}}" closes the params and the outer object without token_constraints.
  auto missing = zere_zover::daemon_action_from_text(std::string(R"({"type":"SlkCreate","params":)") +
                                                     kFullSlkCreate + "}}");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "missing field `token_constraints`");
}

// Null and a missing member read alike. Unknown members inside params are ignored, and empty
// strings are accepted. The u32 and u64 maximums are accepted, and an integer or exponent form
// reads as f64, so 2e-1 gives 0.2. settings_json is kept as text without being parsed.
TEST(DaemonAction, OptionalFieldsReadNullAndMissingAlike) {
  struct Case {
    const char* text;
    DaemonAction want;
  } cases[] = {
      {R"({"type":"WalletCreate","params":{"name":"","network":""}})", {A::WalletCreate{"", std::nullopt, ""}}},
      {R"({"type":"WalletCreate","params":{"name":"a","password":null,"network":"x"}})",
       {A::WalletCreate{"a", std::nullopt, "x"}}},
      {R"({"type":"WalletImport","params":{"name":"a","network":"sol"}})",
       {A::WalletImport{"a", std::nullopt, std::nullopt, std::nullopt, "sol", std::nullopt, std::nullopt}}},
      {R"({"type":"WalletImport","params":{"name":"a","network":"sol","derivation_type":null,"account_index":null}})",
       {A::WalletImport{"a", std::nullopt, std::nullopt, std::nullopt, "sol", std::nullopt, std::nullopt}}},
      {R"({"type":"WalletSwap","params":{"wallet_id":"w","input_mint":"i","output_mint":"o","amount":""}})",
       {A::WalletSwap{"w", "i", "o", "", std::nullopt, std::nullopt}}},
      {R"({"type":"WalletTransactions","params":{"wallet_id":"w"}})", {A::WalletTransactions{"w", {}, {}}}},
      {R"({"type":"WalletTransactions","params":{"wallet_id":"w","limit":4294967295,"offset":0}})",
       {A::WalletTransactions{"w", 4294967295u, 0u}}},
      {R"({"type":"WalletUpdateSettings","params":{"wallet_id":"w","auto_refresh_secs":18446744073709551615}})",
       {A::WalletUpdateSettings{"w", {}, {}, 18446744073709551615ull}}},
      {R"({"type":"GetLogs","params":{}})", {A::GetLogs{}}},
      {R"({"type":"GetLogs","params":{"limit":0,"level":"ERROR"}})", {A::GetLogs{0u, std::string("ERROR")}}},
      {R"({"type":"UpdateRpcOverrides","params":{}})", {A::UpdateRpcOverrides{}}},
      {R"({"type":"UpdateSettings","params":{"settings_json":"not json"}})", {A::UpdateSettings{"not json", std::nullopt}}},
      {R"({"type":"Subscribe","params":{"events":[]}})", {A::Subscribe{}}},
      {R"({"type":"WcDisconnect","params":{"topic":"t","session":"s"}})", {A::WcDisconnect{"t"}}},
      {R"({"type":"WalletDetails","params":{"wallet_id":"w","extra":[1,{"a":[]}]}})", {A::WalletDetails{"w"}}},
      {R"({"type":"WalletCloseTokenAccount","params":{"mint":"m","wallet_id":"w","token_account":"t"}})",
       {A::WalletCloseTokenAccount{"w", "t"}}},
      {R"({"type":"AddressBookUpdate","params":{"id":1,"name":"a","address":"b","network":null}})",
       {A::AddressBookUpdate{1, "a", "b", std::nullopt, std::nullopt}}},
      {R"({"type":"WalletAirdrop","params":{"wallet_id":"w","amount_sol":1}})", {A::WalletAirdrop{"w", 1.0}}},
      {R"({"type":"WalletAirdrop","params":{"wallet_id":"w","amount_sol":2e-1}})", {A::WalletAirdrop{"w", 0.2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = zere_zover::daemon_action_from_text(c.text);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(*r, c.want);
  }
}

// These values must come back bit for bit, so to_json writes enough digits to restore each double.
TEST(DaemonAction, AirdropAmountRoundTripsAndNonFiniteIsRefused) {
  for (double x : {0.1, 1e-9, 123456.789, 5e20, 2.5e-7}) {
    DaemonAction a{A::WalletAirdrop{"w", x}};
    auto back = zere_zover::daemon_action_from_text(zere_zover::to_json(a));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::get<A::WalletAirdrop>(back->kind).amount_sol, x);
  }
  DaemonAction inf{A::WalletAirdrop{"w", std::numeric_limits<double>::infinity()}};
  // Infinity is written as null. Reading then fails, because amount_sol refuses null.
  EXPECT_EQ(zere_zover::to_json(inf), R"({"type":"WalletAirdrop","params":{"wallet_id":"w","amount_sol":null}})");
  EXPECT_FALSE(zere_zover::daemon_action_from_text(zere_zover::to_json(inf)).has_value());
}

TEST(DaemonAction, PositionsPointAtTheFault) {
  struct Case {
    const char* text;
    const char* full;
  } cases[] = {
      {R"({"type":"Subscribe"})", "missing field `params` at line 1 column 20"},
      {R"({"type":"WalletPin","params":{"wallet_id":"w","pinned":"yes"}})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 60"},
      {"{\"type\":\"SlkList\",\n\"type\":\"SlkList\"}", "duplicate field `type` at line 2 column 6"},
      {R"({"params":{"id":"x"},"type":"AddressBookDelete"})",
       "invalid type: string \"x\", expected i64 at line 1 column 47"},
  };
  for (const auto& c : cases) {
    auto r = zere_zover::daemon_action_from_text(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.full) << c.text;
  }
}

// Credentials show as [REDACTED], wrapped in Some when present, and an absent one shows as None.
// The other strings are quoted. A unit variant prints as its bare name, and a float prints as 1.0.
TEST(DaemonAction, DebugTextRedactsCredentials) {
  const std::pair<DaemonAction, std::string> cases[] = {
      {{A::WalletCreate{"main", std::string("hunter2"), "solana"}},
       R"(WalletCreate { name: "main", password: Some([REDACTED]), network: "solana" })"},
      {{A::WalletCreate{"main", std::nullopt, "solana"}},
       R"(WalletCreate { name: "main", password: None, network: "solana" })"},
      {{A::WalletImport{"i", std::string("abandon x"), std::string("5Kb8"), std::string("pw"), "sol",
                        std::string("LedgerLive"), 2u}},
       R"(WalletImport { name: "i", seed_phrase: Some([REDACTED]), private_key: Some([REDACTED]), password: Some([REDACTED]), network: "sol", derivation_type: Some("LedgerLive"), account_index: Some(2) })"},
      {{A::UnlockWallet{"w", "hunter2"}}, R"(UnlockWallet { wallet_id: "w", password: [REDACTED] })"},
      {{A::WalletChangeProtection{"w", "o", "n", "password", std::nullopt}},
       R"(WalletChangeProtection { wallet_id: "w", old_password: [REDACTED], new_password: [REDACTED], protection_level: "password", key_file_path: None })"},
      {{A::WcConnect{"wc:x?symKey=ab"}}, R"(WcConnect { uri: [REDACTED] })"},
      {{A::UpdateSettings{R"({"relay_secret":"s"})", std::nullopt}},
       R"(UpdateSettings { settings_json: [REDACTED], changed: None })"},
      {{A::UpdateSettings{R"({"relay_secret":"s"})", std::vector<std::string>{"hide_balance"}}},
       R"(UpdateSettings { settings_json: [REDACTED], changed: Some(["hide_balance"]) })"},
      {{A::WalletList{}}, "WalletList"},
      {{A::WalletAirdrop{"w", 1.0}}, R"(WalletAirdrop { wallet_id: "w", amount_sol: 1.0 })"},
  };
  for (const auto& [action, want] : cases) EXPECT_EQ(zere_zover::debug_text(action), want);
}

// The actions are built with default fields, so the answer depends on the variant alone, not on
// what its fields hold.
TEST(DaemonAction, SecretCarryingActions) {
  EXPECT_TRUE(zere_zover::carries_secret({A::UnlockWallet{}}));
  EXPECT_TRUE(zere_zover::carries_secret({A::WalletImport{}}));
  EXPECT_TRUE(zere_zover::carries_secret({A::WalletExportSeed{}}));
  EXPECT_FALSE(zere_zover::carries_secret({A::WalletList{}}));
  EXPECT_FALSE(zere_zover::carries_secret({A::WalletSend{}}));
}

}  // namespace
