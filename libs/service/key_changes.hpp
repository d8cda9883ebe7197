// Where the service tells whoever listens that a short-lived key changed: it
// was created, used (its usage or the budget it has left), revoked, deleted,
// or its status moved with time. The daemon turns each into an event for the
// interfaces, whose key lists would otherwise go stale.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

#include "codec/uuid.hpp"

namespace vorn_service {

enum class KeyChangeKind { Created, Used, Revoked, Deleted, StatusChanged };

// "created", "used", "revoked", "deleted", "status".
std::string_view key_change_text(KeyChangeKind kind);

struct KeyChange {
  vorn_codec::Uuid slk_id;
  KeyChangeKind kind = KeyChangeKind::Used;
};

class KeyChangeFeed {
 public:
  using Listener = std::function<void(const KeyChange&)>;
  // Replaces the listener; it runs on the announcing thread and must not wait.
  void listen(Listener listener);
  void announce(const KeyChange& change) const;

 private:
  mutable std::mutex mu_;  // guards listener_
  Listener listener_;
};

}  // namespace vorn_service
