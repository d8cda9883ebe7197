/*
 * Builds the texts told about sends whose outcome is uncertain, and reads the signature back out
 * of two of them. may_have_landed_note and the two hold texts put a signature between fixed
 * phrases. may_have_landed_signature and held_for_earlier_signature find those same phrases in a
 * text and return what lies between them, so each writer and its reader must keep the same
 * constants. The remaining functions assemble fixed sentences from their arguments and are never
 * parsed here.
 */
#include "core/landing.hpp"

namespace vorn_core {
namespace {

// The note names the send ("transfer", "swap"); the reader looks only past it.
constexpr std::string_view kNoteStart = " may have landed: check signature ";
// The reader takes everything between kNoteStart and the first kNoteEnd after it as the signature,
// so these must match what may_have_landed_note writes word for word.
constexpr std::string_view kNoteEnd = " before any retry";
// Both hold starts end just before the signature; held_for_earlier_signature searches for each of
// them in turn.
constexpr std::string_view kHeldStart =
    "Not sent: an earlier send of the same amount to the same recipient may still land (signature ";
constexpr std::string_view kHeldLandedStart =
    "Not sent: an earlier send of the same amount to the same recipient landed (signature ";
// Either end, for the human or for an agent, marks where the signature stops when
// held_for_earlier_signature reads it back.
constexpr std::string_view kHeldEnd = "). Look it up before paying again, or send it anyway.";
// An agent under a key cannot send it anyway: that is the human's to decide.
constexpr std::string_view kHeldForAgentEnd = "). Look it up before asking again; only a human can pay it again.";

// The final return is reached only for a HeldReader outside its two enumerators; it gives a text
// with no end, which held_for_earlier_signature then cannot read back.
std::string held_text(std::string_view start, std::string_view signature, HeldReader reader) {
  std::string text(start);
  text += signature;
  switch (reader) {
    case HeldReader::Human:
      text += kHeldEnd;
      return text;
    case HeldReader::Agent:
      text += kHeldForAgentEnd;
      return text;
  }
  return text;
}

}  // namespace

// Example: signature "abc" with what "swap" gives ". The swap may have landed: check signature abc
// before any retry"; the leading ". " closes the sentence this note is appended to.
std::string may_have_landed_note(std::string_view signature, std::string_view what) {
  std::string note = ". The ";
  note += what;
  note += kNoteStart;
  note += signature;
  note += kNoteEnd;
  return note;
}

// Example: "Timeout. The transfer may have landed: check signature abc before any retry" gives
// "abc", whatever words name the send.
std::optional<std::string> may_have_landed_signature(std::string_view error_text) {
  const std::size_t start = error_text.find(kNoteStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = error_text.substr(start + kNoteStart.size());
  const std::size_t end = rest.find(kNoteEnd);
  // An empty signature (end at 0) or a missing end counts as no note at all.
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

// A success never counts, even with the note, and neither does a failure without error text.
bool may_have_landed(const ExecutionOutcome& outcome) {
  return !outcome.success && outcome.error && may_have_landed_signature(*outcome.error).has_value();
}

std::string may_have_landed_text(std::string_view signature, std::string_view what) {
  std::string text = "May have landed: the network took the ";
  text += what;
  text += " but did not confirm it in time. Signature ";
  text += signature;
  text += ": look it up before any retry.";
  return text;
}

std::string held_for_earlier_text(std::string_view signature, HeldReader reader) {
  return held_text(kHeldStart, signature, reader);
}

std::string held_for_landed_text(std::string_view signature, HeldReader reader) {
  return held_text(kHeldLandedStart, signature, reader);
}

std::string same_transaction_text(std::string_view signature) {
  std::string text = "Not sent: signed now, this payment is the same transaction as the earlier send ";
  text += signature;
  text += ", which pays once at most. Look that send up; a new payment can be made in a moment.";
  return text;
}

std::string earlier_send_card_text(std::string_view signature, bool landed) {
  std::string text = "An earlier send of the same amount to the same recipient ";
  text += landed ? "landed" : "may have landed";
  text += " (signature ";
  text += signature;
  text += "): approving pays again.";
  return text;
}

// When landed, error is ignored and what names the send; otherwise what is ignored. Example:
// landed false, error "expired", signature "abc" gives "Did not land: expired (signature abc).".
std::string settled_send_text(std::string_view signature, std::string_view what, bool landed,
                              std::string_view error) {
  std::string text;
  if (landed) {
    text = "Landed: the ";
    text += what;
    text += " that may have landed did land";
  } else {
    text = "Did not land: ";
    text += error;
  }
  text += " (signature ";
  text += signature;
  text += ").";
  return text;
}

// The final return, reached only for an AnswerLost outside its two enumerators, gives an empty
// string.
std::string reply_lost_send_text(std::string_view what, AnswerLost how) {
  std::string text;
  switch (how) {
    case AnswerLost::Closed:
      text = "May have landed: the connection to the daemon closed before the ";
      text += what;
      text += "'s outcome came back. Look at the wallet's history once the daemon is back, before any retry.";
      return text;
    case AnswerLost::NoAnswerInTime:
      text = "May have landed: no answer about the ";
      text += what;
      text += "'s outcome came from the daemon in time. Look at the wallet's history before any retry.";
      return text;
  }
  return text;
}

std::string lost_send_not_known_text(std::string_view what) {
  std::string text = "Not known: the ";
  text += what;
  text += "'s answer was lost before its signature came back, so how it ended cannot be told. Look at the wallet's "
          "history before any retry.";
  return text;
}

// Example: decision "Approve", id "r1", Closed gives "Approve of request r1: not known: look again
// once the daemon is back".
std::string decision_not_known_text(std::string_view decision, std::string_view request_id, AnswerLost how) {
  std::string text(decision);
  text += " of request ";
  text += request_id;
  text += ": ";
  switch (how) {
    case AnswerLost::Closed:
      text += kDecisionNotKnown;
      return text;
    case AnswerLost::NoAnswerInTime:
      text += kDecisionNoAnswerInTime;
      return text;
  }
  return text;
}

// The plain hold start is tried before the landed one, and the first found decides; after it, the
// human end is looked for first and the agent end only when the human end is absent.
std::optional<std::string> held_for_earlier_signature(std::string_view text) {
  // A client may put its own words before the daemon's ("Daemon error: ").
  for (std::string_view held_start : {kHeldStart, kHeldLandedStart}) {
    const std::size_t start = text.find(held_start);
    if (start == std::string_view::npos) continue;
    const std::string_view rest = text.substr(start + held_start.size());
    std::size_t end = rest.find(kHeldEnd);
    if (end == std::string_view::npos) end = rest.find(kHeldForAgentEnd);
    // An empty signature or a missing end returns none at once, without trying the other start.
    if (end == 0 || end == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(0, end));
  }
  return std::nullopt;
}

}  // namespace vorn_core
