/*
 * Checks the exact compact JSON that the daemon's reply records serialize to, plus the helpers
 * that format lamport amounts and reply timestamps. Each record goes through to_value and then
 * vorn_json::to_compact, and the output is compared as a whole string, so key order is part of the
 * contract: keys come out alphabetically. Unset optional fields are written as null, except
 * storage_notice, whose key is left out. slk_response turns a stored key into a reply and works
 * out its status from a supplied "now" time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "json/write.hpp"
#include "proto/daemon_records.hpp"

namespace {

using namespace zere_zover;
using namespace std::chrono;

// Both helpers dereference the parse result without checking it, so every literal passed to them
// must parse.
vorn_codec::Uuid uuid(const char* text) { return *vorn_codec::parse_uuid(text); }
vorn_codec::UtcTime at(const char* text) { return *vorn_codec::parse_rfc3339(text); }

// The lamport count is split into a whole part and exactly nine fractional digits. The u64 maximum
// 18446744073709551615 comes out as 18446744073.709551615, so the largest value formats without
// wrapping.
TEST(DaemonRecords, SolTextHasNineDecimals) {
  EXPECT_EQ(sol_text(0), "0.000000000");
  EXPECT_EQ(sol_text(1), "0.000000001");
  EXPECT_EQ(sol_text(1'500'000'000), "1.500000000");
  EXPECT_EQ(sol_text(18446744073709551615ull), "18446744073.709551615");
}

// A UTC offset is always written as +00:00, never Z. A whole second gets no fraction, 120 ms is
// written as .120, and 1 µs as .000001.
TEST(DaemonRecords, ReplyTimesUsePlusZerosAndFractionsOnlyWhenNeeded) {
  EXPECT_EQ(reply_time_text(at("2024-05-01T12:00:00Z")), "2024-05-01T12:00:00+00:00");
  EXPECT_EQ(reply_time_text(at("2024-05-01T12:00:00.120Z")), "2024-05-01T12:00:00.120+00:00");
  EXPECT_EQ(reply_time_text(at("2024-05-01T12:00:00.000001Z")), "2024-05-01T12:00:00.000001+00:00");
}

// custom_cluster, custom_rpc_url and key_file_path are never set here, yet their keys still appear
// with null values. pinned is never set and comes out false.
TEST(DaemonRecords, WalletWithoutOptionalSettingsKeepsTheirKeysAsNull) {
  WalletResponse w;
  w.id = uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  w.name = "Main";
  w.address = "Addr";
  w.network = "solana";
  w.balance = 1'500'000'000;
  // balance_sol is a stored field that the caller fills in, so it only matches balance if it is
  // set from sol_text like this.
  w.balance_sol = sol_text(w.balance);
  w.protection_level = "password";
  w.auto_refresh_secs = 30;
  w.created_at = at("2024-01-02T03:04:05Z");
  w.unlock_timeout_secs = 900;
  EXPECT_EQ(vorn_json::to_compact(to_value(w)),
            R"({"address":"Addr","auto_refresh_secs":30,"balance":1500000000,"balance_sol":"1.500000000",)"
            R"("created_at":"2024-01-02T03:04:05+00:00","custom_cluster":null,"custom_rpc_url":null,)"
            R"("id":"67e55044-10b1-426f-9247-bb680e5fe0c8","key_file_path":null,"name":"Main","network":"solana",)"
            R"("pinned":false,"protection_level":"password","unlock_timeout_secs":900})");
  // An empty list serializes to an empty array, not null.
  EXPECT_EQ(vorn_json::to_compact(to_list_value<WalletResponse>({})), "[]");
}

TEST(DaemonRecords, SmallRecordsGolden) {
  BalanceResponse b{uuid("67e55044-10b1-426f-9247-bb680e5fe0c8"), "Main", 1, sol_text(1)};
  EXPECT_EQ(vorn_json::to_compact(to_value(b)),
            R"({"balance_lamports":1,"balance_sol":"0.000000001","name":"Main","wallet_id":"67e55044-10b1-426f-9247-bb680e5fe0c8"})");
  // The null name shows that an unset optional string in a token balance keeps its key.
  TokenBalanceResponse t{"Mint", "TA", 1234500, "1.2345", 6, std::string("USDC"), std::nullopt};
  EXPECT_EQ(vorn_json::to_compact(to_value(t)),
            R"({"amount":1234500,"balance":"1.2345","decimals":6,"mint":"Mint","name":null,"symbol":"USDC","token_account":"TA"})");
  RequestResponse r{"req-1", "wallet_send", "Send 1 SOL", "Pending", at("2024-01-02T03:04:05Z"), std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(vorn_json::to_compact(to_value(r)),
            R"({"action":"wallet_send","decided_at":null,"description":"Send 1 SOL","details":null,"id":"req-1",)"
            R"("outcome":null,"received_at":"2024-01-02T03:04:05+00:00","status":"Pending","tx_signature":null})");
  AddressBookResponse c{-3, "Ann", "Addr", "solana", std::nullopt};
  EXPECT_EQ(vorn_json::to_compact(to_value(c)), R"({"address":"Addr","id":-3,"memo":null,"name":"Ann","network":"solana"})");
  // storage_notice is unset here, so its key is missing from the first golden. Setting it adds the
  // key in its sorted place, which is last.
  DaemonStatusResponse s{"running", 4242, "brave-teal-otter", std::nullopt, "/d/vorn.db", 2049, 131};
  EXPECT_EQ(vorn_json::to_compact(to_value(s)),
            R"({"database":"/d/vorn.db","database_device":2049,"database_inode":131,"device_name":"brave-teal-otter","pid":4242,"status":"running"})");
  s.storage_notice = "2 records could not be read";
  EXPECT_EQ(vorn_json::to_compact(to_value(s)),
            R"({"database":"/d/vorn.db","database_device":2049,"database_inode":131,"device_name":"brave-teal-otter","pid":4242,"status":"running","storage_notice":"2 records could not be read"})");
}

// The status depends on the check time compared with valid_from and valid_until: Active inside the
// window, Pending before it, Expired after it. A revoked key reads Revoked even inside the window.
TEST(DaemonRecords, KeyListedWithStatusAndFullNestedObjects) {
  vorn_core::Slk key;
  key.id = uuid("11111111-2222-4333-8444-555555555555");
  key.token = "slk_secret";
  key.name = "bot";
  key.wallet_ids = {uuid("67e55044-10b1-426f-9247-bb680e5fe0c8")};
  key.permissions.can_send = true;
  key.amount_used = "0.5";
  key.valid_from = at("2024-01-01T00:00:00Z");
  key.valid_until = at("2024-01-02T00:00:00Z");
  key.created_at = at("2024-01-01T00:00:00Z");
  key.fallback_to_approval = true;

  // inside is built before revoked is set, which is why the golden below shows "revoked":false.
  const auto inside = slk_response(key, at("2024-01-01T12:00:00Z"));
  EXPECT_EQ(inside.status, "Active");
  EXPECT_EQ(slk_response(key, at("2024-01-03T00:00:00Z")).status, "Expired");
  EXPECT_EQ(slk_response(key, at("2023-12-31T00:00:00Z")).status, "Pending");
  key.revoked = true;
  EXPECT_EQ(slk_response(key, at("2024-01-01T12:00:00Z")).status, "Revoked");

  // The token is written out in full. Constraints and permissions that were never set still appear
  // as nested objects full of nulls, falses and empty lists.
  EXPECT_EQ(vorn_json::to_compact(to_value(inside)),
            R"({"amount_used":"0.5","constraints":{"max_amount_per_tx":null,"max_slippage_bps":null,)"
            R"("token_constraints":{},"total_amount":null,"whitelist":[]},"created_at":"2024-01-01T00:00:00+00:00",)"
            R"("id":"11111111-2222-4333-8444-555555555555","name":"bot","permissions":{"allowed_tokens":[],)"
            R"("can_balance":false,"can_receive":false,"can_send":true,"can_send_tokens":false,"can_sign":false,)"
            R"("can_swap":false,"denied_tokens":[]},"revoked":false,"status":"Active","token":"slk_secret",)"
            R"("valid_from":"2024-01-01T00:00:00+00:00","valid_until":"2024-01-02T00:00:00+00:00",)"
            R"("wallet_ids":["67e55044-10b1-426f-9247-bb680e5fe0c8"]})");
}

// The first initializer fills max_amount_per_tx "5" and leaves amount_used as an empty string,
// which the output shows as "0". MintA is written before MintB even though it was inserted second,
// so the map keys are ordered.
TEST(DaemonRecords, TokenLimitsNeverUsedReadAsZero) {
  vorn_core::Slk key;
  key.constraints.token_constraints["MintB"] = vorn_core::TokenConstraints{std::string("5"), std::nullopt, "", {}};
  key.constraints.token_constraints["MintA"] = vorn_core::TokenConstraints{std::nullopt, std::nullopt, "1", {"R"}};
  // A default UtcTime stands in for "now" because only the constraints are checked. Matching a
  // substring keeps the test independent of the other keys.
  const auto text = vorn_json::to_compact(to_value(slk_response(key, vorn_codec::UtcTime{})));
  EXPECT_NE(text.find(R"("token_constraints":{"MintA":{"amount_used":"1","max_amount_per_tx":null,"recipient_whitelist":["R"],"total_budget":null},"MintB":{"amount_used":"0","max_amount_per_tx":"5","recipient_whitelist":[],"total_budget":null}})"),
            std::string::npos)
      << text;
}

}  // namespace
