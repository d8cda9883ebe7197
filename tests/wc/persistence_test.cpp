/*
 * Checks the mapping between a WcSession and its stored row. sample fills every field, including a
 * Settling state, so that a round trip shows which fields come back unchanged and which are
 * normalised. Malformed text columns are tolerated, but a wrong key length is not.
 */
#include <gtest/gtest.h>

#include "wc/persistence.hpp"

using namespace vorn_wc;

namespace {
WcSession sample() {
  WcSession s;
  s.topic = "abcdef0123456789";
  s.pairing_topic = "pt";
  s.peer_metadata = {"DApp", "desc", "https://dapp", {"https://dapp/i.png"}};
  s.self_public_key = "11";
  s.peer_public_key = "22";
  s.wallet_id = "w";
  s.wallet_address = "Addr";
  s.namespaces["solana"] = {{"solana:x"}, {"solana_signMessage"}, {}, {"solana:x:Addr"}};
  std::array<std::uint8_t, 32> k{};
  k.fill(7);
  s.sym_key = SymKey(k);
  s.expiry = 1000;
  s.created_at = 10;
  s.state = SessionState::Settling;
  return s;
}
}  // namespace

// Icons are stored as a JSON array text and the key as 32 raw bytes. A row read back always gives
// an Active session, even when it was saved as Settling.
TEST(WcPersistence, RowRoundTripGivesActiveSession) {
  const auto s = sample();
  const auto row = wc_session_to_row(s);
  EXPECT_EQ(row.peer_icons, R"(["https://dapp/i.png"])");
  EXPECT_EQ(row.sym_key.size(), 32u);
  auto back = row_to_wc_session(row);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->topic, s.topic);
  EXPECT_EQ(back->peer_metadata, s.peer_metadata);
  EXPECT_EQ(back->namespaces, s.namespaces);
  EXPECT_EQ(back->sym_key, s.sym_key);
  EXPECT_EQ(back->expiry, 1000u);
  EXPECT_EQ(back->created_at, 10u);
  EXPECT_EQ(back->state, SessionState::Active);
}

// Unparseable icon or namespace text yields empty values rather than an error.
TEST(WcPersistence, BadRowsAndLenientColumns) {
  auto row = wc_session_to_row(sample());
  row.peer_icons = "not json";
  row.namespaces = "{";
  auto lenient = row_to_wc_session(row);
  ASSERT_TRUE(lenient);
  EXPECT_TRUE(lenient->peer_metadata.icons.empty());
  EXPECT_TRUE(lenient->namespaces.empty());

  row.sym_key.resize(16);
  auto bad = row_to_wc_session(row);
  ASSERT_FALSE(bad);
  // Unlike the WcError texts elsewhere, this error is a plain string.
  EXPECT_EQ(bad.error(), "invalid sym_key length: 16");
}
