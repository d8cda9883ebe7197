// What an agent request would do, read from its own fields (the details the
// daemon lists while it waits), and how it ended once decided: the lines the
// human reads before pressing approve.
#include "tui/requests/request_display.hpp"

#include <cctype>
#include <cstdio>
#include <functional>

#include "proto/daemon_records_read.hpp"
#include "proto/swap_cost.hpp"
#include "term/glyphs.hpp"
#include "tui/common.hpp"
#include "tui/text.hpp"
#include "core/landing.hpp"

namespace vorn::tui::ui {

namespace {

using vorn_json::Value;

// A member of a kind of request shown as it is: scalars as text, anything else as nothing.
std::string text_of(const Value& v) {
  if (v.is_string()) return v.as_string();
  if (v.is_bool()) return v.as_bool() ? "yes" : "no";
  if (v.kind() == vorn_json::Kind::UInt) return std::to_string(v.as_uint());
  if (v.kind() == vorn_json::Kind::Int) return std::to_string(v.as_int());
  if (v.is_number()) return std::to_string(v.as_float());
  return {};
}

std::string text_or(const std::optional<std::string>& text, std::string_view absent) {
  return text ? *text : std::string(absent);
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

std::string slippage_text(std::optional<std::uint16_t> bps, std::string_view absent) {
  if (!bps) return std::string(absent);
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.2f%%", static_cast<double>(*bps) / 100.0);
  return std::to_string(*bps) + " bps (" + percent + ")";
}

void key_request_lines(const zere_zover::KeyRequestDetails& d, std::vector<std::string>& lines) {
  lines.push_back(row("Grants:", d.permissions.empty() ? "nothing" : join(d.permissions, ", ")));
  lines.push_back(row("Wallets:", d.wallets.empty() ? "All wallets" : join(d.wallets, ", ")));
  lines.push_back(row("Per tx:", d.max_amount_per_tx ? *d.max_amount_per_tx + " SOL" : "no limit"));
  lines.push_back(row("Total:", d.total_amount ? *d.total_amount + " SOL" : "no limit"));
  lines.push_back(row("Recipients:", d.whitelist.empty() ? "any address" : d.whitelist.front()));
  for (std::size_t i = 1; i < d.whitelist.size(); ++i) lines.push_back(row("", d.whitelist[i]));
  lines.push_back(row("Slippage:", slippage_text(d.max_slippage_bps, "no limit")));
  if (!d.allowed_tokens.empty()) lines.push_back(row("Tokens:", "only " + join(d.allowed_tokens, ", ")));
  if (!d.denied_tokens.empty()) lines.push_back(row("Not tokens:", join(d.denied_tokens, ", ")));
  for (const auto& [mint, limit] : d.token_limits) {
    lines.push_back(row("Token limit:", mint));
    lines.push_back(row("", "per tx " + text_or(limit.max_amount_per_tx, "no limit") + ", total " +
                                text_or(limit.total_budget, "no limit")));
    if (!limit.recipient_whitelist.empty()) lines.push_back(row("", "to " + join(limit.recipient_whitelist, ", ")));
  }
  lines.push_back(row("Valid for:", duration_text(d.duration_secs)));
  // The name the agent chose comes after what the key may do.
  lines.push_back(row("Key name:", cut_free_text(d.name, kFreeTextColumns)));
}

// A name the agent chose, cut and quoted.
std::string quoted_name(std::string_view name, std::size_t columns) {
  return "\"" + cut_free_text(name, columns) + "\"";
}

// The facts of a waiting request, read as its kind's record; one line saying
// so when they do not read as it.
template <class Details>
std::vector<std::string> lines_of(const Value& details,
                                  zere_zover::ReplyRead<Details> (*read)(const Value&),
                                  const std::function<void(const Details&, std::vector<std::string>&)>& show) {
  std::vector<std::string> lines;
  auto read_details = read(details);
  if (!read_details) {
    lines.push_back(row("Details:", cut_free_text(read_details.error().to_string(), kFreeTextColumns)));
    return lines;
  }
  show(*read_details, lines);
  return lines;
}

// Said first, where the narrowest screen still shows it: approving pays again.
void earlier_send_lines(const zere_zover::TransferDetails& t, std::vector<std::string>& out) {
  if (!t.earlier_send) return;
  const auto& earlier = *t.earlier_send;
  out.push_back(row("PAID BEFORE:", earlier.landed ? "an earlier send of the same amount to the same recipient landed"
                                                   : "an earlier send of the same amount to the same recipient may "
                                                     "have landed"));
  out.push_back(row("Its signature:", cut_free_text(earlier.signature, kFreeTextColumns + 24)));
  out.push_back(row("Approving:", "pays again"));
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
      return lines_of<zere_zover::TransferDetails>(
          d, zere_zover::read_transfer_details, [&cut](const auto& t, std::vector<std::string>& out) {
            earlier_send_lines(t, out);
            out.push_back(row("Amount:", cut(t.amount + " " + t.token)));
            out.push_back(row("Recipient:", cut(t.recipient)));
            out.push_back(row("Wallet:", cut(t.wallet)));
          });
    }
    if (action == "wallet_swap") {
      return lines_of<zere_zover::SwapDetails>(
          d, zere_zover::read_swap_details, [&cut](const auto& t, std::vector<std::string>& out) {
            out.push_back(row("Amount:", cut(t.amount + " " + t.input_mint)));
            out.push_back(row("Into:", cut(t.output_mint)));
            out.push_back(row("Slippage:", slippage_text(t.slippage_bps, "not given (the aggregator's default)")));
            out.push_back(row("Wallet:", cut(t.wallet)));
            out.push_back(row("Platform:", cut(text_or(t.platform, "any"))));
            if (t.extra_cost_limit) {
              out.push_back(row("Extra cost:", zere_zover::swap_extra_cost_limit_text(*t.extra_cost_limit)));
            }
          });
    }
    if (action == "request_slk") {
      return lines_of<zere_zover::KeyRequestDetails>(d, zere_zover::read_key_request_details, key_request_lines);
    }
    if (action == "address_book_add") {
      return lines_of<zere_zover::ContactDetails>(
          d, zere_zover::read_contact_details, [&cut](const auto& c, std::vector<std::string>& out) {
            out.push_back(row("Address:", cut(c.address)));
            out.push_back(row("Network:", cut(c.network)));
            out.push_back(row("Name:", cut(c.name)));
          });
    }
    // Any other kind: its members as they are.
    for (const auto& member : d.members()) {
      std::string label = cut_free_text(member.key, kNameColumns);
      if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
      lines.push_back(row(label + ":", cut(text_of(member.value))));
    }
  }
  return lines;
}

std::vector<std::string> request_outcome_lines(const ListedRequest& request) {
  std::vector<std::string> lines;
  if (!request.outcome) return lines;
  const auto& o = *request.outcome;
  // A transfer that may have landed is neither: said as such until the chain answers.
  const bool unsure = vorn_core::may_have_landed(o);
  lines.push_back(row("Result:", o.success ? "Succeeded" : unsure ? "May have landed" : "Failed"));
  // A success says nothing went wrong: its text is a note (what a swap cost beyond its quote).
  if (o.error) lines.push_back(row(o.success ? "Note:" : "Error:", *o.error));
  if (o.signature) lines.push_back(row("Signature:", *o.signature));
  return lines;
}

std::string request_effect_summary(const ListedRequest& request) {
  if (!request.details || !request.details->is_object()) return {};
  const Value& d = *request.details;
  const std::string_view action = request.action;
  // What it does first, the agent's names last and cut.
  constexpr std::string_view kUnread = "(details not readable)";
  if (action == "wallet_send" || action == "wallet_token_send") {
    auto t = zere_zover::read_transfer_details(d);
    if (!t) return std::string(kUnread);
    const std::string again = !t->earlier_send ? "" : t->earlier_send->landed ? "PAID BEFORE: " : "MAY BE PAID: ";
    return again + cut_free_text(t->amount, kNameColumns) + " " + shorten_middle(t->token, 11) + " -> " +
           shorten_middle(t->recipient, 13) + " from " + cut_free_text(t->wallet, kNameColumns);
  }
  if (action == "wallet_swap") {
    auto t = zere_zover::read_swap_details(d);
    if (!t) return std::string(kUnread);
    return cut_free_text(t->amount, kNameColumns) + " " + shorten_middle(t->input_mint, 11) + " -> " +
           shorten_middle(t->output_mint, 11) + " slip " +
           (t->slippage_bps ? std::to_string(*t->slippage_bps) : std::string("default")) + " from " +
           cut_free_text(t->wallet, kNameColumns);
  }
  if (action == "request_slk") {
    auto k = zere_zover::read_key_request_details(d);
    if (!k) return std::string(kUnread);
    return cut_free_text(k->permissions.empty() ? "nothing" : join(k->permissions, ","), kFreeTextColumns) + " on " +
           cut_free_text(k->wallets.empty() ? "all wallets" : join(k->wallets, ","), kFreeTextColumns) + " " +
           quoted_name(k->name, kNameColumns);
  }
  if (action == "address_book_add") {
    auto c = zere_zover::read_contact_details(d);
    if (!c) return std::string(kUnread);
    return shorten_middle(c->address, 13) + " " + cut_free_text(c->network, kNameColumns) + " " +
           quoted_name(c->name, kNameColumns);
  }
  return {};
}

}  // namespace vorn::tui::ui
