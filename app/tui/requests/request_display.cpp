// The two detail forms of a stored request: pretty JSON and labelled lines.
#include "tui/requests/request_display.hpp"

#include "codec/time.hpp"
#include "db/request_record.hpp"
#include "json/write.hpp"
#include "tui/text.hpp"

namespace vorn::tui::ui {

namespace {

std::string rfc3339(vorn_codec::UtcTime t) {
  return vorn_codec::format_rfc3339(t, vorn_codec::Fraction::Auto, vorn_codec::Offset::PlusZeros);
}

std::string utc_text(vorn_codec::UtcTime t) { return utc_date_time_text(t); }

std::string rule(std::string_view title) { return "───" + std::string(title) + "───"; }

}  // namespace

std::string escape_json(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// A details value in the raw view: a text cut to a bounded width, anything
// else as it is.
std::string raw_value(const vorn_json::Value& v) {
  if (v.is_string()) return "\"" + escape_json(cut_free_text(v.as_string(), kFreeTextColumns)) + "\"";
  return cut_free_text(vorn_json::to_compact(v), kFreeTextColumns);
}

// The description as the views show it: at most kDescriptionLines lines of at
// most kDescriptionColumns cells each; what is left out is said.
std::vector<std::string> description_lines(std::string_view rest) {
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lines.size() == kDescriptionLines) {
      lines.emplace_back("…");
      break;
    }
    lines.push_back(cut_free_text(line, kDescriptionColumns));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

std::string request_to_json_pretty(const ListedRequest& r) {
  std::string out = "{\n";
  out += "  \"id\": \"" + escape_json(cut_free_text(r.id, kFreeTextColumns)) + "\",\n";
  out += "  \"action\": \"" + escape_json(cut_free_text(r.action, kFreeTextColumns)) + "\",\n";
  // What it does before the agent's own words.
  if (r.details && r.details->is_object() && !r.details->members().empty()) {
    out += "  \"details\": {\n";
    const auto& members = r.details->members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += "    \"" + escape_json(cut_free_text(members[i].key, kNameColumns)) + "\": " + raw_value(members[i].value) +
             (i + 1 < members.size() ? ",\n" : "\n");
    }
    out += "  },\n";
  }
  out += "  \"description\": \"" + escape_json(join(description_lines(r.description), "\n")) + "\",\n";
  out += "  \"status\": \"" + std::string(vorn_db::stored_text(r.status)) + "\",\n";
  out += "  \"received_at\": \"" + rfc3339(r.received_at) + "\",\n";
  out += "  \"decided_at\": " + (r.decided_at ? "\"" + rfc3339(*r.decided_at) + "\"" : std::string("null")) + ",\n";
  out += "  \"tx_signature\": " + (r.tx_signature ? "\"" + *r.tx_signature + "\"" : std::string("null")) + "\n";
  out += "}";
  return out;
}

namespace {

// The labelled form's lines; `facts` gets how many of the first ones say what
// the request does, down to its action.
std::vector<std::string> human_lines(const ListedRequest& r, const std::optional<std::string>& explorer,
                                     std::size_t& facts) {
  std::vector<std::string> lines;
  lines.push_back("ID:          " + cut_free_text(r.id, kFreeTextColumns));
  lines.emplace_back();
  lines.push_back("Status:      " + upper_ascii(vorn_db::stored_text(r.status)));
  lines.emplace_back();
  // What approving does comes first: it is what the human decides on.
  if (auto effect = request_effect_lines(r); !effect.empty()) {
    lines.push_back(rule(r.status == vorn_db::RequestStatus::Pending ? " What it does " : " What it asked "));
    for (auto& line : effect) lines.push_back(std::move(line));
    lines.emplace_back();
  }
  if (auto outcome = request_outcome_lines(r); !outcome.empty()) {
    lines.push_back(rule(" Outcome "));
    for (auto& line : outcome) lines.push_back(std::move(line));
    lines.emplace_back();
  }
  lines.push_back(rule(" Action "));
  lines.push_back(cut_free_text(r.action, kFreeTextColumns));
  facts = lines.size();
  lines.emplace_back();
  lines.push_back(rule(" Description "));
  for (auto& line : description_lines(r.description)) lines.push_back(std::move(line));
  lines.emplace_back();
  lines.push_back(rule(" Timestamps "));
  lines.push_back("Received:    " + utc_text(r.received_at));
  lines.push_back("Decided:     " + (r.decided_at ? utc_text(*r.decided_at) : std::string("—")));
  if (r.tx_signature) {
    lines.emplace_back();
    lines.push_back(rule(" Transaction "));
    lines.push_back("Signature:   " + *r.tx_signature);
    if (explorer) lines.push_back("Explorer:    " + *explorer);
  }
  return lines;
}

}  // namespace

std::string request_to_human_readable(const ListedRequest& r, const std::optional<std::string>& explorer) {
  std::size_t facts = 0;
  return join(human_lines(r, explorer, facts), "\n");
}

std::size_t request_fact_lines(const ListedRequest& r, bool raw) {
  if (raw) {
    // "{", the id and the action, then the details object whole.
    const bool details = r.details && r.details->is_object() && !r.details->members().empty();
    return 3 + (details ? r.details->members().size() + 2 : 0);
  }
  std::size_t facts = 0;
  (void)human_lines(r, std::nullopt, facts);
  return facts;
}

}  // namespace vorn::tui::ui
