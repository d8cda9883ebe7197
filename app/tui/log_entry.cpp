/*
 * Converts LogEntry records to and from JSON and renders them as readable text. An entry is built
 * by create, which stamps the current UTC time, followed by chained rvalue with_* setters that
 * fill optional context fields. to_value feeds both the compact and pretty JSON, writing optional
 * fields only when set and metadata with sorted keys. deserialize reads the same keys back through
 * read_entry, using a lenient timestamp reader and the same name tables that to_text uses.
 * to_human_readable and abbreviated give the multi-line and one-line displays.
 */
#include "tui/log_entry.hpp"

#include <algorithm>
#include <cctype>

#include "json/binding.hpp"
#include "json/codec_values.hpp"
#include "json/write.hpp"

namespace vorn {
namespace {

using vorn_json::In;
using vorn_json::Value;

// Keys are written in fixed order. Optional fields that are empty are left out, not written as
// null, which the Optional presence in read_entry accepts.
vorn_json::Value to_value(const LogEntry& e) {
  Value v = Value::object();
  v.set("timestamp", vorn_json::write_time(e.timestamp));
  v.set("level", std::string(vorn_config::text_form(e.level)));
  v.set("category", std::string(to_text(e.category)));
  v.set("action", std::string(to_text(e.action)));
  v.set("message", e.message);
  auto text = [&](std::string_view key, const std::optional<std::string>& s) {
    if (s) v.set(std::string(key), *s);
  };
  auto uuid = [&](std::string_view key, const std::optional<vorn_codec::Uuid>& u) {
    if (u) v.set(std::string(key), vorn_json::write_uuid(*u));
  };
  uuid("wallet_id", e.wallet_id);
  text("wallet_name", e.wallet_name);
  text("wallet_address", e.wallet_address);
  uuid("slk_id", e.slk_id);
  text("slk_name", e.slk_name);
  text("request_id", e.request_id);
  text("tx_signature", e.tx_signature);
  text("explorer_url", e.explorer_url);
  text("amount", e.amount);
  text("recipient", e.recipient);
  text("error", e.error);
  if (e.metadata) {
    // Sorts a copy, leaving the entry untouched while the JSON key order stays stable.
    Value m = *e.metadata;
    vorn_json::sort_keys(m);
    v.set("metadata", std::move(m));
  }
  return v;
}

// Removes trailing whitespace only; leading blanks are kept.
std::string rtrim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return std::string(s);
}

// Accepts what people and older writers put in a timestamp: "UTC" as the zone
// and blanks before the zone or at the end.
std::string normalise_time(std::string_view raw) {
  // Examples: "10:00:00 UTC " becomes "10:00:00Z", and "10:00:00 +02:00" becomes "10:00:00+02:00".
  // The result then goes to the strict RFC 3339 parser.
  std::string s = rtrim(raw);
  auto lower_tail = [&](std::size_t n) {
    std::string t = s.substr(s.size() - n);
    std::ranges::transform(t, t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
  };
  // The "UTC" match ignores case and needs at least one character before it. Blanks before it are
  // trimmed before "Z" is appended.
  if (s.size() > 3 && lower_tail(3) == "utc") return rtrim(s.substr(0, s.size() - 3)) + "Z";
  std::size_t zone = std::string::npos;
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) {
    zone = s.size() - 1;
  } else if (s.size() > 6 && (s[s.size() - 6] == '+' || s[s.size() - 6] == '-') && s[s.size() - 3] == ':') {
    zone = s.size() - 6;
  }
  if (zone != std::string::npos) {
    std::size_t start = zone;
    while (start > 0 && std::isspace(static_cast<unsigned char>(s[start - 1])) != 0) --start;
    // Only the blanks directly before the zone are removed; the zone itself and the text before
    // the blanks are kept.
    s.erase(start, zone - start);
  }
  return s;
}

std::expected<vorn_codec::UtcTime, vorn_json::Error> read_lenient_time(In in) {
  // Non-string values fail as a type error. Parse failures are reported at the same position with
  // the parser's own message.
  if (!in.value.is_string()) return std::unexpected(vorn_json::invalid_type(in, "an RFC 3339 formatted date and time string"));
  auto t = vorn_codec::parse_rfc3339(normalise_time(in.value.as_string()));
  if (!t) return std::unexpected(vorn_json::custom(in, t.error()));
  return *t;
}

template <class E, std::size_t N>
std::expected<E, vorn_json::Error> read_name(In in, std::string_view expecting, const std::array<std::string_view, N>& names) {
  // read_unit_enum returns an index into `names`, which is cast to E. The tables must therefore
  // list names in enum value order, the same tables to_text indexes.
  const vorn_json::UnitEnumSpec spec{expecting, names, {}};
  auto i = vorn_json::read_unit_enum(in, spec);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<E>(*i);
}

std::expected<LogCategory, vorn_json::Error> read_category(In in) {
  return read_name<LogCategory>(in, "enum LogCategory", kLogCategoryNames);
}

std::expected<LogAction, vorn_json::Error> read_action(In in) {
  return read_name<LogAction>(in, "enum LogAction", kLogActionNames);
}

std::expected<LogEntry, vorn_json::Error> read_entry(In in) {
  using vorn_json::key;
  using vorn_json::read_by;
  using T = LogEntry;
  constexpr auto opt = vorn_json::Presence::Optional;
  // Timestamp, level, category, action and message have no Optional presence, so they are
  // required. Every other field is Optional. The descriptor is static and built once.
  static constexpr auto fields = vorn_json::make_desc(
      "LogEntry", read_by(key("timestamp", &T::timestamp), read_lenient_time),
      read_by(key("level", &T::level), vorn_config::read_log_level), read_by(key("category", &T::category), read_category),
      read_by(key("action", &T::action), read_action), key("message", &T::message),
      key("wallet_id", &T::wallet_id, opt), key("wallet_name", &T::wallet_name, opt),
      key("wallet_address", &T::wallet_address, opt), key("slk_id", &T::slk_id, opt),
      key("slk_name", &T::slk_name, opt), key("request_id", &T::request_id, opt),
      key("tx_signature", &T::tx_signature, opt), key("explorer_url", &T::explorer_url, opt),
      key("amount", &T::amount, opt), key("recipient", &T::recipient, opt), key("error", &T::error, opt),
      key("metadata", &T::metadata, opt));
  return vorn_json::read_record<LogEntry>(in, fields, "struct LogEntry");
}

std::string time_of(vorn_codec::UtcTime t) {
  return vorn_codec::format_rfc3339(t, vorn_codec::Fraction::None);  // YYYY-MM-DDTHH:MM:SSZ
}

// Section separator used by to_human_readable.
std::string heading(std::string_view word) { return "─── " + std::string(word) + " ───"; }

}  // namespace

