// Short-lived keys: their operations and their enforcement.
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "core/slk_status.hpp"
#include "service/slk_enforcement.hpp"
#include "service_fixture.hpp"
#include "wallet/token_list.hpp"

namespace vorn_service {
namespace {

using vorn_core::SlkValidationError;
namespace asio = boost::asio;

// kMint is the mint given token limits, kOtherMint the one denied or not allowed, and kFriend the
// only whitelisted recipient.
const std::string kMint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kOtherMint = "Es9vMFrzaCERmJfrF4H8FYD4KLCkaSbpeFxHCxjMESHo";
const std::string kFriend = "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin";

class SlkTest : public test::ServiceFixture {
 protected:
  // Scoped to `wallet` only, for one hour, with balance, send and token-send. Receive and swap are
  // absent, which the PERMISSION_DENIED cases rely on.
  CreateSlkParams params() {
    CreateSlkParams p;
    p.name = "agent";
    p.wallet_ids = {wallet};
    p.duration_secs = 3600;
    p.permissions.can_balance = true;
    p.permissions.can_send = true;
    p.permissions.can_send_tokens = true;
    return p;
  }
  vorn_core::Slk create(CreateSlkParams p) {
    auto k = run(ops().create_slk(std::move(p)));
    EXPECT_TRUE(k.has_value()) << (k ? std::string() : k.error().to_string());
    return *k;
  }
  // value() throws if no key has this token any more.
  vorn_core::Slk reread(const vorn_core::Slk& k) { return run(ops().get_slk_by_token(k.token))->value(); }

  // Each call builds a fresh Operations over the current state.
  std::expected<SlkAuthorization, SlkRefusal> authorize(const vorn_core::Slk& k, SlkRequestFacts facts) {
    return run(authorize_slk_request(ops(), k, std::move(facts)));
  }

  SlkRequestFacts send(std::string amount, std::string to = kFriend) {
    SlkRequestFacts f;
    f.operation = "wallet_send";
    f.wallet_id = wallet;
    f.sol_amount = std::move(amount);
    f.recipient = std::move(to);
    return f;
  }
  SlkRequestFacts token_send(std::string mint, std::string amount) {
    SlkRequestFacts f;
    f.operation = "wallet_token_send";
    f.wallet_id = wallet;
    f.token_mint = std::move(mint);
    f.token_amount = std::move(amount);
    f.recipient = kFriend;
    return f;
  }

