/*
 * Tests three pieces of connection bookkeeping: a budget that caps connections and their buffered
 * bytes, a backoff for failing accepts, and a tracker that marks when a run of refusals begins and
 * ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/connection_limits.hpp"

namespace ziza_dodezi {
namespace {

using std::chrono::milliseconds;

TEST(ConnectionBudget, AdmitsUpToTheCapAndTakesPlacesBackWithTheirBytes) {
  auto budget = ConnectionBudget::make(2, 100);
  auto a = budget->admit();
  auto b = budget->admit();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(budget->admit().has_value());

  EXPECT_TRUE(a->charge(60));
  EXPECT_FALSE(b->charge(41));  // 60 + 41 > 100: nothing changes
  EXPECT_EQ(b->charged(), 0u);
  EXPECT_TRUE(b->charge(40));
  EXPECT_EQ(budget->buffered_bytes(), 100u);
  EXPECT_TRUE(a->charge(10));  // shrinking always fits
  // charge sets a connection's amount rather than adding to it: a goes from 60 to 10, so 10 + 40 =
  // 50.
  EXPECT_EQ(budget->buffered_bytes(), 50u);

  // Dropping an admission returns its place and its bytes: one connection and b's 40 bytes remain.
  a.reset();
  EXPECT_EQ(budget->connections(), 1u);
  EXPECT_EQ(budget->buffered_bytes(), 40u);
  EXPECT_TRUE(budget->admit().has_value());
}

TEST(AcceptBackoff, GrowsWhileFailuresLastAndLogsOncePerEpisode) {
  AcceptBackoff backoff;
  // The wait doubles from 100 ms and stops at 1600 ms; only the first failure of a run starts an
  // episode.
  const std::vector<std::pair<long, bool>> expected = {{100, true},  {200, false},  {400, false},
                                                       {800, false}, {1600, false}, {1600, false}};
  for (const auto& [wait, first] : expected) {
    auto pause = backoff.failed();
    EXPECT_EQ(pause.wait, milliseconds(wait));
    EXPECT_EQ(pause.episode_started, first);
  }
  // succeeded is true only for the first success after failures, and the next failure starts over
  // at 100 ms.
  EXPECT_TRUE(backoff.succeeded());
  EXPECT_FALSE(backoff.succeeded());
  auto again = backoff.failed();
  EXPECT_EQ(again.wait, milliseconds(100));
  EXPECT_TRUE(again.episode_started);
}

// refused is true only when a run of refusals starts, admitted only when one ends; an admission
// with no refusal before it reports nothing.
TEST(RefusalEpisode, OneLineWhenItStartsAndOneWhenItEnds) {
  RefusalEpisode episode;
  EXPECT_FALSE(episode.admitted());
  EXPECT_TRUE(episode.refused());
  EXPECT_FALSE(episode.refused());
  EXPECT_TRUE(episode.admitted());
  EXPECT_FALSE(episode.admitted());
}

}  // namespace
}  // namespace ziza_dodezi
