// The wizard's builders: permissions, limits and per-token limits from the
// collected inputs, and the readers of the typed numbers.
#include "tui/keys/slk_create_request.hpp"

#include <limits>

#include "service/slk_ops.hpp"
#include "tui/keys/keys_tab.hpp"
#include "wallet/solana_tx.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {


// Ok is the only outcome that carries a value; NotANumber and Overflow are told apart so that a
// duration typed with too many digits can be refused while text that is no number falls back to
// the default.
enum class Reading : std::uint8_t { Ok, NotANumber, Overflow };

// Digits with an optional sign into a signed 64-bit value.
Reading read_i64(std::string_view text, std::int64_t& out) {
  bool negative = false;
  // At most one leading sign is taken: "+5" and "-5" read, but "--5" leaves "-5", whose "-" then
  // fails the digit check.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return Reading::NotANumber;
  for (char c : text) {
    if (!is_digit(c)) return Reading::NotANumber;
  }
  // Accumulated as a negative number so that the lowest value reads too.
  std::int64_t v = 0;
  constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    const int d = c - '0';
    // The bound is checked before each step so v never passes the lowest value: for
    // "-9223372036854775808", v is -922337203685477580 before the last digit 8, which equals
    // (lowest + 8) / 10 because integer division truncates toward zero, so the step is allowed and
    // lands exactly on lowest.
    if (v < (lowest + d) / 10) return Reading::Overflow;
    v = v * 10 - d;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so "9223372036854775808" reads up to lowest
    // and is then refused instead of being negated.
    if (v == lowest) return Reading::Overflow;
    v = -v;
  }
  out = v;
  return Reading::Ok;
}

}  // namespace


std::int64_t read_duration_secs(std::string_view text) {
  std::int64_t v = 0;
  // Any text that does not read (empty, a sign alone, other characters or overflow) becomes the
  // 3600-second default.
  return read_i64(text, v) == Reading::Ok ? v : kDefaultSlkDurationSecs;
}

std::optional<std::string> duration_problem(std::string_view text) {
  constexpr auto max = vorn_service::kMaxSlkDurationSecs;
  const std::string problem = "Duration must be between 1 and " + std::to_string(max) + " seconds";
  std::int64_t v = 0;
  switch (read_i64(text, v)) {
    // Text that is no number is no problem here; the request then carries the 3600 default.
    case Reading::NotANumber: return std::nullopt;
    case Reading::Overflow: return problem;
    case Reading::Ok: break;
  }
  // The cast to unsigned happens only after v is known to be positive, so the comparison with the
  // maximum sees the true value.
  if (v <= 0 || static_cast<std::uint64_t>(v) > max) return problem;
  return std::nullopt;
}

std::vector<std::string> split_whitelist(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = text.find(',');
    const auto piece = trim_blanks(text.substr(0, comma));
    // Only non-empty trimmed pieces are kept: " a, ,b," gives "a" and "b".
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::optional<std::uint16_t> read_slippage_bps(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so v stays far below the 32-bit range: "70000" is refused at its
    // fifth digit.
    if (v > 65535) return std::nullopt;
  }
  if (v == 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

std::optional<std::string> whitelist_problem(std::string_view text) {
  for (const auto& entry : split_whitelist(text)) {
    if (!vorn_wallet::parse_pubkey(entry)) return "Not a Solana address: " + entry;
  }
  return std::nullopt;
}

std::optional<std::string> slippage_problem(std::string_view text) {
  const std::string_view typed = trim_blanks(text);
  // An empty field means no slippage limit.
  if (typed.empty()) return std::nullopt;
  const auto bps = read_slippage_bps(typed);
  // "0" reads as none and so lands here too, as does anything from 10001 to 65535.
  if (!bps || *bps > 10000) {
    return "Max slippage must be 1 to 10000 BPS (leave it empty for no limit)";
  }
  return std::nullopt;
}

vorn_core::SlkPermissions KeysTab::wizard_permissions() const {
  const auto& s = wizard;
  bool native = false, token = false;
  // Records whether the chosen tokens include native SOL, any SPL token, or nothing at all.
  for (const auto& e : s.create_token_budgets) (e.is_native ? native : token) = true;
  const bool none = s.create_token_budgets.empty();
  vorn_core::SlkPermissions p;
  p.can_balance = s.perm_balance;
  p.can_receive = s.perm_receive;
  p.can_sign = s.perm_sign;
  p.can_swap = s.perm_swap;
  if (s.perm_transfer) {
    switch (s.token_scope_mode) {
      case TokenScopeMode::OnlyThese:
        // With "Only these", the chosen tokens decide which kinds may be sent: an SPL token alone
        // gives can_send_tokens but not can_send, and an empty choice grants both.
        p.can_send = native || none;
        p.can_send_tokens = token || none;
        break;
      case TokenScopeMode::AllTokens:
      case TokenScopeMode::AllExcept:
        p.can_send = true;
        p.can_send_tokens = true;
        break;
    }
  }
  // Native SOL carries no mint, so it never appears in the allowed or denied lists; its limits go
  // into the constraints instead.
  std::vector<std::string> mints;
  for (const auto& e : s.create_token_budgets) {
    if (!e.is_native) mints.push_back(e.mint);
  }
  switch (s.token_scope_mode) {
    // "All tokens" fills neither list.
    case TokenScopeMode::OnlyThese: p.allowed_tokens = std::move(mints); break;
    case TokenScopeMode::AllExcept: p.denied_tokens = std::move(mints); break;
    case TokenScopeMode::AllTokens: break;
  }
  return p;
}

namespace {

// An empty text becomes no value, which the request carries as no limit.
std::optional<std::string> limit_of(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

vorn_core::SlkConstraints KeysTab::wizard_constraints() const {
  const auto& s = wizard;
  vorn_core::SlkConstraints c;
  // Only the first native entry sets the SOL limits.
  for (const auto& e : s.create_token_budgets) {
    if (!e.is_native) continue;
    c.max_amount_per_tx = limit_of(e.max_per_tx);
    c.total_amount = limit_of(e.total_budget);
    break;
  }
  c.whitelist = split_whitelist(s.create_whitelist.value());
  c.max_slippage_bps = read_slippage_bps(s.create_max_slippage.value());
  for (const auto& e : s.create_token_budgets) {
    if (e.is_native) continue;
    vorn_core::TokenConstraints t;
    t.max_amount_per_tx = limit_of(e.max_per_tx);
    t.total_budget = limit_of(e.total_budget);
    // A newly created key has spent nothing of any token budget.
    t.amount_used = "0";
    c.token_constraints[e.mint] = std::move(t);
  }
  return c;
}

// The same per-token limits as the token map in wizard_constraints, but in the creation request's
// input form and without any spent amount.
zere_zover::TokenConstraintInputMap KeysTab::wizard_token_constraints() const {
  zere_zover::TokenConstraintInputMap out;
  for (const auto& e : wizard.create_token_budgets) {
    if (e.is_native) continue;
    zere_zover::TokenConstraintInput t;
    t.max_amount_per_tx = limit_of(e.max_per_tx);
    t.total_budget = limit_of(e.total_budget);
    out[e.mint] = std::move(t);
  }
  return out;
}

}  // namespace vorn::tui
