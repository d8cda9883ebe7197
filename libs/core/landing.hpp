// A transfer the network took but did not confirm in time may have landed. Its
// failure text carries a note with the signature; every interface reads the
// signature back from that text and says "may have landed", never "failed".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/execution_outcome.hpp"

namespace vorn_core {

// ". The <what> may have landed: check signature <signature> before any retry",
// where `what` names the send ("transfer", "swap", "close").
std::string may_have_landed_note(std::string_view signature, std::string_view what = "transfer");

// The signature a failure text names as possibly landed; none for any other text.
std::optional<std::string> may_have_landed_signature(std::string_view error_text);

// Not a success, and its error carries the note: neither done nor failed yet.
bool may_have_landed(const ExecutionOutcome& outcome);

// What an interface says of such a send: "May have landed: the network took
// the <what> but did not confirm it in time. Signature <signature>: look it up
// before any retry.", where `what` names the send ("transfer", "close").
std::string may_have_landed_text(std::string_view signature, std::string_view what = "transfer");

// Who is told of a held send: the human, who may send it anyway, or an agent
// under a key, which cannot (only a human can pay it again).
enum class HeldReader : std::uint8_t { Human, Agent };

// A new send held because an earlier one of the same amount to the same
// recipient from the same wallet may still land: "Not sent: an earlier send of
// the same amount to the same recipient may still land (signature <signature>).
// Look it up before paying again, or send it anyway." Told to an agent, the
// end reads "). Look it up before asking again; only a human can pay it again."
std::string held_for_earlier_text(std::string_view signature, HeldReader reader = HeldReader::Human);

// The same hold when the earlier send landed a moment ago, after its sender
// was told it may have landed (or while this one waited for it): "Not sent: an
// earlier send of the same amount to the same recipient landed (signature
// <signature>). Look it up before paying again, or send it anyway." (an agent
// is told the end above).
std::string held_for_landed_text(std::string_view signature, HeldReader reader = HeldReader::Human);

// A transfer that, signed now, is the very transaction of a send kept before
// (same blockhash, same payment), which can land only once: "Not sent: signed
// now, this payment is the same transaction as the earlier send <signature>,
// which pays once at most. Look that send up; a new payment can be made in a
// moment."
std::string same_transaction_text(std::string_view signature);

// What the card of an agent's transfer waiting for the human says of the
// earlier same payment it repeats: "An earlier send of the same amount to the
// same recipient may have landed (signature <signature>): approving pays
// again." (or "... landed (signature <signature>): ...").
std::string earlier_send_card_text(std::string_view signature, bool landed);

// What an interface says of a kept send once the chain told how it ended:
// "Landed: the <what> that may have landed did land (signature <signature>)."
// or "Did not land: <error> (signature <signature>).", where `what` names the
// send ("transfer", "swap").
std::string settled_send_text(std::string_view signature, std::string_view what, bool landed,
                              std::string_view error);

// How an interface lost the answer to a command it sent: the connection to the
// daemon closed (a stop, a crash), or it stayed open and no answer came in
// time (the daemon never left and may still be at work on it).
enum class AnswerLost : std::uint8_t { Closed, NoAnswerInTime };

// Said of a send whose answer was lost. Closed: "May have landed: the
// connection to the daemon closed before the <what>'s outcome came back. Look
// at the wallet's history once the daemon is back, before any retry."
// NoAnswerInTime: "May have landed: no answer about the <what>'s outcome came
// from the daemon in time. Look at the wallet's history before any retry."
std::string reply_lost_send_text(std::string_view what, AnswerLost how = AnswerLost::Closed);

// Said of such a send once the daemon is back: its answer never brought its
// signature, so no kept outcome can be told to be its own: "Not known: the
// <what>'s answer was lost before its signature came back, so how it ended
// cannot be told. Look at the wallet's history before any retry."
std::string lost_send_not_known_text(std::string_view what);

// Said of a decision whose answer was lost the same way: "<decision> of
// request <id>: not known: " and "look again once the daemon is back"
// (Closed) or "no answer came in time; look again in a moment".
inline constexpr std::string_view kDecisionNotKnown = "not known: look again once the daemon is back";
inline constexpr std::string_view kDecisionNoAnswerInTime = "not known: no answer came in time; look again in a moment";
std::string decision_not_known_text(std::string_view decision, std::string_view request_id,
                                    AnswerLost how = AnswerLost::Closed);

// The earlier signature a held send's text names (either hold), also behind a
// client's own prefix; none for any other text.
std::optional<std::string> held_for_earlier_signature(std::string_view text);

}  // namespace vorn_core
