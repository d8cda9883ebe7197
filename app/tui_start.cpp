// The terminal interface's start before it has an App: the store, the
// configuration settled in it, the device's identity and the daemon.
#include "tui_start.hpp"

#include <sys/stat.h>

#include <random>

#include "config/device_name.hpp"
#include "core/shell_word.hpp"
#include "db/block_on.hpp"
#include "db/install_paths.hpp"
#include "db/schema.hpp"
#include "dispatch.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn {

namespace {

using vorn_db::block_on;

constexpr std::string_view kTarget = "vorn::tui";

// The commands a storage or configuration error gives to paste are printed
// apart from its line, as they are.
template <class Error>
ModeError commands_apart(Error shown) {
  auto split = vorn_core::split_commands(shown.detail);
  shown.detail = std::move(split.text);
  return ModeError{shown.debug(), std::move(split.commands)};
}
ModeError db_error(const vorn_db::DbError& e) { return commands_apart(e); }
ModeError config_error(const vorn_config::ConfigError& e) { return commands_apart(e); }

// The configuration from the database, or from the legacy file on a first start.
// A file that takes no writes (found damaged) is only read: the start goes on
// with what it has, and the legacy file stays as it is for a later start.
std::expected<vorn_config::Config, ModeError> settle_config(const vorn_db::ConfigDb& store, bool writable,
                                                              const vorn_config::BootstrapConfig& bootstrap,
                                                              const std::optional<std::filesystem::path>& config_dir) {
  auto row = block_on(store.get_all());
  if (!row) return std::unexpected(db_error(row.error()));
  vorn_config::Config config;
  const auto save = [&store](const vorn_config::Config& c) -> std::expected<void, ModeError> {
    auto s = vorn_config::Config::settings_to_json(c);
    auto k = vorn_config::Config::keybindings_to_json(c);
    auto w = vorn_config::Config::wallet_config_to_json(c);
    if (!s) return std::unexpected(config_error(s.error()));
    if (!k) return std::unexpected(config_error(k.error()));
    if (!w) return std::unexpected(config_error(w.error()));
    auto saved = block_on(store.save_all(*s, *k, *w));
    if (!saved) return std::unexpected(db_error(saved.error()));
    return {};
  };
  if (*row) {
    auto parsed = vorn_config::Config::from_json((*row)->settings_json, (*row)->keybindings_json, (*row)->wallet_config_json);
    if (!parsed) return std::unexpected(config_error(parsed.error()));
    config = std::move(*parsed);
  } else {
    auto legacy = vorn_config::Config::load(config_dir);
    if (!legacy) {
      vorn_telemetry::warn(kTarget, "Failed to load old TOML config, using defaults: " + legacy.error().to_string());
    }
    config = legacy ? std::move(*legacy) : vorn_config::Config::defaults();
    if (!writable) {
      (void)config.keybindings.migrate();
      return config;
    }
    if (auto saved = save(config); !saved) return std::unexpected(saved.error());
    vorn_config::BootstrapConfig keep{bootstrap.db_path};
    if (auto written = keep.save(config_dir); !written) return std::unexpected(config_error(written.error()));
  }
  if (config.keybindings.migrate() && writable) {
    vorn_telemetry::info(kTarget, "Migrated keybindings: wallet_show_seed -> x, wallet_swap -> s");
    if (auto saved = save(config); !saved) return std::unexpected(saved.error());
  }
  return config;
}

}  // namespace

std::filesystem::path socket_dir_of(const std::filesystem::path& socket_path) {
  if (socket_path.empty() || socket_path == socket_path.root_path()) return "/tmp/vorn";
  return socket_path.parent_path();
}

void create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) return;
  create_private_dirs(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
}

std::expected<std::filesystem::path, ModeError> tui_database_path(const Cli& cli) {
  auto path = vorn_db::database_path(install_dirs(cli));
  if (!path) return std::unexpected(ModeError::text(path.error()));
  return *path;
}

std::expected<TuiStore, ModeError> open_tui_store(const Cli& cli, const std::filesystem::path& db_path) {
  // The configuration folder this mode was given, as the daemon it starts reads it.
  auto bootstrap = vorn_config::BootstrapConfig::load(cli.config_dir);
  if (!bootstrap) return std::unexpected(config_error(bootstrap.error()));
  auto config_dir = vorn_config::Config::config_dir(cli.config_dir);
  if (!config_dir) return std::unexpected(config_error(config_dir.error()));
  // The interface only writes into the write-ahead log: the daemon alone
  // copies it into the file and begins it anew.
  vorn_db::PoolOptions guest;
  guest.log_role = vorn_db::LogRole::Guest;
  auto opened = block_on(vorn_db::RequestDb::open(db_path, guest));
  if (!opened) return std::unexpected(db_error(opened.error()));
  vorn_telemetry::info(kTarget, "Database opened at \"" + db_path.string() + "\"");
  // A file found damaged is read as it is (the daemon serves it for reading only).
  if (!opened->pool().writes_refused()) {
    if (auto migrated = block_on(vorn_db::run_all_migrations(opened->pool())); !migrated)
      return std::unexpected(db_error(migrated.error()));
  }
  auto config = settle_config(vorn_db::ConfigDb(opened->pool()), !opened->pool().writes_refused(), *bootstrap,
                              cli.config_dir);
  if (!config) return std::unexpected(config.error());
  return TuiStore{std::move(*opened), std::move(*config)};
}

DeviceIdentity device_identity(const vorn_db::DeviceDb& devices) {
  auto seed = block_on(devices.get_device_seed());
  auto id = block_on(devices.get_device_id());
  std::optional<std::uint64_t> stored_seed = seed ? *seed : std::nullopt;
  std::optional<vorn_codec::Uuid> stored_id = id ? *id : std::nullopt;
  if (!stored_seed || !stored_id) {
    if (!stored_seed) {
      std::random_device rd;
      stored_seed = (std::uint64_t{rd()} << 32) | rd();
    }
    if (!stored_id) stored_id = vorn_codec::uuid_v4();
    (void)block_on(devices.init_device(*stored_seed, *stored_id));
  }
  return DeviceIdentity{*stored_id, vorn_config::device_name_from_seed(*stored_seed)};
}

tui::ConfigStore config_store_on(const vorn_db::ConfigDb& store) {
  tui::ConfigStore config_store;
  config_store.load = [store]() -> std::expected<std::optional<tui::ConfigTexts>, std::string> {
    auto row = block_on(store.get_all());
    if (!row) return std::unexpected(row.error().to_string());
    if (!*row) return std::optional<tui::ConfigTexts>();
    return tui::ConfigTexts{(*row)->settings_json, (*row)->keybindings_json, (*row)->wallet_config_json};
  };
  config_store.save = [store](const tui::ConfigTexts& texts) -> std::expected<void, std::string> {
    auto saved = block_on(store.save_all(texts.settings_json, texts.keybindings_json, texts.wallet_config_json));
    if (!saved) return std::unexpected(saved.error().to_string());
    return {};
  };
  return config_store;
}

}  // namespace vorn
