/*
 * Tests the helpers that build agent responses. It checks how raw history JSON becomes TxRecord
 * values, with entries that fail to convert being dropped. It checks exact SOL and token amount
 * texts, and the SLK info built from a key, including its status by time, remaining budget, wallet
 * lookup and token constraints. It also checks the fixed daemon error messages and the rendered
 * approval texts for agents and for the command line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/slk_validation_error.hpp"
#include "json/parse.hpp"
#include "proto/amount_text.hpp"
#include "proto/daemon_texts.hpp"
#include "proto/render_texts.hpp"
#include "proto/slk_info.hpp"
#include "proto/tx_history.hpp"

namespace {

using namespace std::chrono_literals;
using zere_zover::TxRecord;

// Each text is dereferenced after parsing, so every input must be valid JSON; the values keep
// their input order.
std::vector<vorn_json::Value> values(std::initializer_list<std::string_view> texts) {
  std::vector<vorn_json::Value> out;
  for (auto t : texts) out.push_back(*vorn_json::parse(t));
  return out;
}

// Entries that fail to convert are skipped rather than failing the whole list, and the ones kept
// stay in input order.
TEST(TxRecordsFromHistory, KeepsWhatConvertsInOrder) {
  // Both the object form and a nine-value array form convert. The unknown "slot" key is ignored, a
  // bare string is dropped, and an array of eight values is dropped.
  const auto history = values({
      R"({"signature":"a","timestamp":1700000000,"direction":"Sent","amount":"0.000000005","counterparty":"X",)"
      R"("token_mint":null,"token_symbol":null,"memo":"hi","success":true,"slot":5})",
      R"({"signature":"b","timestamp":null,"direction":"Sent","amount":"1","success":true})",   // no time: dropped
      R"({"signature":"c","timestamp":1.5,"direction":"Sent","amount":"1","success":true})",    // fraction: dropped
      R"({"signature":"d","timestamp":2,"direction":"Sent","amount":1.5,"success":true})",      // float amount: dropped
      R"(["e",3,"Unknown","",null,null,null,null,false])",
      R"(["f",3,"Unknown","",null,null,null,false])",                                           // eight values: dropped
      R"("g")",
      R"({"signature":"h","timestamp":4,"direction":"Received","amount":"2.000000000","success":false})",
  });
  const auto records = zere_zover::tx_records_from_history(history);
  ASSERT_EQ(records.size(), 3u);
  // A null token_mint becomes nullopt, and the amount text "0.000000005" is kept verbatim.
  EXPECT_EQ(records[0], (TxRecord{"a", 1700000000, "Sent", "0.000000005", "X", std::nullopt, std::nullopt, "hi", true}));
  EXPECT_EQ(records[1].signature, "e");
  // Keys that are missing from the object become nullopt, and success false is kept.
  EXPECT_EQ(records[2], (TxRecord{"h", 4, "Received", "2.000000000", std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, false}));
  EXPECT_TRUE(zere_zover::tx_records_from_history({}).empty());
}

// These rows carry integer amounts, which are turned into nine-place text (1500000000 →
// "1.500000000"). A null amount gives "" and a null timestamp gives 0, whereas in the test above a
// null timestamp with a string amount dropped the entry. The negative amount -5 drops s3.
TEST(TxRecordsFromHistory, StoredRowsReachAgents) {
  const auto rows = values({
      R"({"signature":"s1","direction":"sent","amount":1500000000,"counterparty":"C","timestamp":1700000000,"success":true})",
      R"({"signature":"s2","direction":"received","amount":null,"counterparty":null,"timestamp":null,"success":false})",
      R"({"signature":"s3","direction":"sent","amount":-5,"counterparty":null,"timestamp":1,"success":true})",
  });
  const auto records = zere_zover::tx_records_from_history(rows);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (TxRecord{"s1", 1700000000, "sent", "1.500000000", "C", std::nullopt, std::nullopt,
                                  std::nullopt, true}));
  EXPECT_EQ(records[1], (TxRecord{"s2", 0, "received", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  false}));
}

TEST(AmountText, ExactNinePlacesAndTokenDecimals) {
  // SOL text always has nine decimal places, and the integer part grows as needed up to the u64
  // maximum, 18446744073709551615 → "18446744073.709551615".
  EXPECT_EQ(zere_zover::sol_amount_text(0), "0.000000000");
  EXPECT_EQ(zere_zover::sol_amount_text(1), "0.000000001");
  EXPECT_EQ(zere_zover::sol_amount_text(1'500'000'000), "1.500000000");
  EXPECT_EQ(zere_zover::sol_amount_text(18446744073709551615ull), "18446744073.709551615");
  EXPECT_EQ(zere_zover::token_amount_text(1'500'000, 6), "1.500000");
  EXPECT_EQ(zere_zover::token_amount_text(5, 6), "0.000005");
  // With zero decimals no point is written.
  EXPECT_EQ(zere_zover::token_amount_text(42, 0), "42");
  EXPECT_EQ(zere_zover::token_amount_text(0, 9), "0.000000000");
  // short_id gives the first four hex digits in lowercase even for uppercase input.
  EXPECT_EQ(zere_zover::short_id(*vorn_codec::parse_uuid("1B4E28BA-2FA1-11D2-883F-0016D3CCA427")), "1b4e");
}

// The token constraint for "M" has four parts, and the SLK info below keeps only three of them,
// dropping "0.5". amount_used has ten decimal places, one more than SOL text.
vorn_core::Slk sample_key() {
  vorn_core::Slk k;
  k.id = *vorn_codec::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  k.token = "slk_secret";
  k.name = "bot";
  k.wallet_ids = {*vorn_codec::parse_uuid("1b4e28ba-2fa1-11d2-883f-0016d3cca427"),
                  *vorn_codec::parse_uuid("0a1b28ba-2fa1-11d2-883f-0016d3cca427")};
  k.permissions.can_send = true;
  k.permissions.can_send_tokens = true;
  k.permissions.can_swap = true;
  k.constraints.total_amount = "2";
  k.constraints.token_constraints = {{"M", {"1", std::nullopt, "0.5", {"R"}}}};
  k.amount_used = "0.0000000015";
  k.valid_from = *vorn_codec::parse_rfc3339("2025-03-01T00:00:00.5Z");
  k.valid_until = *vorn_codec::parse_rfc3339("2025-03-02T00:00:00.123456Z");
  return k;
}

// The lookup knows only the first wallet.
TEST(SlkInfoData, BuiltFromTheKey) {
  const auto key = sample_key();
  const zere_zover::WalletLookup lookup = [](const vorn_codec::Uuid& id) -> std::optional<zere_zover::SlkWalletInfo> {
    // The lookup answers with an empty id, yet the info below shows the full uuid, so the key's
    // own wallet id is used.
    if (zere_zover::short_id(id) == "1b4e") return zere_zover::SlkWalletInfo{"", "main", "Addr"};
    return std::nullopt;
  };
  // Passing valid_until as the time still gives Active, so that end is inclusive; one nanosecond
  // later is Expired.
  const auto info = zere_zover::slk_info_data(key, key.valid_until, lookup);
  EXPECT_EQ(info.name, "bot");
  EXPECT_EQ(info.status, "Active");
  // 2 minus 0.0000000015 is exactly 1.9999999985; the nine-place result is 1.999999998, below the
  // exact value. amount_used is echoed unchanged.
  EXPECT_EQ(info.remaining_budget, "1.999999998");
  EXPECT_EQ(info.total_budget, "2");
  EXPECT_EQ(info.amount_used, "0.0000000015");
  // Times are written with a +00:00 offset: .5 s shows as ".500" and .123456 s keeps all six
  // digits.
  EXPECT_EQ(info.valid_from, "2025-03-01T00:00:00.500+00:00");
  EXPECT_EQ(info.valid_until, "2025-03-02T00:00:00.123456+00:00");
  ASSERT_EQ(info.wallets.size(), 2u);
  EXPECT_EQ(info.wallets[0], (zere_zover::SlkWalletInfo{"1b4e28ba-2fa1-11d2-883f-0016d3cca427", "main", "Addr"}));
  // A wallet the lookup does not know still appears, with its uuid and an empty name and address.
  EXPECT_EQ(info.wallets[1], (zere_zover::SlkWalletInfo{"0a1b28ba-2fa1-11d2-883f-0016d3cca427", "", ""}));
  EXPECT_TRUE(info.can_send && info.can_send_tokens && info.can_swap);
  EXPECT_EQ(info.token_constraints.at("M"), (zere_zover::TokenConstraintInput{"1", std::nullopt, {"R"}}));
  EXPECT_FALSE(info.max_slippage_bps);

  EXPECT_EQ(zere_zover::slk_info_data(key, key.valid_until + 1ns).status, "Expired");
  EXPECT_EQ(zere_zover::slk_info_data(key, key.valid_from - 1ns).status, "Pending");
  auto revoked = key;
  revoked.revoked = true;
  // Revoked wins even at valid_from, where the key would otherwise be Active.
  EXPECT_EQ(zere_zover::slk_info_data(revoked, key.valid_from).status, "Revoked");
  auto no_total = key;
  no_total.constraints.total_amount.reset();
  // Without a total budget there is no remaining budget.
  EXPECT_FALSE(zere_zover::slk_info_data(no_total, key.valid_from).remaining_budget);
  EXPECT_EQ(zere_zover::slk_info_data(no_total, key.valid_from).wallets[0].name, "");
}

TEST(DaemonTexts, FixedMessages) {
  EXPECT_EQ(zere_zover::message_too_large(), "Message too large (max 1048576 bytes)");
  // The limit is inclusive: exactly 1048576 bytes fits.
  EXPECT_TRUE(zere_zover::request_line_fits(1'048'576));
  EXPECT_FALSE(zere_zover::request_line_fits(1'048'577));
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {std::string(zere_zover::kRequestDenied), "Request denied by user"},
      {std::string(zere_zover::kRequestTimedOut), "Request timed out waiting for approval (5 minutes)"},
      {std::string(zere_zover::kRequestCancelled), "Request cancelled (approval channel dropped)"},
      {std::string(zere_zover::kSlkNotFoundOrInvalid), "SLK not found or invalid"},
      {std::string(zere_zover::kSlkCreationNeedsApproval),
       "SLK creation requires human approval. Use the TUI or Web UI to approve."},
      {zere_zover::invalid_request("missing field `type`"), "Invalid request: missing field `type`"},
      {zere_zover::failed_to_store_request("db"), "Failed to store request: db"},
      {zere_zover::slk_not_active(vorn_core::SlkStatus::Expired), "SLK is Expired, not active"},
      {zere_zover::slk_not_active(vorn_core::SlkStatus::Pending), "SLK is Pending, not active"},
      {zere_zover::slk_lookup_failed("db"), "SLK lookup failed: db"},
      {zere_zover::failed_to_look_up_slk("db"), "Failed to look up SLK: db"},
      {zere_zover::failed_to_list_slks("db"), "Failed to list SLKs: db"},
      {zere_zover::failed_to_revoke_slk("db"), "Failed to revoke SLK: db"},
      {zere_zover::not_supported_via_relay("wallet_sessions"), "Operation 'wallet_sessions' is not supported via relay"},
      {zere_zover::wallet_not_found("1b4e"), "Wallet '1b4e' not found"},
      {zere_zover::invalid_amount("abc"), "Invalid amount: abc"},
      {zere_zover::failed_to_list_address_book("db"), "Failed to list address book: db"},
      {zere_zover::failed_to_add_contact("db"), "Failed to add contact: db"},
      {zere_zover::rpc_error("timeout"), "RPC error: timeout"},
  };
  // Each row compares a built text with the wording agents and users see.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(RenderTexts, AgentAndCommandLineWordings) {
  using zere_zover::Audience;
  // The Agent wording appends how to use the token, while the CommandLine wording ends with a
  // newline instead.
  EXPECT_EQ(zere_zover::render_slk_created(true, "tok", "ok", Audience::Agent),
            "SLK APPROVED: ok\nToken: tok\n\nUse this token in the 'slk' field of wallet_receive or wallet_send for "
            "autonomous execution.");
  EXPECT_EQ(zere_zover::render_slk_created(true, "tok", "ok", Audience::CommandLine), "SLK APPROVED: ok\nToken: tok\n");
  // When approved without a token, the agent is told that no token came back.
  EXPECT_EQ(zere_zover::render_slk_created(true, std::nullopt, "ok", Audience::Agent),
            "SLK APPROVED but no token returned: ok");
  EXPECT_EQ(zere_zover::render_slk_created(false, std::nullopt, "no", Audience::CommandLine), "SLK DENIED: no\n");
  EXPECT_EQ(zere_zover::render_slk_revoked(false, "SLK not found"), "SLK revocation failed: SLK not found");
  EXPECT_EQ(zere_zover::render_slk_revoked(true, "SLK revoked"), "SLK revoked: SLK revoked");
  EXPECT_EQ(zere_zover::render_wc_result(true, "m"), "OK: m");
  EXPECT_EQ(zere_zover::render_wc_result(false, ""), "ERROR: ");
  using E = vorn_core::SlkValidationError;
  EXPECT_EQ(zere_zover::render_slk_validation_error(E{E::TokenMintDenied{"M"}}),
            "SLK ERROR: Token M is explicitly denied by SLK");
}

}  // namespace
