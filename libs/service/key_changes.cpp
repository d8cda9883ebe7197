/*
 * Names each key change kind and hands each announced change to the one listener set last.
 */
#include "service/key_changes.hpp"

#include <utility>

namespace vorn_service {

std::string_view key_change_text(KeyChangeKind kind) {
  switch (kind) {
    case KeyChangeKind::Created:
      return "created";
    case KeyChangeKind::Used:
      return "used";
    case KeyChangeKind::Revoked:
      return "revoked";
    case KeyChangeKind::Deleted:
      return "deleted";
    case KeyChangeKind::StatusChanged:
      return "status";
  }
  // Reached only for a value outside the enum, which is named as a use.
  return "used";
}

void KeyChangeFeed::listen(Listener listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

void KeyChangeFeed::announce(const KeyChange& change) const {
  Listener listener;
  {
    std::lock_guard lock(mu_);
    // The listener is copied under mu_ and called after the lock is released, so it may call
    // listen() itself without deadlock.
    listener = listener_;
  }
  if (listener) listener(change);
}

}  // namespace vorn_service
