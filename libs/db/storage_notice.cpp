/*
 * Keeps process-wide notes of unreadable rows and of file damage under one mutex, and assembles
 * them into a single notice text. Rows are held as a set of (target, id) pairs, so meeting the
 * same row again does not raise the count; for damage, only the latest text is kept.
 */
#include "db/storage_notice.hpp"

#include <mutex>
#include <set>
#include <utility>

#include <fmt/core.h>

namespace vorn_db {
namespace {

struct Seen {
  std::mutex mutex;  // guards unreadable and damage
  std::set<std::pair<std::string, std::string>> unreadable;  // protected by mutex: (target, id)
  std::optional<std::string> damage;                          // protected by mutex
};

// A function-local static is built on first use, including when the first use comes from several
// threads.
Seen& seen() {
  static Seen s;
  return s;
}

}  // namespace

void forget_storage_notices() {
  std::lock_guard lock(seen().mutex);
  seen().unreadable.clear();
  seen().damage.reset();
}

void note_unreadable_row(std::string_view target, std::string_view id) {
  std::lock_guard lock(seen().mutex);
  seen().unreadable.emplace(std::string(target), std::string(id));
}

std::size_t unreadable_rows_seen() {
  std::lock_guard lock(seen().mutex);
  return seen().unreadable.size();
}

void note_damaged_file(std::string text) {
  std::lock_guard lock(seen().mutex);
  seen().damage = std::move(text);
}

// For damage text "X" and two unreadable rows, the result is "X. Writes are stopped. 2 records
// could not be read; ..."; a single row uses "record".
std::optional<std::string> storage_notice() {
  std::lock_guard lock(seen().mutex);
  std::string text;
  if (seen().damage) text = *seen().damage + ". Writes are stopped";
  if (const std::size_t n = seen().unreadable.size(); n > 0) {
    if (!text.empty()) text += ". ";
    text += fmt::format("{} record{} could not be read; the daemon's log names each one (\"cannot be read\")", n,
                        n == 1 ? "" : "s");
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace vorn_db