// Indexes the same name tables the reader uses, so written names read back to the same value.
std::string_view to_text(LogCategory c) { return kLogCategoryNames[static_cast<std::size_t>(c)]; }
std::string_view to_text(LogAction a) { return kLogActionNames[static_cast<std::size_t>(a)]; }

// Always one character. Off and any unlisted value give a blank, keeping abbreviated lines
// aligned.
std::string_view level_tag(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "D";
    case LogLevel::Info: return "I";
    case LogLevel::Warn: return "W";
    case LogLevel::Error: return "E";
    case LogLevel::Off: return " ";
  }
  return " ";
}

// Stamps the current time. All context fields start empty.
LogEntry LogEntry::create(LogLevel level, LogCategory category, LogAction action, std::string_view message) {
  LogEntry e;
  e.timestamp = vorn_codec::utc_now();
  e.level = level;
  e.category = category;
  e.action = action;
  e.message = std::string(message);
  return e;
}

// The setters are &&-qualified, so they chain on a temporary:
// create(...).with_wallet(...).with_request(...), with each step moving the entry on.
LogEntry LogEntry::with_wallet(const vorn_codec::Uuid& id, std::string_view name) && {
  wallet_id = id;
  wallet_name = std::string(name);
  return std::move(*this);
}
LogEntry LogEntry::with_wallet_full(const vorn_codec::Uuid& id, std::string_view name, std::string_view address) && {
  wallet_id = id;
  wallet_name = std::string(name);
  wallet_address = std::string(address);
  return std::move(*this);
}
LogEntry LogEntry::with_wallet_name(std::string_view name) && {
  wallet_name = std::string(name);
  return std::move(*this);
}
LogEntry LogEntry::with_slk(const vorn_codec::Uuid& id, std::string_view name) && {
  slk_id = id;
  slk_name = std::string(name);
  return std::move(*this);
}
LogEntry LogEntry::with_request(std::string_view id) && {
  request_id = std::string(id);
  return std::move(*this);
}
LogEntry LogEntry::with_transaction(std::string_view signature) && {
  tx_signature = std::string(signature);
  return std::move(*this);
}
LogEntry LogEntry::with_explorer_url(std::string_view url) && {
  explorer_url = std::string(url);
  return std::move(*this);
}
LogEntry LogEntry::with_amount(std::string_view text) && {
  amount = std::string(text);
  return std::move(*this);
}
LogEntry LogEntry::with_recipient(std::string_view text) && {
  recipient = std::string(text);
  return std::move(*this);
}
LogEntry LogEntry::with_error(std::string_view text) && {
  error = std::string(text);
  return std::move(*this);
}

