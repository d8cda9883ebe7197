/*
 * Classifies a key as Revoked, Pending, Expired or Active at a given instant. The overloads
 * without an instant read the clock only after ruling out revocation.
 */
#include "core/slk_status.hpp"

namespace vorn_core {

std::string_view to_string(SlkStatus s) {
  switch (s) {
    case SlkStatus::Active: return "Active";
    case SlkStatus::Expired: return "Expired";
    case SlkStatus::Revoked: return "Revoked";
    case SlkStatus::Pending: return "Pending";
  }
  // Reached only for a value outside the four enumerators the switch covers.
  return "Active";
}

SlkStatus status(const Slk& key, vorn_codec::UtcTime now) {
  if (key.revoked) return SlkStatus::Revoked;
  // The strict comparisons keep valid_from and valid_until themselves inside the Active window.
  if (now < key.valid_from) return SlkStatus::Pending;
  if (now > key.valid_until) return SlkStatus::Expired;
  return SlkStatus::Active;
}

SlkStatus status(const Slk& key) {
  if (key.revoked) return SlkStatus::Revoked;
  return status(key, vorn_codec::utc_now());
}

bool is_active(const Slk& key, vorn_codec::UtcTime now) { return status(key, now) == SlkStatus::Active; }

bool is_active(const Slk& key) {
  if (key.revoked) return false;
  return is_active(key, vorn_codec::utc_now());
}

}  // namespace vorn_core
