#include "core/landing.hpp"

namespace vorn_core {
namespace {

// The note names the send ("transfer", "swap"); the reader looks only past it.
constexpr std::string_view kNoteStart = " may have landed: check signature ";
constexpr std::string_view kNoteEnd = " before any retry";
constexpr std::string_view kHeldStart =
    "Not sent: an earlier send of the same amount to the same recipient may still land (signature ";
constexpr std::string_view kHeldEnd = "). Look it up before paying again, or send it anyway.";

}  // namespace

std::string may_have_landed_note(std::string_view signature, std::string_view what) {
  std::string note = ". The ";
  note += what;
  note += kNoteStart;
  note += signature;
  note += kNoteEnd;
  return note;
}

std::optional<std::string> may_have_landed_signature(std::string_view error_text) {
  const std::size_t start = error_text.find(kNoteStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = error_text.substr(start + kNoteStart.size());
  const std::size_t end = rest.find(kNoteEnd);
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

bool may_have_landed(const ExecutionOutcome& outcome) {
  return !outcome.success && outcome.error && may_have_landed_signature(*outcome.error).has_value();
}

std::string may_have_landed_text(std::string_view signature) {
  std::string text = "May have landed: the network took the transfer but did not confirm it in time. Signature ";
  text += signature;
  text += ": look it up before any retry.";
  return text;
}

std::string held_for_earlier_text(std::string_view signature) {
  std::string text(kHeldStart);
  text += signature;
  text += kHeldEnd;
  return text;
}

std::optional<std::string> held_for_earlier_signature(std::string_view text) {
  // A client may put its own words before the daemon's ("Daemon error: ").
  const std::size_t start = text.find(kHeldStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(start + kHeldStart.size());
  const std::size_t end = rest.find(kHeldEnd);
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

}  // namespace vorn_core
