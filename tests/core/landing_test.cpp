// The note a failed send carries when it may have landed, read back by every
// interface: only the note with its signature counts, never a look-alike.
#include <gtest/gtest.h>

#include "core/landing.hpp"

namespace {

using vorn_core::ExecutionOutcome;

// may_have_landed_signature finds the note anywhere in a longer message, even behind a prefix. It
// returns a signature only when the note is complete, with a non-empty signature and the closing
// "before any retry".
TEST(Landing, TheNoteIsReadBackWithItsSignature) {
  // The note starts with ". ", so it joins directly onto the error text without a separator.
  const std::string sent = "RPC error: Transaction failed: timed out" + vorn_core::may_have_landed_note("5xSig");
  EXPECT_EQ(sent, "RPC error: Transaction failed: timed out. The transfer may have landed: check signature 5xSig "
                  "before any retry");
  struct Case {
    std::string text;
    std::optional<std::string> signature;
  };
  // Two spaces mark an empty signature, which gives nothing, as does a note cut off before its
  // last words.
  const Case cases[] = {
      {sent, "5xSig"},
      {"Daemon error: Send failed: " + sent, "5xSig"},
      {"Swap failed: timed out" + vorn_core::may_have_landed_note("7ySig", "swap"), "7ySig"},
      {"Transaction failed: insufficient funds", std::nullopt},
      {"The transfer may have landed: check signature  before any retry", std::nullopt},
      {"The transfer may have landed: check signature 5xSig", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn_core::may_have_landed_signature(c.text), c.signature) << c.text;
}

// Only a failed outcome that has a signature and an error carrying the note counts. A success, a
// failure with other error text, or a failure with no signature gives false.
TEST(Landing, OnlyAFailureWithTheNoteMayHaveLanded) {
  const std::string note = "timed out" + vorn_core::may_have_landed_note("5xSig");
  EXPECT_TRUE(vorn_core::may_have_landed(ExecutionOutcome{false, "5xSig", note}));
  EXPECT_FALSE(vorn_core::may_have_landed(ExecutionOutcome{true, "5xSig", std::nullopt}));
  EXPECT_FALSE(vorn_core::may_have_landed(ExecutionOutcome{false, "5xSig", "Transaction failed: custom program error: 0x1"}));
  EXPECT_FALSE(vorn_core::may_have_landed(ExecutionOutcome{false, std::nullopt, std::nullopt}));
  // The operation word goes into the sentence and defaults to transfer, as the close case shows.
  EXPECT_EQ(vorn_core::may_have_landed_text("5xSig"),
            "May have landed: the network took the transfer but did not confirm it in time. Signature 5xSig: look it "
            "up before any retry.");
  EXPECT_EQ(vorn_core::may_have_landed_text("5xSig", "close"),
            "May have landed: the network took the close but did not confirm it in time. Signature 5xSig: look it "
            "up before any retry.");
}

}  // namespace

namespace {

// The default reader is offered the choice to send anyway, while HeldReader::Agent is told instead
// that only a human can pay again.
TEST(Landing, BothHoldsAreReadBackWithTheEarlierSignature) {
  using vorn_core::HeldReader;
  EXPECT_EQ(vorn_core::held_for_earlier_text("5xSig"),
            "Not sent: an earlier send of the same amount to the same recipient may still land (signature 5xSig). "
            "Look it up before paying again, or send it anyway.");
  EXPECT_EQ(vorn_core::held_for_landed_text("5xSig"),
            "Not sent: an earlier send of the same amount to the same recipient landed (signature 5xSig). Look it "
            "up before paying again, or send it anyway.");
  // An agent under a key cannot send it anyway.
  EXPECT_EQ(vorn_core::held_for_earlier_text("5xSig", HeldReader::Agent),
            "Not sent: an earlier send of the same amount to the same recipient may still land (signature 5xSig). "
            "Look it up before asking again; only a human can pay it again.");
  EXPECT_EQ(vorn_core::held_for_landed_text("5xSig", HeldReader::Agent),
            "Not sent: an earlier send of the same amount to the same recipient landed (signature 5xSig). Look it "
            "up before asking again; only a human can pay it again.");
  // same_transaction_text is checked as fixed text only; the reader below is not applied to it.
  EXPECT_EQ(vorn_core::same_transaction_text("5xSig"),
            "Not sent: signed now, this payment is the same transaction as the earlier send 5xSig, which pays once "
            "at most. Look that send up; a new payment can be made in a moment.");
  struct Case {
    std::string text;
    std::optional<std::string> signature;
  };
  // held_for_earlier_signature reads both hold texts, for both readers, behind any prefix. An
  // empty signature, a text missing its closing sentence, or the may-have-landed text gives
  // nothing.
  const Case cases[] = {
      {vorn_core::held_for_earlier_text("5xSig"), "5xSig"},
      {vorn_core::held_for_landed_text("7ySig"), "7ySig"},
      {"Daemon error: " + vorn_core::held_for_landed_text("7ySig"), "7ySig"},
      {vorn_core::held_for_earlier_text("8zSig", HeldReader::Agent), "8zSig"},
      {"Transaction failed: " + vorn_core::held_for_landed_text("9wSig", HeldReader::Agent), "9wSig"},
      {vorn_core::held_for_landed_text(""), std::nullopt},
      {"Not sent: an earlier send of the same amount to the same recipient landed (signature 7ySig)", std::nullopt},
      {vorn_core::may_have_landed_text("5xSig"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn_core::held_for_earlier_signature(c.text), c.signature) << c.text;
}

}  // namespace

namespace {

// An answer lost with the connection waits for the daemon to come back; one
// that did not come in time came from a daemon that never left.
TEST(Landing, ALostAnswerSaysHowItWasLost) {
  using vorn_core::AnswerLost;
  // With no AnswerLost given, both texts take the connection-closed wording. reply_lost_send_text
  // adds the possessive to the operation word it is given.
  struct Case {
    std::string said, want;
  };
  const Case cases[] = {
      {vorn_core::reply_lost_send_text("transfer"),
       "May have landed: the connection to the daemon closed before the transfer's outcome came back. Look at the "
       "wallet's history once the daemon is back, before any retry."},
      {vorn_core::reply_lost_send_text("swap", AnswerLost::NoAnswerInTime),
       "May have landed: no answer about the swap's outcome came from the daemon in time. Look at the wallet's "
       "history before any retry."},
      {vorn_core::decision_not_known_text("Approval", "r1"),
       "Approval of request r1: not known: look again once the daemon is back"},
      {vorn_core::decision_not_known_text("Denial", "r1", AnswerLost::NoAnswerInTime),
       "Denial of request r1: not known: no answer came in time; look again in a moment"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.said, c.want);
}

}  // namespace
