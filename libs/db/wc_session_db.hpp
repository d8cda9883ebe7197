// Table `wc_sessions`: settled WalletConnect sessions, one row per topic. The
// store keeps the contents as given; the WalletConnect actor interprets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/request_db.hpp"

namespace vorn_db {

struct WcSessionRow {
  std::string topic;
  std::string pairing_topic;
  std::vector<std::uint8_t> sym_key;
  std::string peer_name;
  std::string peer_url;
  std::string peer_description;
  std::string peer_icons;  // JSON array text
  std::string namespaces;  // JSON object text
  std::string self_public_key;
  std::string peer_public_key;
  std::string wallet_id;
  std::string wallet_address;
  std::int64_t expiry = 0;      // Unix seconds
  std::int64_t created_at = 0;  // Unix seconds
  // JSON array of the message ids already handled on the session.
  std::string handled_ids = "[]";

  friend bool operator==(const WcSessionRow&, const WcSessionRow&) = default;
};

class WcSessionDb {
 public:
  explicit WcSessionDb(DbPool pool) : pool_(std::move(pool)) {}

  // Replaces any row of the same topic.
  DbResult<void> save_session(WcSessionRow row) const;
  // Rows whose expiry is after now, newest created_at first.
  DbResult<std::vector<WcSessionRow>> list_active() const;
  DbResult<void> delete_session(std::string topic) const;
  // Changes only the handled ids of the session's row; no row, no change.
  DbResult<void> save_handled_ids(std::string topic, std::string handled_ids) const;
  // Removes rows whose expiry is now or earlier; gives how many.
  DbResult<std::uint64_t> purge_expired() const;

  // The same two with the current time given, for callers that read the clock once.
  DbResult<std::vector<WcSessionRow>> list_active_at(std::int64_t now) const;
  DbResult<std::uint64_t> purge_expired_at(std::int64_t now) const;

 private:
  DbPool pool_;
};

}  // namespace vorn_db
