/*
 * Converts a WcSession to and from its wc_sessions row. Scalar fields copy across directly; the
 * symmetric key becomes a byte vector, the icons a compact JSON array of strings, and namespaces
 * and handled ids go through their own text helpers, with times stored as signed 64-bit values.
 * Restoring is strict only about the key length; icon or namespace text that fails to parse leaves
 * those fields empty or default, and every restored session is set Active.
 */
#include "wc/persistence.hpp"

#include <span>

#include "json/read.hpp"
#include "json/write.hpp"

namespace vorn_wc {

vorn_db::WcSessionRow wc_session_to_row(const WcSession& s) {
  vorn_db::WcSessionRow row;
  row.topic = s.topic;
  row.pairing_topic = s.pairing_topic;
  row.sym_key.assign(s.sym_key.bytes().begin(), s.sym_key.bytes().end());
  row.peer_name = s.peer_metadata.name;
  row.peer_url = s.peer_metadata.url;
  row.peer_description = s.peer_metadata.description;
  auto icons = vorn_json::Value::array();
  for (const auto& icon : s.peer_metadata.icons) icons.push(vorn_json::Value(icon));
  row.peer_icons = vorn_json::to_compact(icons);
  row.namespaces = settled_namespaces_to_text(s.namespaces);
  row.self_public_key = s.self_public_key;
  row.peer_public_key = s.peer_public_key;
  row.wallet_id = s.wallet_id;
  row.wallet_address = s.wallet_address;
  // Stored as signed 64-bit; row_to_wc_session turns any negative stored value back into 0.
  row.expiry = static_cast<std::int64_t>(s.expiry);
  row.created_at = static_cast<std::int64_t>(s.created_at);
  row.handled_ids = handled_ids_to_text(s.handled);
  return row;
}

std::expected<WcSession, std::string> row_to_wc_session(const vorn_db::WcSessionRow& row) {
  // Checked first because the span built below reads exactly 32 bytes from the vector.
  if (row.sym_key.size() != 32) return std::unexpected("invalid sym_key length: " + std::to_string(row.sym_key.size()));
  WcSession s;
  s.topic = row.topic;
  s.pairing_topic = row.pairing_topic;
  s.sym_key = SymKey(std::span<const std::uint8_t, 32>(row.sym_key.data(), 32));
  auto icons = vorn_json::from_text(row.peer_icons, [](vorn_json::In in) {
    return vorn_json::read_vec(in, vorn_json::read_string);
  });
  s.peer_metadata = AppMetadata{row.peer_name, row.peer_description, row.peer_url,
                                icons ? std::move(*icons) : std::vector<std::string>{}};
  auto namespaces = settled_namespaces_from_text(row.namespaces);
  // On failure the namespaces keep their default-constructed value.
  if (namespaces) s.namespaces = std::move(*namespaces);
  s.self_public_key = row.self_public_key;
  s.peer_public_key = row.peer_public_key;
  s.wallet_id = row.wallet_id;
  s.wallet_address = row.wallet_address;
  // Negative stored times cannot come from this program; read them as 0.
  s.expiry = row.expiry < 0 ? 0 : static_cast<std::uint64_t>(row.expiry);
  s.created_at = row.created_at < 0 ? 0 : static_cast<std::uint64_t>(row.created_at);
  s.state = SessionState::Active;
  s.handled = handled_ids_from_text(row.handled_ids);
  return s;
}

}  // namespace vorn_wc
