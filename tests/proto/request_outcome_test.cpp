/*
 * Checks two summaries drawn from messages. request_details turns a parsed request into a JSON
 * object of what it would do, and execution_outcome turns a response into success, signature and
 * error. Both helpers parse text first, fail the test on unreadable input, and compare compact
 * JSON whose keys, in every expected text, appear in alphabetical order.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/write.hpp"
#include "proto/request_outcome.hpp"

namespace {

using zere_zover::McpRequest;
using zere_zover::McpResponse;

// On a parse failure this returns an empty string, so the comparison fails too. EXPECT rather than
// ASSERT lets the remaining cases still run.
std::string details_of(std::string_view request_json) {
  auto request = zere_zover::mcp_request_from_text(request_json);
  EXPECT_TRUE(request.has_value()) << request_json;
  return request ? vorn_json::to_compact(zere_zover::request_details(*request)) : std::string();
}

std::string outcome_of(std::string_view response_json) {
  auto response = zere_zover::mcp_response_from_text(response_json);
  EXPECT_TRUE(response.has_value()) << response_json;
  return response ? vorn_json::to_compact(zere_zover::to_value(zere_zover::execution_outcome(*response))) : std::string();
}

// A plain send's details gain "token":"SOL", and a swap without a platform shows platform null. A
// key request's true flags collapse into a permissions list (can_send and can_sign give
// ["send","sign"]). Its constraints come out as token_limits with an unset total_budget written
// null, and unset limits as null. Requests whose only payload is a key token or pairing URI give
// {}, so the secret stays out of the details.
TEST(RequestDetails, NameWhatTheRequestDoesAndNoSecret) {
  struct Case {
    std::string_view request;
    std::string_view details;
  };
  const Case cases[] = {
      {R"({"type":"wallet_send","request_id":"r","wallet_name":"Cold","recipient":"FZF5","amount":"1.75"})",
       R"({"amount":"1.75","recipient":"FZF5","token":"SOL","wallet":"Cold"})"},
      {R"({"type":"wallet_token_send","request_id":"r","wallet_name":"Cold","mint":"M","recipient":"R","amount":"3"})",
       R"({"amount":"3","recipient":"R","token":"M","wallet":"Cold"})"},
      {R"({"type":"wallet_swap","request_id":"r","wallet_name":"W","input_mint":"A","output_mint":"B","amount":"2","slippage_bps":75})",
       R"({"amount":"2","input_mint":"A","output_mint":"B","platform":null,"slippage_bps":75,"wallet":"W"})"},
      // Every field a contact would be stored with.
      {R"({"type":"address_book_add","request_id":"r","name":"Al","address":"A","network":"solana","memo":"m"})",
       R"({"address":"A","memo":"m","name":"Al","network":"solana"})"},
      // A key's grants, wallets, limits, token limits and duration: all that the key would allow.
      {R"({"type":"request_slk","request_id":"r","name":"k","wallet_names":[],"can_balance":false,"can_receive":false,)"
       R"("can_send":true,"can_sign":true,"whitelist":[],"duration_secs":60,"allowed_tokens":["M"],"denied_tokens":["D"],)"
       R"("token_constraints":{"M":{"max_amount_per_tx":"1","recipient_whitelist":["R"]}},"max_slippage_bps":30})",
       R"({"allowed_tokens":["M"],"denied_tokens":["D"],"duration_secs":60,"max_amount_per_tx":null,)"
       R"("max_slippage_bps":30,"name":"k","permissions":["send","sign"],)"
       R"("token_limits":{"M":{"max_amount_per_tx":"1","recipient_whitelist":["R"],"total_budget":null}},)"
       R"("total_amount":null,"wallets":[],"whitelist":[]})"},
      // Key tokens and pairing URIs are secrets.
      {R"({"type":"get_slk_info","request_id":"r","token":"slk_secret"})", R"({})"},
      {R"({"type":"slk_revoke","request_id":"r","token":"slk_secret"})", R"({})"},
      {R"({"type":"wc_connect","request_id":"r","uri":"wc:abc@2?symKey=secret"})", R"({})"},
  };
  for (const auto& c : cases) EXPECT_EQ(details_of(c.request), c.details) << c.request;
}

// A transaction result copies its three fields. An error response becomes a failure with its
// message as the error. A response that carries no outcome, like a wallet list, counts as success
// with both others null. A swap that succeeded but reports extra cost in error stays a success and
// keeps that text.
TEST(ExecutionOutcome, FailureIsNeverSuccess) {
  struct Case {
    std::string_view response;
    std::string_view outcome;
  };
  const Case cases[] = {
      {R"({"type":"transaction_result","request_id":"r","success":true,"signature":"Sig","error":null})",
       R"({"error":null,"signature":"Sig","success":true})"},
      {R"({"type":"transaction_result","request_id":"r","success":false,"signature":null,"error":"Wallet is locked"})",
       R"({"error":"Wallet is locked","signature":null,"success":false})"},
      {R"({"type":"error","request_id":"r","message":"Wallet 'x' not found"})",
       R"({"error":"Wallet 'x' not found","signature":null,"success":false})"},
      {R"({"type":"wallet_list","request_id":"r","wallets":[]})", R"({"error":null,"signature":null,"success":true})"},
      // A swap that went keeps what it cost beyond its quote, which its answer says in `error`.
      {R"j({"type":"swap_result","request_id":"r","success":true,"signature":"Sig",)j"
       R"j("error":"It cost 0.004 SOL beyond its quote (a priority fee or tip)","input_mint":"A","output_mint":"B",)j"
       R"j("input_amount":"1","output_amount":null,"price_impact":null,"platform":null,"platform_fee_bps":0})j",
       R"j({"error":"It cost 0.004 SOL beyond its quote (a priority fee or tip)","signature":"Sig","success":true})j"},
  };
  // Each response must summarize to exactly its expected compact text.
  for (const auto& c : cases) EXPECT_EQ(outcome_of(c.response), c.outcome) << c.response;
}

}  // namespace
