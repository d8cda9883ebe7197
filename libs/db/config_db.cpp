/*
 * Reads and writes the single configuration row and the single device row, both keyed by id 1.
 * Each method hands one closure to the pool and awaits its result: reads go through `read`, writes
 * through `run`. A missing row comes back as an empty optional, and a driver failure comes back as
 * a DbError. Saving one text upserts only that column, so the other texts keep their stored
 * values.
 */
#include "db/config_db.hpp"

#include "db/schema.hpp"
#include "db/statements.hpp"

namespace vorn_db {

DbResult<std::optional<ConfigRow>> ConfigDb::get_all() const {
  co_return co_await pool_.read([](Connection& conn) {
    return query_optional(
        conn, "SELECT settings_json, keybindings_json, wallet_config_json FROM app_config WHERE id = 1",
        [](Statement&) {},
        [](const Statement& s) -> std::expected<ConfigRow, DbError> {
          // Looks the column up by name and requires a TEXT value, so a NULL in any column fails
          // the whole read rather than giving an empty string.
          VORN_DB_TRY(settings, s.text("settings_json"));
          VORN_DB_TRY(keybindings, s.text("keybindings_json"));
          VORN_DB_TRY(wallet, s.text("wallet_config_json"));
          return ConfigRow{std::move(settings), std::move(keybindings), std::move(wallet)};
        });
  });
}

DbResult<void> ConfigDb::save_all(std::string settings_json, std::string keybindings_json,
                                  std::string wallet_config_json) const {
  // Capturing by reference is sound here because a coroutine's parameters live in its frame until
  // the awaited work completes.
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    // REPLACE deletes and reinserts row 1, so all three columns come from the arguments.
    auto r = execute(conn,
                     "INSERT OR REPLACE INTO app_config (id, settings_json, keybindings_json, wallet_config_json)\n"
                     "VALUES (1, ?, ?, ?)",
                     [&](Statement& s) { s.bind(1, settings_json).bind(2, keybindings_json).bind(3, wallet_config_json); });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<void> ConfigDb::save_settings(std::string settings_json) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    // On a conflict, only settings_json is overwritten; on a first insert, the other columns take
    // their column defaults.
    auto r = execute(conn,
                     "INSERT INTO app_config (id, settings_json) VALUES (1, ?)\n"
                     "ON CONFLICT(id) DO UPDATE SET settings_json = excluded.settings_json",
                     [&](Statement& s) { s.bind(1, settings_json); });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<void> ConfigDb::save_wallet_config(std::string wallet_config_json) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto r = execute(conn,
                     "INSERT INTO app_config (id, wallet_config_json) VALUES (1, ?)\n"
                     "ON CONFLICT(id) DO UPDATE SET wallet_config_json = excluded.wallet_config_json",
                     [&](Statement& s) { s.bind(1, wallet_config_json); });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<void> DeviceDb::init_device(std::uint64_t seed, vorn_codec::Uuid device_id) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    // OR IGNORE keeps the first seed and id, so a later call with other values changes nothing and
    // still succeeds.
    auto r = execute(conn, "INSERT OR IGNORE INTO device_info (id, device_seed, device_id) VALUES (1, ?, ?)",
                     [&](Statement& s) {
                       // SQLite stores signed 64-bit integers: a seed of 2^63 is stored as -2^63,
                       // and the cast back in get_device_seed restores the same bits.
                       s.bind(1, static_cast<std::int64_t>(seed)).bind(2, vorn_codec::to_string(device_id));
                     });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<std::optional<vorn_codec::Uuid>> DeviceDb::get_device_id() const {
  co_return co_await pool_.read([](Connection& conn) -> std::expected<std::optional<vorn_codec::Uuid>, DbError> {
    auto text = query_optional(conn, "SELECT device_id FROM device_info WHERE id = 1", [](Statement&) {},
                               [](const Statement& s) { return s.text_at(0); });
    if (!text) return std::unexpected(text.error());
    // No row is an empty result, not an error.
    if (!*text) return std::optional<vorn_codec::Uuid>{};
    auto id = vorn_codec::parse_uuid(**text);
    // A stored text that is not a UUID fails the read instead of being dropped.
    if (!id) return std::unexpected(DbError::parse("invalid device_id uuid: " + id.error()));
    return std::optional<vorn_codec::Uuid>{*id};
  });
}

DbResult<std::optional<std::uint64_t>> DeviceDb::get_device_seed() const {
  co_return co_await pool_.read([](Connection& conn) -> std::expected<std::optional<std::uint64_t>, DbError> {
    auto seed = query_optional(conn, "SELECT device_seed FROM device_info WHERE id = 1", [](Statement&) {},
                               [](const Statement& s) { return s.integer_at(0); });
    if (!seed) return std::unexpected(seed.error());
    if (!*seed) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>{static_cast<std::uint64_t>(**seed)};
  });
}

DbResult<void> DeviceDb::migrate(const DbPool& pool) {
  // Static, so it can run on a pool before any DeviceDb exists.
  co_return co_await pool.run([](Connection& conn) { return migrate_device(conn); });
}

}  // namespace vorn_db
