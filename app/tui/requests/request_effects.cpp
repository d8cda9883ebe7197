// What an agent request would do, read from its own fields (the details the
// daemon lists while it waits), and how it ended once decided: the lines the
// human reads before pressing approve.
#include "tui/requests/request_display.hpp"

#include <cctype>
#include <cstdio>

#include "term/glyphs.hpp"
#include "tui/common.hpp"
#include "tui/text.hpp"

namespace vorn::tui::ui {

namespace {

using vorn_json::Value;

std::string text_of(const Value& details, std::string_view key, std::string_view absent = "") {
  const auto* v = details.find(key);
  if (v == nullptr || v->is_null()) return std::string(absent);
  if (v->is_string()) return v->as_string();
  if (v->is_bool()) return v->as_bool() ? "yes" : "no";
  if (v->kind() == vorn_json::Kind::UInt) return std::to_string(v->as_uint());
  if (v->kind() == vorn_json::Kind::Int) return std::to_string(v->as_int());
  if (v->is_number()) return std::to_string(v->as_float());
  return std::string(absent);
}

std::vector<std::string> list_of(const Value& details, std::string_view key) {
  std::vector<std::string> out;
  const auto* v = details.find(key);
  if (v == nullptr || !v->is_array()) return out;
  for (const auto& item : v->items()) {
    if (item.is_string()) out.push_back(item.as_string());
  }
  return out;
}

std::string row(std::string_view label, std::string_view value) {
  std::string out(label);
  if (out.size() < 13) out.append(13 - out.size(), ' ');
  return out + std::string(value);
}

// "95 years 3 days 4 h" style: the largest units that are not zero, at most three.
std::string duration_text(std::uint64_t seconds) {
  struct Unit {
    std::uint64_t size;
    std::string_view one;
    std::string_view many;
  };
  static constexpr Unit kUnits[] = {{365ull * 86400, "year", "years"}, {86400, "day", "days"},
                                    {3600, "hour", "hours"},          {60, "minute", "minutes"},
                                    {1, "second", "seconds"}};
  if (seconds == 0) return "0 seconds";
  std::string out;
  int shown = 0;
  for (const auto& u : kUnits) {
    const std::uint64_t n = seconds / u.size;
    if (n == 0 || shown == 3) continue;
    seconds -= n * u.size;
    if (!out.empty()) out += " ";
    out += std::to_string(n) + " " + std::string(n == 1 ? u.one : u.many);
    ++shown;
  }
  return out;
}

std::string slippage_text(const Value& details, std::string_view key, std::string_view absent) {
  const auto* v = details.find(key);
  if (v == nullptr || v->kind() != vorn_json::Kind::UInt) return std::string(absent);
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.2f%%", static_cast<double>(v->as_uint()) / 100.0);
  return std::to_string(v->as_uint()) + " bps (" + percent + ")";
}

void key_request_lines(const Value& d, std::vector<std::string>& lines) {
  const auto grants = list_of(d, "permissions");
  const auto wallets = list_of(d, "wallets");
  const auto whitelist = list_of(d, "whitelist");
  lines.push_back(row("Grants:", grants.empty() ? "nothing" : join(grants, ", ")));
  lines.push_back(row("Wallets:", wallets.empty() ? "All wallets" : join(wallets, ", ")));
  lines.push_back(row("Per tx:", text_of(d, "max_amount_per_tx").empty() ? "no limit"
                                                                          : text_of(d, "max_amount_per_tx") + " SOL"));
  lines.push_back(row("Total:", text_of(d, "total_amount").empty() ? "no limit" : text_of(d, "total_amount") + " SOL"));
  lines.push_back(row("Recipients:", whitelist.empty() ? "any address" : whitelist.front()));
  for (std::size_t i = 1; i < whitelist.size(); ++i) lines.push_back(row("", whitelist[i]));
  lines.push_back(row("Slippage:", slippage_text(d, "max_slippage_bps", "no limit")));
  const auto allowed = list_of(d, "allowed_tokens");
  const auto denied = list_of(d, "denied_tokens");
  if (!allowed.empty()) lines.push_back(row("Tokens:", "only " + join(allowed, ", ")));
  if (!denied.empty()) lines.push_back(row("Not tokens:", join(denied, ", ")));
  if (const auto* limits = d.find("token_limits"); limits != nullptr && limits->is_object()) {
    for (const auto& member : limits->members()) {
      const auto& limit = member.value;
      lines.push_back(row("Token limit:", member.key));
      lines.push_back(row("", "per tx " + text_of(limit, "max_amount_per_tx", "no limit") + ", total " +
                                  text_of(limit, "total_budget", "no limit")));
      const auto to = list_of(limit, "recipient_whitelist");
      if (!to.empty()) lines.push_back(row("", "to " + join(to, ", ")));
    }
  }
  const auto* duration = d.find("duration_secs");
  if (duration != nullptr && duration->kind() == vorn_json::Kind::UInt) {
    lines.push_back(row("Valid for:", duration_text(duration->as_uint())));
  }
  // The name the agent chose comes after what the key may do.
  lines.push_back(row("Key name:", cut_free_text(text_of(d, "name"), kFreeTextColumns)));
}

// A name the agent chose, cut and quoted.
std::string quoted_name(const Value& details, std::string_view key, std::size_t columns) {
  return "\"" + cut_free_text(text_of(details, key), columns) + "\"";
}

}  // namespace

std::string cut_free_text(std::string_view text, std::size_t columns) { return vorn_term::fit_width(text, columns); }

std::vector<std::string> request_effect_lines(const ListedRequest& request) {
  std::vector<std::string> lines;
  if (request.details && request.details->is_object()) {
    const Value& d = *request.details;
    const std::string_view action = request.action;
    // Every value is cut to a bounded width: an address or a mint fits whole,
    // a long name cannot push the facts after it off the screen.
    const auto cut = [](std::string text) { return cut_free_text(text, kFreeTextColumns); };
    if (action == "wallet_send" || action == "wallet_token_send") {
      lines.push_back(row("Amount:", cut(text_of(d, "amount") + " " + text_of(d, "token"))));
      lines.push_back(row("Recipient:", cut(text_of(d, "recipient"))));
      lines.push_back(row("Wallet:", cut(text_of(d, "wallet"))));
    } else if (action == "wallet_swap") {
      lines.push_back(row("Amount:", cut(text_of(d, "amount") + " " + text_of(d, "input_mint"))));
      lines.push_back(row("Into:", cut(text_of(d, "output_mint"))));
      lines.push_back(row("Slippage:", slippage_text(d, "slippage_bps", "not given (the aggregator's default)")));
      lines.push_back(row("Wallet:", cut(text_of(d, "wallet"))));
      lines.push_back(row("Platform:", cut(text_of(d, "platform", "any"))));
    } else if (action == "request_slk") {
      key_request_lines(d, lines);
    } else if (action == "address_book_add") {
      lines.push_back(row("Address:", cut(text_of(d, "address"))));
      lines.push_back(row("Network:", cut(text_of(d, "network"))));
      lines.push_back(row("Name:", cut(text_of(d, "name"))));
    } else {
      for (const auto& member : d.members()) {
        std::string label = cut_free_text(member.key, kNameColumns);
        if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
        lines.push_back(row(label + ":", cut(text_of(d, member.key))));
      }
    }
  }
  return lines;
}

std::vector<std::string> request_outcome_lines(const ListedRequest& request) {
  std::vector<std::string> lines;
  if (!request.outcome) return lines;
  const auto& o = *request.outcome;
  lines.push_back(row("Result:", o.success ? "Succeeded" : "Failed"));
  if (o.error) lines.push_back(row("Error:", *o.error));
  if (o.signature) lines.push_back(row("Signature:", *o.signature));
  return lines;
}

std::string request_effect_summary(const ListedRequest& request) {
  if (!request.details || !request.details->is_object()) return {};
  const Value& d = *request.details;
  const std::string_view action = request.action;
  // What it does first, the agent's names last and cut.
  if (action == "wallet_send" || action == "wallet_token_send") {
    return cut_free_text(text_of(d, "amount"), kNameColumns) + " " + shorten_middle(text_of(d, "token"), 11) +
           " -> " + shorten_middle(text_of(d, "recipient"), 13) + " from " +
           cut_free_text(text_of(d, "wallet"), kNameColumns);
  }
  if (action == "wallet_swap") {
    return cut_free_text(text_of(d, "amount"), kNameColumns) + " " + shorten_middle(text_of(d, "input_mint"), 11) +
           " -> " + shorten_middle(text_of(d, "output_mint"), 11) + " slip " +
           text_of(d, "slippage_bps", "default") + " from " + cut_free_text(text_of(d, "wallet"), kNameColumns);
  }
  if (action == "request_slk") {
    const auto grants = list_of(d, "permissions");
    const auto wallets = list_of(d, "wallets");
    return cut_free_text(grants.empty() ? "nothing" : join(grants, ","), kFreeTextColumns) + " on " +
           cut_free_text(wallets.empty() ? "all wallets" : join(wallets, ","), kFreeTextColumns) + " " +
           quoted_name(d, "name", kNameColumns);
  }
  if (action == "address_book_add") {
    return shorten_middle(text_of(d, "address"), 13) + " " + cut_free_text(text_of(d, "network"), kNameColumns) +
           " " + quoted_name(d, "name", kNameColumns);
  }
  return {};
}

}  // namespace vorn::tui::ui
