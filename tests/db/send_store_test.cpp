// The kept sends and the one reading of them every road asks before paying
// again: which earlier transfer a new one would repeat.
#include "db/send_db.hpp"
#include "db/time_text.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;

using SendStore = DbFixture;

constexpr const char* kWallet = "11111111-2222-3333-4444-555555555555";

SendRecord transfer(std::string signature, std::string recipient = "R1", std::optional<std::string> mint = std::nullopt,
                    std::string amount = "300000000") {
  return SendRecord{std::move(signature), kWallet, std::nullopt, "transfer", std::move(recipient), std::move(mint),
                    std::move(amount), 1000, SendState::Unsure, std::nullopt};
}

std::vector<std::string> holding(const SendDb& sends, std::string landed_since, std::string recipient = "R1",
                                 std::optional<std::string> mint = std::nullopt, std::string amount = "300000000") {
  auto alike = block_on(sends.holding_alike(kWallet, std::move(recipient), std::move(mint), std::move(amount),
                                            std::move(landed_since)));
  EXPECT_TRUE(alike) << alike.error().to_string();
  std::vector<std::string> signatures;
  if (alike)
    for (const auto& s : *alike) signatures.push_back(s.signature);
  return signatures;
}

// What holds a repeat: a send that may still land, and one that landed after
// its sender was told it may have landed, for as long as the caller's window.
TEST_F(SendStore, ARepeatIsHeldByWhatMayLandAndByALandingItsSenderWasNotToldOf) {
  const SendDb sends(pool());
  for (auto sig : {"unsure", "landed-told", "landed-answered", "failed-told", "other-recipient", "other-amount"}) {
    SendRecord r = transfer(sig);
    if (std::string(sig) == "other-recipient") r.recipient = "R2";
    if (std::string(sig) == "other-amount") r.amount = "300000001";
    ASSERT_TRUE(block_on(sends.record(r)));
  }
  ASSERT_TRUE(block_on(sends.record(transfer("token", "R1", "MintA"))));
  for (auto sig : {"landed-told", "failed-told", "unsure"}) ASSERT_TRUE(block_on(sends.mark_answered_unsure(sig)));
  ASSERT_TRUE(block_on(sends.settle("landed-told", SendState::Landed, std::nullopt)));
  ASSERT_TRUE(block_on(sends.settle("landed-answered", SendState::Landed, std::nullopt)));
  ASSERT_TRUE(block_on(sends.settle("failed-told", SendState::Failed, std::string("expired"))));

  const std::string an_hour_ago = utc_text(vorn_codec::utc_now() - std::chrono::hours(1));
  const std::string in_an_hour = utc_text(vorn_codec::utc_now() + std::chrono::hours(1));
  EXPECT_EQ(holding(sends, an_hour_ago), (std::vector<std::string>{"unsure", "landed-told"}));
  // Past the window only what may still land holds.
  EXPECT_EQ(holding(sends, in_an_hour), (std::vector<std::string>{"unsure"}));
  EXPECT_EQ(holding(sends, an_hour_ago, "R1", "MintA"), (std::vector<std::string>{"token"}));
  EXPECT_TRUE(holding(sends, an_hour_ago, "R3").empty());

  auto told = block_on(sends.find("landed-told"));
  ASSERT_TRUE(told && *told);
  EXPECT_TRUE((*told)->answered_unsure);
  EXPECT_TRUE((*told)->settled_at);
  auto unsure = block_on(sends.find("unsure"));
  ASSERT_TRUE(unsure && *unsure);
  EXPECT_FALSE((*unsure)->settled_at);
}

// A stop loses every answer still owed: what was unsure then is marked told.
TEST_F(SendStore, AStopMarksEverySendStillUnsureAsAnsweredUnsure) {
  const SendDb sends(pool());
  ASSERT_TRUE(block_on(sends.record(transfer("in-flight"))));
  ASSERT_TRUE(block_on(sends.record(transfer("done"))));
  ASSERT_TRUE(block_on(sends.settle("done", SendState::Landed, std::nullopt)));
  ASSERT_TRUE(block_on(sends.close_interrupted_requests()));
  auto in_flight = block_on(sends.find("in-flight"));
  auto done = block_on(sends.find("done"));
  ASSERT_TRUE(in_flight && *in_flight && done && *done);
  EXPECT_TRUE((*in_flight)->answered_unsure);
  EXPECT_FALSE((*done)->answered_unsure);
}

}  // namespace
