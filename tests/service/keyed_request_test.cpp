// The key route as one decision: what a keyed request comes to, and that its
// id is claimed exactly when it reached the key's rules.
#include <gtest/gtest.h>

#include <string>

#include "service/keyed_request.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

using Kind = KeyedDecision::Kind;
using zere_zover::McpRequest;
using zere_zover::McpResponse;

const std::string kPayee = "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin";

class KeyedRequestTest : public test::ServiceFixture {
 protected:
  // A key over all wallets that may read balances and nothing else.
  std::string key_token(bool fallback_to_approval) {
    CreateSlkParams p;
    p.name = "agent";
    p.all_wallets = true;
    p.duration_secs = 3600;
    p.permissions.can_balance = true;
    p.fallback_to_approval = fallback_to_approval;
    auto k = run(ops().create_slk(std::move(p)));
    EXPECT_TRUE(k.has_value()) << (k ? std::string() : k.error().to_string());
    return k ? k->token : std::string();
  }

  KeyedDecision decide(std::string token, const McpRequest& request) {
    return run(decide_keyed_request(handle, std::move(token), request));
  }

  // Whether the id is still free for the key route.
  bool id_free(const std::string& id) { return run(ops().claim_keyed_request_id(id)).has_value(); }

  static std::string error_text(const McpResponse& r) {
    const auto* e = std::get_if<McpResponse::Error>(&r.kind);
    return e ? e->message : std::string("(no error)");
  }
};

TEST_F(KeyedRequestTest, EachRouteEndsInItsDecisionAndClaimsTheIdOnlyWhenTheKeysRulesWereReached) {
  const std::string strict = key_token(false);
  const std::string lenient = key_token(true);
  const std::string revoked = key_token(false);
  // The wallet the requests name exists, so that the key's rules are reached.
  ASSERT_TRUE(run(ops().create_wallet("w", vorn_wallet::SecretString(""), vorn_wallet::Network::Solana)));
  {
    auto k = run(ops().get_slk_by_token(revoked));
    ASSERT_TRUE(k.has_value() && k->has_value());
    ASSERT_TRUE(run(ops().revoke_slk((*k)->id)).has_value());
  }
  struct Case {
    const char* name;
    std::string token;
    McpRequest request;
    Kind kind;
    bool claimed;
    const char* error;  // the answer's error text, when it is one
  };
  const Case cases[] = {
      {"no such key", "slk_nothing", McpRequest{McpRequest::WalletList{"r-nokey"}}, Kind::Refused, false,
       "SLK not found or invalid"},
      {"revoked key", revoked, McpRequest{McpRequest::WalletList{"r-revoked"}}, Kind::Refused, false,
       "SLK is Revoked, not active"},
      {"amount that is no number", strict, McpRequest{McpRequest::WalletSend{"r-nan", "w", kPayee, "abc"}},
       Kind::Refused, true, "Invalid amount: abc"},
      {"a wallet that does not exist", strict, McpRequest{McpRequest::WalletSend{"r-nowallet", "nowhere", kPayee, "abc"}},
       Kind::Refused, true, "Wallet 'nowhere' not found"},
      {"allowed read", strict, McpRequest{McpRequest::WalletList{"r-read"}}, Kind::Ran, true, nullptr},
      {"read without the permission", strict, McpRequest{McpRequest::WalletReceive{"r-recv", "w"}}, Kind::Refused,
       true, nullptr},
      {"read without the permission, falls back", lenient, McpRequest{McpRequest::WalletReceive{"r-recv2", "w"}},
       Kind::ToHuman, true, nullptr},
      {"send without the permission", strict, McpRequest{McpRequest::WalletSend{"r-send", "w", kPayee, "0.1"}},
       Kind::Refused, true, nullptr},
      {"send without the permission, falls back", lenient,
       McpRequest{McpRequest::WalletSend{"r-send2", "w", kPayee, "0.1"}}, Kind::ToHuman, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = zere_zover::request_id(c.request).value_or("");
    auto decision = decide(c.token, c.request);
    EXPECT_EQ(decision.kind, c.kind);
    if (c.error) {
      EXPECT_EQ(error_text(decision.response), c.error);
    } else if (c.kind == Kind::Refused) {
      EXPECT_TRUE(std::holds_alternative<McpResponse::SlkValidationError>(decision.response.kind));
    }
    EXPECT_EQ(id_free(id), !c.claimed);
    // Sent to the human: the decision names the key and the rule it broke.
    ASSERT_EQ(decision.referral.has_value(), c.kind == Kind::ToHuman);
    if (decision.referral) {
      EXPECT_EQ(decision.referral->key_name, "agent");
      EXPECT_EQ(decision.referral->broken.code(), "PERMISSION_DENIED");
    }
  }
}

TEST_F(KeyedRequestTest, AnIdIsUsedOnceEvenWhenTheRequestWasAnsweredBeforeTheKeysWrite) {
  CreateSlkParams p;
  p.name = "sender";
  p.all_wallets = true;
  p.duration_secs = 3600;
  p.permissions.can_send = true;
  auto k = run(ops().create_slk(std::move(p)));
  ASSERT_TRUE(k.has_value());
  // The wallet does not exist: answered before the use is reserved.
  const McpRequest send{McpRequest::WalletSend{"r-once", "nowhere", kPayee, "0.1"}};
  auto first = decide(k->token, send);
  EXPECT_EQ(first.kind, Kind::Refused);
  EXPECT_EQ(error_text(first.response), "Wallet 'nowhere' not found");
  auto again = decide(k->token, send);
  EXPECT_EQ(again.kind, Kind::Refused);
  EXPECT_EQ(error_text(again.response), "Request id already used: r-once");
}

}  // namespace
}  // namespace vorn_service