  // A random id; no wallet row with it is created here.
  vorn_codec::Uuid wallet = vorn_codec::uuid_v4();
};

// The token must start with "slk_" and the validity window must be 3600 s, allowing under one
// extra second. A reread copy must equal the created one field by field.
TEST_F(SlkTest, ANewKeyIsActiveAndStoredWithItsScope) {
  auto p = params();
  p.all_wallets = true;
  p.constraints.max_amount_per_tx = "0.5";
  vorn_core::TokenConstraints limits;
  limits.total_budget = "10";
  p.constraints.token_constraints[kMint] = limits;
  auto k = create(p);
  EXPECT_EQ(k.amount_used, "0");
  EXPECT_FALSE(k.revoked);
  EXPECT_FALSE(k.revoked_at.has_value());
  EXPECT_EQ(k.token.rfind("slk_", 0), 0u);
  EXPECT_GE(k.valid_until - k.valid_from, std::chrono::seconds(3600));
  EXPECT_LT(k.valid_until - k.valid_from, std::chrono::seconds(3601));
  EXPECT_EQ(vorn_core::status(k), vorn_core::SlkStatus::Active);
  EXPECT_EQ(reread(k), k);

  // Flipping the case of the first character after the prefix must find no key, so token lookup is
  // case-sensitive.
  std::string upper = k.token;
  upper[4] = upper[4] == 'A' ? 'a' : 'A';
  EXPECT_FALSE(run(ops().get_slk_by_token(upper))->has_value());

  // all_wallets lets any wallet through.
  auto other = send("0.1");
  other.wallet_id = vorn_codec::uuid_v4();
  EXPECT_TRUE(authorize(k, other).has_value());
}

// Scientific notation is not an exact amount, and an all-ones duration is refused as too large.
// Nothing is stored by either failure.
TEST_F(SlkTest, LimitsThatAreNotExactAmountsAreRefusedAtCreation) {
  auto p = params();
  p.constraints.total_amount = "1e3";
  EXPECT_EQ(run(ops().create_slk(p)).error(), "Failed to create SLK: invalid total_amount: 1e3");
  p = params();
  p.duration_secs = ~0ull;
  EXPECT_EQ(run(ops().create_slk(p)).error(), "Failed to create SLK: duration_secs is too large");
  EXPECT_TRUE(run(ops().list_slks())->empty());
}

// The listing puts the newer key first. Revoking twice succeeds and never moves revoked_at
// backwards.
TEST_F(SlkTest, RevokeDeleteAndListing) {
  auto first = create(params());
  auto second = create(params());
  auto listed = run(ops().list_slks());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(listed->front().id, second.id);

  ASSERT_TRUE(run(ops().revoke_slk(first.id)).has_value());
  auto once = reread(first).revoked_at;
  ASSERT_TRUE(run(ops().revoke_slk(first.id)).has_value());
  EXPECT_GE(*reread(first).revoked_at, *once);
  EXPECT_EQ(vorn_core::status(reread(first)), vorn_core::SlkStatus::Revoked);

  const auto missing = vorn_codec::uuid_v4();
  EXPECT_EQ(run(ops().revoke_slk(missing)).error(), "Failed to revoke SLK: SLK not found");
  EXPECT_EQ(run(ops().delete_slk(missing)).error(), "Failed to delete SLK: SLK not found");
  // An unknown key has an empty usage history rather than an error.
  EXPECT_TRUE(run(ops().get_slk_usage_history(missing))->empty());

  // A granted request records one usage, and deleting the key removes that history too.
  ASSERT_TRUE(authorize(second, send("0.1")).has_value());
  EXPECT_EQ(run(ops().get_slk_usage_history(second.id))->size(), 1u);
  ASSERT_TRUE(run(ops().delete_slk(second.id)).has_value());
  EXPECT_TRUE(run(ops().get_slk_usage_history(second.id))->empty());
  EXPECT_FALSE(run(ops().get_slk_by_token(second.token))->has_value());
}

// Each case breaks exactly one rule. "1.000000001" is just above the 1 per transaction, "5.5" is
// above the token's 5, and "1e-3" is not exact and so is refused as PERMISSION_DENIED.
TEST_F(SlkTest, EachRuleOfTheKeyIsEnforcedWithItsCode) {
  auto p = params();
  p.constraints.max_amount_per_tx = "1";
  p.constraints.total_amount = "1.5";
  p.constraints.whitelist = {kFriend};
  p.permissions.denied_tokens = {kOtherMint};
  vorn_core::TokenConstraints limits;
  limits.max_amount_per_tx = "5";
  limits.total_budget = "8";
  limits.recipient_whitelist = {kFriend};
  p.constraints.token_constraints[kMint] = limits;
  p.constraints.max_slippage_bps = 100;
  auto k = create(p);

  auto elsewhere = send("0.1");
  elsewhere.wallet_id = vorn_codec::uuid_v4();
  SlkRequestFacts receive;
  receive.operation = "wallet_receive";
  receive.wallet_id = wallet;
  SlkRequestFacts swap;
  swap.operation = "wallet_swap";
  swap.wallet_id = wallet;
  // A swap from wrapped SOL to kMint with 300 bps slippage, above the 100 limit; it is still
  // refused for permission because can_swap is false.
  swap.token_mint = std::string(vorn_wallet::swap::kWrappedSolMint);
  swap.output_mint = kMint;
  swap.sol_amount = "0.1";
  swap.slippage_bps = 300;

  struct Case {
    const char* what;
    SlkRequestFacts facts;
    std::string_view code;
  } cases[] = {
      {"wallet out of scope", elsewhere, "WALLET_NOT_IN_SCOPE"},
      {"permission", receive, "PERMISSION_DENIED"},
      {"per transaction", send("1.000000001"), "AMOUNT_EXCEEDS_PER_TX"},
      {"recipient", send("0.1", "someone else"), "RECIPIENT_NOT_WHITELISTED"},
      {"denied mint", token_send(kOtherMint, "1"), "TOKEN_MINT_DENIED"},
      {"token per transaction", token_send(kMint, "5.5"), "TOKEN_AMOUNT_EXCEEDS_PER_TX"},
      {"not an exact amount", send("1e-3"), "PERMISSION_DENIED"},
      {"swap permission", swap, "PERMISSION_DENIED"},
  };
  for (const auto& c : cases) {
    auto r = authorize(k, c.facts);
    ASSERT_FALSE(r.has_value()) << c.what;
    ASSERT_TRUE(r.error().validation.has_value()) << c.what << ": " << r.error().error;
    EXPECT_EQ(r.error().validation->code(), c.code) << c.what << ": " << r.error().validation->message();
  }

  // Budgets: what passes is charged, and the rest is refused against what is left.
  ASSERT_TRUE(authorize(k, send("1")).has_value());
  auto over = authorize(k, send("0.6"));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(*over.error().validation, (SlkValidationError{SlkValidationError::AmountExceedsBudget{"0.6", "0.5", "1.5"}}));
  EXPECT_EQ(reread(k).amount_used, "1");
  // Token budget arithmetic: 5 of the 8 is charged, so 3.5 is refused against the 3 left.
  ASSERT_TRUE(authorize(k, token_send(kMint, "5")).has_value());
  auto token_over = authorize(k, token_send(kMint, "3.5"));
  ASSERT_FALSE(token_over.has_value());
  EXPECT_EQ(*token_over.error().validation,
            (SlkValidationError{SlkValidationError::TokenBudgetExceeded{kMint, "3.5", "3", "8"}}));
}

// allowed_tokens admits only kMint. The slippage limit is inclusive: 150 bps is refused against
// max 100, while exactly 100 passes.
TEST_F(SlkTest, AllowedTokensAndSlippage) {
  auto p = params();
  p.permissions.can_swap = true;
  p.permissions.allowed_tokens = {kMint};
  p.constraints.max_slippage_bps = 100;
  auto k = create(p);
  EXPECT_EQ(authorize(k, token_send(kOtherMint, "1")).error().validation->code(), "TOKEN_MINT_NOT_ALLOWED");
  EXPECT_TRUE(authorize(k, token_send(kMint, "1")).has_value());

  zere_zover::McpRequest request{zere_zover::McpRequest::WalletSwap{
      "r", "main", std::string(vorn_wallet::swap::kWrappedSolMint), kMint, "0.25", std::uint16_t{150}, std::nullopt}};
  // request_facts takes the swap's "0.25" as sol_amount.
  auto facts = request_facts(request, wallet);
  EXPECT_EQ(facts.sol_amount, std::optional<std::string>("0.25"));
  auto steep = authorize(k, facts);
  ASSERT_FALSE(steep.has_value());
  EXPECT_EQ(steep.error().validation->message(),
            "SLK lacks 'wallet_swap with slippage 150 bps' permission (requires 'max_slippage_bps 100')");
  facts.slippage_bps = 100;
  EXPECT_TRUE(authorize(k, facts).has_value());
}

// A reread revoked key is refused as TOKEN_REVOKED. The stale copy k still has revoked false, yet
// it is refused too when its use is recorded.
TEST_F(SlkTest, RevokedExpiredAndNotYetValidKeysAreRefused) {
  auto k = create(params());
  ASSERT_TRUE(run(ops().revoke_slk(k.id)).has_value());
  EXPECT_EQ(authorize(reread(k), send("0.1")).error().validation->code(), "TOKEN_REVOKED");
  // A stale copy that still looks active is caught when the use is recorded.
  EXPECT_EQ(authorize(k, send("0.1")).error().validation->code(), "TOKEN_REVOKED");

  // validate_slk_request checks against the given time, so edited copies test the window:
  // valid_from an hour ahead gives TOKEN_NOT_YET_VALID, and valid_until an hour past gives
  // TOKEN_EXPIRED.
  auto later = k;
  later.revoked = false;
  later.valid_from = vorn_codec::utc_now() + std::chrono::hours(1);
  EXPECT_EQ(validate_slk_request(later, false, send("0.1"), vorn_codec::utc_now())->code(), "TOKEN_NOT_YET_VALID");
  auto old = k;
  old.revoked = false;
  old.valid_until = vorn_codec::utc_now() - std::chrono::hours(1);
  EXPECT_EQ(validate_slk_request(old, false, send("0.1"), vorn_codec::utc_now())->code(), "TOKEN_EXPIRED");
}

// A budget of 1.2 fits exactly three sends of 0.4. All twenty coroutines run at once, yet exactly
// three are granted, the rest get AMOUNT_EXCEEDS_BUDGET, and three usage rows are written.
TEST_F(SlkTest, TwentyParallelSendsNeverSpendPastABudgetThatFitsThree) {
  auto p = params();
  p.constraints.total_amount = "1.2";
  auto k = create(p);
  auto one = [this, &k]() -> asio::awaitable<std::expected<SlkAuthorization, SlkRefusal>> {
    // Only a read guard is held, so many requests run together and the budget must hold without
    // the write lock.
    auto guard = co_await handle->read();
    SlkRequestFacts facts = send("0.4");
    co_return co_await authorize_slk_request(Operations(*guard), k, std::move(facts));
  };
  std::vector<std::future<std::expected<SlkAuthorization, SlkRefusal>>> all;
  for (int i = 0; i < 20; ++i) all.push_back(asio::co_spawn(rt.io(), one(), asio::use_future));
  int granted = 0;
  for (auto& f : all) {
    auto r = f.get();
    if (r) {
      ++granted;
    } else {
      ASSERT_TRUE(r.error().validation.has_value()) << r.error().error;
      EXPECT_EQ(r.error().validation->code(), "AMOUNT_EXCEEDS_BUDGET");
    }
  }
  EXPECT_EQ(granted, 3);
  EXPECT_EQ(reread(k).amount_used, "1.2");
  EXPECT_EQ(run(ops().get_slk_usage_history(k.id))->size(), 3u);
}

// Finishing with the success outcome and a signature marks the usage as succeeded and stores the
// signature as tx_id. The 0.1 amount from the authorization is kept.
TEST_F(SlkTest, AUseIsFinishedWithItsOutcome) {
  auto k = create(params());
  auto granted = authorize(k, send("0.1"));
  ASSERT_TRUE(granted.has_value());
  ASSERT_TRUE(run(finish_slk_usage(ops(), k.id, granted->usage_id, std::string(vorn_core::kUseSucceeded), std::string("sig"), std::nullopt)).has_value());
  auto usage = run(ops().get_slk_usage_history(k.id));
  ASSERT_EQ(usage->size(), 1u);
  EXPECT_TRUE(usage->front().success);
  EXPECT_EQ(usage->front().tx_id, std::optional<std::string>("sig"));
  EXPECT_EQ(usage->front().amount, std::optional<std::string>("0.1"));
}

// Transactions are gated by can_balance and address_book_add by can_send; get_slk_info and
// slk_revoke need no permission.
TEST(SlkPermissionTest, EachRequestKindNeedsItsPermission) {
  struct Case {
    const char* operation;
    std::optional<std::string_view> required;
  } cases[] = {
      {"wallet_send", "can_send"},          {"wallet_token_send", "can_send_tokens"},
      {"wallet_swap", "can_swap"},          {"wallet_receive", "can_receive"},
      {"wallet_balance", "can_balance"},    {"wallet_transactions", "can_balance"},
      {"address_book_add", "can_send"},     {"get_slk_info", std::nullopt},
      {"slk_revoke", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(required_permission(c.operation), c.required) << c.operation;
}

}  // namespace
}  // namespace vorn_service
