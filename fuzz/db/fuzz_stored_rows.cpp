// Rows read back from vorn.db, which other programs (or a damaged disk) may
// have changed: short-lived keys and their usage rows, WalletConnect sessions,
// and the decrypted wallet secrets. The input's lines are the row's text
// columns; its first byte picks which row and sets the integer columns. A row
// that converts writes back (as the store writes it) to a row that converts to
// the same record; a refusal is a Parse error; the secrets reader never quotes
// what it refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "db/slk_row.hpp"
#include "db/time_text.hpp"
#include "db/wc_session_db.hpp"
#include "support/fuzz_check.hpp"
#include "wallet/sealing.hpp"
#include "wc/persistence.hpp"

namespace {

using vorn_fuzz::check;

std::optional<std::string> optional_text(std::string_view field) {
  // An absent column is written as a lone "~".
  if (field == "~") return std::nullopt;
  return std::string(field);
}

// The columns of a key as the store writes them.
vorn_db::SlkRow row_of(const vorn_core::Slk& k) {
  vorn_db::SlkRow r;
  r.id = vorn_codec::to_string(k.id);
  r.token = k.token;
  r.name = k.name;
  r.wallet_ids = vorn_db::wallet_ids_text(k.wallet_ids);
  r.can_balance = k.permissions.can_balance;
  r.can_receive = k.permissions.can_receive;
  r.can_send = k.permissions.can_send;
  r.can_sign = k.permissions.can_sign;
  r.can_send_tokens = k.permissions.can_send_tokens;
  r.allowed_tokens = vorn_db::string_list_text(k.permissions.allowed_tokens);
  r.denied_tokens = vorn_db::string_list_text(k.permissions.denied_tokens);
  r.max_amount_per_tx = k.constraints.max_amount_per_tx;
  r.total_amount = k.constraints.total_amount;
  r.amount_used = k.amount_used;
  r.whitelist = vorn_db::string_list_text(k.constraints.whitelist);
  r.token_constraints = vorn_core::token_constraints_map_to_text(k.constraints.token_constraints);
  r.valid_from = vorn_db::utc_text(k.valid_from);
  r.valid_until = vorn_db::utc_text(k.valid_until);
  r.fallback_to_approval = k.fallback_to_approval;
  r.revoked = k.revoked;
  if (k.revoked_at) r.revoked_at = vorn_db::utc_text(*k.revoked_at);
  r.created_at = vorn_db::utc_text(k.created_at);
  r.can_swap = k.permissions.can_swap;
  if (k.constraints.max_slippage_bps) r.max_slippage_bps = *k.constraints.max_slippage_bps;
  return r;
}

void key_row(std::uint8_t flags, std::string_view text) {
  const auto f = vorn_fuzz::split_fields(text, 16);
  vorn_db::SlkRow row;
  row.id = f[0];
  row.token = f[1];
  row.name = f[2];
  row.wallet_ids = f[3];
  row.allowed_tokens = f[4];
  row.denied_tokens = f[5];
  row.max_amount_per_tx = optional_text(f[6]);
  row.total_amount = optional_text(f[7]);
  row.amount_used = f[8];
  row.whitelist = f[9];
  row.token_constraints = f[10];
  row.valid_from = f[11];
  row.valid_until = f[12];
  row.revoked_at = optional_text(f[13]);
  row.created_at = f[14];
  // The integer columns: flags, and the slippage limit as the last line's number.
  row.can_balance = flags & 1;
  row.can_send = (flags >> 1) & 1;
  row.can_send_tokens = (flags >> 2) & 1;
  row.revoked = (flags >> 3) & 1;
  row.can_swap = (flags >> 4) & 1;
  if (!f[15].empty()) {
    std::int64_t n = 0;
    for (char c : f[15].substr(0, 18)) n = n * 10 + (c & 0x0f) % 10;
    row.max_slippage_bps = (flags & 0x20) ? -n : n;
  }
  auto key = vorn_db::to_slk(row);
  if (!key) {
    check(key.error().kind == vorn_db::DbErrorKind::Parse, "a refused key row is a Parse error", key.error().detail);
    return;
  }
  auto again = vorn_db::to_slk(row_of(*key));
  check(again.has_value(), "a key written back converts again");
  check(*again == *key, "a key written back converts to the same key");

  vorn_db::SlkUsageRow usage;
  usage.id = f[0];
  usage.slk_id = f[1];
  usage.timestamp = f[11];
  usage.operation = f[2];
  usage.wallet_id = f[3].substr(f[3].find_first_not_of("[\" ") == std::string_view::npos ? 0 : 2, 36);
  usage.amount = optional_text(f[6]);
  auto u = vorn_db::to_slk_usage(usage);
  if (!u) check(u.error().kind == vorn_db::DbErrorKind::Parse, "a refused usage row is a Parse error");
}

void session_row(std::string_view text) {
  const auto f = vorn_fuzz::split_fields(text, 12);
  vorn_db::WcSessionRow row;
  row.topic = f[0];
  row.pairing_topic = f[1];
  row.sym_key.assign(f[2].begin(), f[2].end());
  row.peer_name = f[3];
  row.peer_url = f[4];
  row.peer_description = f[5];
  row.peer_icons = f[6];
  row.namespaces = f[7];
  row.self_public_key = f[8];
  row.peer_public_key = f[9];
  row.wallet_id = f[10];
  row.wallet_address = f[11];
  row.expiry = static_cast<std::int64_t>(text.size()) * 1000;
  row.created_at = 1'700'000'000;
  auto session = vorn_wc::row_to_wc_session(row);
  if (!session) {
    check(!session.error().empty(), "a refused session row has a reason");
    return;
  }
  const auto written = vorn_wc::wc_session_to_row(*session);
  auto again = vorn_wc::row_to_wc_session(written);
  check(again.has_value(), "a stored session written back converts again");
  check(vorn_wc::wc_session_to_row(*again) == written, "a stored session writes the same row twice");
}

void wallet_secrets(std::string_view text) {
  auto secrets = vorn_wallet::read_wallet_secrets(text);
  if (!secrets) {
    // The value of "seed_phrase" never shows up in the refusal.
    const auto at = text.find("\"seed_phrase\":\"");
    if (at != std::string_view::npos) {
      const auto start = at + 15;
      const auto end = text.find('"', start);
      const auto value = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (value.size() >= 24) check(secrets.error().find(value) == std::string::npos, "a refusal quotes no secret");
    }
    return;
  }
  const auto written = vorn_wallet::wallet_secrets_json(*secrets);
  auto again = vorn_wallet::read_wallet_secrets(written.view());
  check(again.has_value(), "written secrets read again");
  check(again->seed_phrase.view() == secrets->seed_phrase.view(), "the seed phrase survives");
  check(again->private_key == secrets->private_key, "the private key survives");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const auto text = vorn_fuzz::as_text(data + 1, size - 1);
  switch (selector % 3) {
    case 0: key_row(selector, text); break;
    case 1: session_row(text); break;
    case 2: wallet_secrets(text); break;
  }
  return 0;
}
