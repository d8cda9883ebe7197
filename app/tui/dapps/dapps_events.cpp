// What the daemon's WalletConnect side reports, applied to the DApps tab: a
// pairing's progress, a DApp's proposal, settled and deleted sessions, refused
// signing requests and the actor's own log lines.
#include "tui/dapps/dapps.hpp"
#include "tui/dapps/dapps_tab.hpp"

#include "proto/daemon_records_read.hpp"

namespace vorn::tui {
namespace {

// Reads the value at `key` only when it is a string; a missing key or any other kind gives an
// empty string, so a malformed event yields empty fields instead of failing.
std::string text_of(const vorn_json::Value& data, std::string_view key) {
  const auto* v = data.find(key);
  return v && v->is_string() ? v->as_string() : std::string();
}

// Collects only the string items of the array at `key`; non-string items are skipped, and a
// missing key or a non-array value gives an empty list.
std::vector<std::string> texts_of(const vorn_json::Value& data, std::string_view key) {
  std::vector<std::string> out;
  const auto* v = data.find(key);
  if (!v || !v->is_array()) return out;
  for (const auto& item : v->items()) {
    if (item.is_string()) out.push_back(item.as_string());
  }
  return out;
}

// Only an unsigned-integer value counts; a missing key, a signed number or any other kind reads as
// 0, so an absent expiry_timestamp becomes the 0 that PendingWcProposal takes as no expiry given.
std::uint64_t number_of(const vorn_json::Value& data, std::string_view key) {
  const auto* v = data.find(key);
  return v && v->kind() == vorn_json::Kind::UInt ? v->as_uint() : 0;
}

// Returns the first pairing with this topic, or null; the pointer points into w.pairings and holds
// only until that vector changes.
PairingInfo* pairing_with(DappsTab& w, std::string_view topic) {
  for (auto& p : w.pairings) {
    if (p.topic == topic) return &p;
  }
  return nullptr;
}

// An unknown level gives none, and on_event then drops the whole Log event, neither logging it nor
// failing any pairing.
std::optional<LogLevel> level_of(std::string_view text) {
  if (text == "debug") return LogLevel::Debug;
  if (text == "info") return LogLevel::Info;
  if (text == "warn") return LogLevel::Warn;
  if (text == "error") return LogLevel::Error;
  return std::nullopt;
}

}  // namespace

// The reply arrives on a later call with the tab and the `now` Uses; a failed or unreadable reply
// keeps the old session list and logs only at debug level, while a good one replaces the list
// wholesale inside keeping_selection.
void DappsTab::reload_sessions(const Uses& uses) {
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::WcSessionList{}}, [](DappsTab& w, const Uses& now,
                                                                                       DaemonReply reply) {
    auto sessions = read_reply(reply, zere_zover::read_wc_session_list);
    if (!sessions) {
      now.shell.log_debug("WC: sessions not loaded: " + sessions.error());
      return;
    }
    w.keeping_selection([&] { w.sessions = std::move(*sessions); });
  });
}