std::string LogEntry::to_json_compact() const { return vorn_json::to_compact(to_value(*this)); }
std::string LogEntry::to_json_pretty() const { return vorn_json::to_pretty(to_value(*this)); }

// The time has no fraction: its "T" is replaced by a space and the trailing "Z" by " UTC".
// Context, Transaction, Error and Metadata sections appear only when their fields are set. A blank
// line precedes Transaction only if Context was printed.
std::string LogEntry::to_human_readable() const {
  std::vector<std::string> lines;
  std::string time = time_of(timestamp);
  std::ranges::replace(time, 'T', ' ');
  if (!time.empty() && time.back() == 'Z') time.pop_back();
  lines.push_back("Time:     " + time + " UTC");
  lines.push_back("Level:    " + std::string(vorn_config::display_form(level)));
  lines.push_back("Category: " + std::string(to_text(category)));
  lines.push_back("Action:   " + std::string(to_text(action)));
  lines.emplace_back();
  lines.push_back("Message:  " + message);
  lines.emplace_back();

  // The wallet block appears when any of the three wallet fields is set. The name falls back to
  // "unknown" when only the id or address is known.
  const bool wallet = wallet_id || wallet_name || wallet_address;
  const bool context = wallet || slk_id || slk_name || request_id;
  if (context) {
    lines.push_back(heading("Context"));
    if (wallet) {
      std::string line = "Wallet:   " + wallet_name.value_or("unknown");
      // Only the first 4 characters of the wallet id are shown, but 8 of the SLK id.
      if (wallet_id) line += " [" + vorn_codec::to_string(*wallet_id).substr(0, 4) + "]";
      lines.push_back(std::move(line));
      // Indented 10 spaces to line up with the value after "Wallet:   ".
      if (wallet_address) lines.push_back(std::string(10, ' ') + *wallet_address);
    }
    if (slk_name || slk_id) {
      std::string line = "SLK:      " + slk_name.value_or("unknown");
      if (slk_id) line += " [" + vorn_codec::to_string(*slk_id).substr(0, 8) + "]";
      lines.push_back(std::move(line));
    }
    if (request_id) lines.push_back("Request:  " + *request_id);
  }
  if (amount || recipient || tx_signature || explorer_url) {
    if (context) lines.emplace_back();
    lines.push_back(heading("Transaction"));
    if (amount) lines.push_back("Amount:    " + *amount);
    if (recipient) lines.push_back("Recipient: " + *recipient);
    if (tx_signature) lines.push_back("Signature: " + *tx_signature);
    if (explorer_url) lines.push_back("Explorer:  " + *explorer_url);
  }
  if (error) {
    lines.emplace_back();
    lines.push_back(heading("Error"));
    lines.push_back(*error);
  }
  if (metadata) {
    lines.emplace_back();
    lines.push_back(heading("Metadata"));
    Value m = *metadata;
    vorn_json::sort_keys(m);
    lines.push_back(vorn_json::to_pretty(m));
  }
  std::string out;
  // Lines are joined with newlines, with no trailing newline.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string LogEntry::abbreviated() const {
  // The eight characters after "T" are HH:MM:SS, giving for example "[W] 10:15:30 message".
  const std::string time = time_of(timestamp);  // ....THH:MM:SSZ
  const auto t = time.find('T');
  return "[" + std::string(level_tag(level)) + "] " + time.substr(t + 1, 8) + " " + message;
}

std::expected<LogEntry, vorn_json::Error> LogEntry::deserialize(std::string_view text) {
  // Parses the text as JSON and reads it with read_entry, so a missing required key or a bad name
  // fails here.
  return vorn_json::from_text(text, read_entry);
}

}  // namespace vorn