// Dispatches on the event's "kind" text; non-object data and kinds not listed here are ignored.
void DappsTab::on_event(const vorn_json::Value& data, const Uses& uses) {
  if (!data.is_object()) return;
  auto& w = *this;
  const std::string kind = text_of(data, "kind");
  if (kind == "PairingSubscribed") {
    // The pairing is looked up by uri_topic first and by topic as a fallback; only a Connecting
    // pairing moves to Waiting, so a late or repeated event cannot demote one already Proposed,
    // Connected or Failed.
    PairingInfo* p = pairing_with(w, text_of(data, "uri_topic"));
    if (!p) p = pairing_with(w, text_of(data, "topic"));
    if (p && p->status == PairingStatus::Connecting) p->status = PairingStatus::Waiting;
  } else if (kind == "PairingFailed") {
    const std::string topic = text_of(data, "topic");
    const std::string error = text_of(data, "error");
    // The pairing fails whatever its status was; if no pairing has this topic, the proposals are
    // still cleared and the failure is still logged and said.
    if (PairingInfo* p = pairing_with(w, topic)) {
      p->status = PairingStatus::Failed;
      p->error = error;
    }
    // A proposal that came through a failed pairing can no longer be answered.
    w.keeping_selection([&] { std::erase_if(w.proposals, [&topic](const auto& q) { return q.topic == topic; }); });
    uses.shell.log_warn("WC [" + short_topic(topic) + "]: pairing failed: " + error);
    w.status_message = "Pairing failed: " + error;
    uses.shell.say("Pairing failed: " + error, Notice::Kind::Error);
  } else if (kind == "SessionProposed") {
    // A proposal id already listed makes the event a no-op (the return leaves on_event), so a
    // repeated SessionProposed adds no second row.
    const std::uint64_t id = number_of(data, "proposal_id");
    for (const auto& p : w.proposals) {
      if (p.id == id) return;
    }
    PendingWcProposal proposal{id,
                               text_of(data, "pairing_topic"),
                               text_of(data, "peer_name"),
                               text_of(data, "peer_description"),
                               text_of(data, "peer_url"),
                               texts_of(data, "required_methods"),
                               texts_of(data, "required_chains"),
                               texts_of(data, "optional_methods"),
                               number_of(data, "expiry_timestamp")};
    // The pairing the proposal came through is marked Proposed and learns the DApp's name, which
    // SessionSettled below needs to see before it marks it Connected.
    if (PairingInfo* p = pairing_with(w, proposal.topic)) {
      p->status = PairingStatus::Proposed;
      p->peer_name = proposal.name;
    }
    uses.shell.log_info("WC [" + short_topic(proposal.topic) + "]: session proposal from " + proposal.name);
    w.keeping_selection([&] { w.proposals.push_back(std::move(proposal)); });
  } else if (kind == "SessionSettled" || kind == "SessionDeleted") {
    if (kind == "SessionSettled") {
      const std::string name = text_of(data, "peer_name");
      // Only the pairing this session came through is connected (DApp names are not unique).
      const std::string pairing_topic = text_of(data, "pairing_topic");
      // Only a Proposed pairing becomes Connected, and the status message is set only then; a
      // settle for an unknown or already failed pairing changes no pairing.
      if (PairingInfo* p = pairing_with(w, pairing_topic); p && p->status == PairingStatus::Proposed) {
        p->status = PairingStatus::Connected;
        w.status_message = "Connected to " + name;
      }
      // Ends the wait started by an approval, so expire_pairings does not later report this DApp
      // as not having completed the connection.
      if (w.awaiting_settle && w.awaiting_settle->pairing_topic == pairing_topic) w.awaiting_settle.reset();
      // Its proposal was answered, here or through another client: it waits no more.
      w.keeping_selection(
          [&] { std::erase_if(w.proposals, [&pairing_topic](const auto& q) { return q.topic == pairing_topic; }); });
      uses.shell.log_info("WC [" + short_topic(text_of(data, "topic")) + "]: session settled with " + name);
    } else {
      uses.shell.log_info("WC [" + short_topic(text_of(data, "topic")) + "]: session ended by " + text_of(data, "peer_name"));
    }
    // Both kinds refresh the session list from the daemon rather than editing it here, so the list
    // follows the daemon's own view.
    reload_sessions(uses);
  } else if (kind == "SessionRequest") {
    // Only refused requests are recorded; a SessionRequest with any other answer is ignored.
    if (text_of(data, "answer") == "rejected") {
      uses.shell.log_warn("WC [" + short_topic(text_of(data, "topic")) + "]: request refused: " +
                          text_of(data, "peer_name") + " asked " + text_of(data, "method") +
                          ": signing requests are not supported");
      // Newest first: with more than kMostRefusedShown entries, the oldest are dropped from the
      // end.
      w.refused.insert(w.refused.begin(), RefusedWcRequest{text_of(data, "topic"), text_of(data, "peer_name"),
                                                           text_of(data, "method"), text_of(data, "reason")});
      if (w.refused.size() > kMostRefusedShown) w.refused.resize(kMostRefusedShown);
    }
  } else if (kind == "Log") {
    if (auto level = level_of(text_of(data, "level"))) {
      // Warn maps to LogAction::Warning; any level that is not Debug, Info or Warn falls through
      // to Error.
      const LogAction action = *level == LogLevel::Debug  ? LogAction::Debug
                               : *level == LogLevel::Info ? LogAction::Info
                               : *level == LogLevel::Warn ? LogAction::Warning
                                                          : LogAction::Error;
      // The actor's lines already name it ("WC: ...").
      const std::string message = text_of(data, "message");
      uses.shell.log_entry(LogEntry::create(*level, LogCategory::System, action, message));
      // An actor failure while a pairing is still under way is that pairing's
      // failure: it is said on the tab, not only in the Logs.
      if (*level == LogLevel::Error) {
        // Every pairing still Connecting or Waiting is failed with the actor's message, while
        // Proposed and Connected ones are left alone; a single notice covers them all.
        bool failed_any = false;
        for (auto& p : w.pairings) {
          if (p.status == PairingStatus::Connecting || p.status == PairingStatus::Waiting) {
            p.status = PairingStatus::Failed;
            p.error = message;
            failed_any = true;
          }
        }
        if (failed_any) {
          w.status_message = "Pairing failed: " + message;
          uses.shell.say("Pairing failed: " + message, Notice::Kind::Error);
        }
      }
    }
  }
}

}  // namespace vorn::tui
