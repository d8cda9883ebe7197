// Client actions on the activity log, the settings, the agent relay and the
// daemon itself.
#include "daemon/dispatch_handlers.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "config/own_path.hpp"
#include "config/settings.hpp"
#include "config/wallet_config.hpp"
#include "daemon/local_socket.hpp"
#include "db/storage_notice.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "proto/daemon_records.hpp"
#include "service/relay_http.hpp"
#include "service/service_state.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::client_listener {

using vorn_json::Value;

namespace {

// An absent text still yields a member, a default Value, so the reply keeps the key.
Value opt_text(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// Lengths must match first; then each byte is folded with std::tolower, cast to unsigned char so
// bytes above 127 stay a valid argument. "Info" matches "INFO", "Inf" does not.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The settings a whole text gives (each field missing from it at its default).
std::expected<vorn_config::Settings, std::string> whole_settings(std::string_view text) {
  // The parse error is turned into its text, the only error form callers pass on.
  auto settings = vorn_config::settings_from_json(text);
  if (!settings) return std::unexpected(settings.error().to_string());
  return std::move(*settings);
}

// The settings held now with only the `changed` ones taken from `text`: taken
// under the same lock as the store, so two pages that each changed another
// setting both keep their change.
std::expected<vorn_config::Settings, std::string> changed_over_live(const vorn_config::Settings& live,
                                                                    std::string_view text,
                                                                    const std::vector<std::string>& changed) {
  // Only an object can name settings; a JSON array or number is refused before any merge.
  auto asked = vorn_json::parse(text);
  if (!asked) return std::unexpected(asked.error().to_string());
  if (!asked->is_object()) return std::unexpected(std::string("the settings text is not an object"));
  // The live settings go through their own JSON form, so every field starts at its held value and
  // only `changed` keys differ. For example, with live theme dark and log level info, the text
  // {"theme":"light","log_level":"debug"} with changed ["theme"] yields theme light and log level
  // info.
  auto live_text = vorn_config::write_settings_json(live);
  if (!live_text) return std::unexpected(live_text.error());
  auto merged = vorn_json::parse(*live_text);
  if (!merged) return std::unexpected(merged.error().to_string());
  for (const auto& key : changed) {
    const Value* value = asked->find(key);
    auto& members = merged->members();
    auto held = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.key == key; });
    // A changed key missing from the text or unknown to the settings fails the whole update
    // instead of being skipped.
    if (!value || held == members.end()) return std::unexpected("no setting '" + key + "' to change in the text");
    held->value = *value;
  }
  // The merge is parsed again as a whole text, so it is checked exactly like an unpartitioned
  // update.
  return whole_settings(vorn_json::to_compact(*merged));
}

}  // namespace

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::GetLogs& a) {
  Value out = Value::array();
  // With no limit given, at most 200 entries come back.
  const std::uint32_t limit = a.limit.value_or(200);
  // Only a regular file of the user's own, never through a link, judged by the
  // descriptor read: one another user put where the log would be is not the
  // human's activity, and a stream named as the log (/dev/null, a terminal, a
  // pipe) holds nothing to read and must not block the daemon.
  auto read = vorn_config::read_own_file(ctx.activity_log, "activity log", vorn_config::kOtherLogFile);
  // An unreadable file, text that is not UTF-8, or a limit of zero all give an empty list, not an
  // error.
  if (!read || !is_valid_utf8(*read) || limit == 0) co_return ok(id, std::move(out));
  const std::string text = std::move(*read);

  // The views point into `text`, which outlives them. A trailing newline adds no empty last line:
  // "a\nb\n" splits into "a" and "b".
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::uint32_t taken = 0;
  // Walking from the end returns the newest entries first. Only kept entries count toward the
  // limit, so unparsable or filtered lines never use it up.
  for (auto it = lines.rbegin(); it != lines.rend() && taken < limit; ++it) {
    auto value = vorn_json::parse(*it);
    if (!value) continue;
    // With a level filter, a line must be an object with a string "level"; without one, any
    // parsable JSON line is returned.
    if (a.level) {
      if (!value->is_object()) continue;
      const Value* level = value->find("level");
      if (!level || !level->is_string() || !equal_ignoring_ascii_case(level->as_string(), *a.level)) continue;
    }
    out.push(std::move(*value));
    ++taken;
  }
  co_return ok(id, std::move(out));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::GetSettings&) {
  // A read guard is enough: nothing is changed, and the reply's keys come out in byte order
  // whatever order they are listed in.
  auto guard = co_await ctx.state->read();
  const auto& s = guard->config.settings;
  const auto& o = guard->config.wallet.solana.overrides;
  std::optional<std::string> log_path;
  if (s.log_file_path) log_path = s.log_file_path->string();
  co_return ok(id, reply_object({
                       {"theme", Value(vorn_config::display_form(s.theme))},
                       {"log_level", Value(vorn_config::display_form(s.log_level))},
                       {"log_to_file", Value(s.log_to_file)},
                       {"log_file_path", opt_text(log_path)},
                       {"log_max_size_mb", Value(s.log_max_size_mb)},
                       {"max_log_entries", Value(s.max_log_entries)},
                       {"show_dashboard_animation", Value(s.show_dashboard_animation)},
                       {"hide_balance", Value(s.hide_balance)},
                       {"devnet_rpc_url", opt_text(o.devnet_rpc_url)},
                       {"testnet_rpc_url", opt_text(o.testnet_rpc_url)},
                       {"mainnet_rpc_url", opt_text(o.mainnet_rpc_url)},
                       // The network of a wallet without its own, so that a form can
                       // name the default it offers; not a setting the pages change.
                       {"default_cluster", Value(std::string(vorn_config::text_form(guard->config.wallet.solana.network)))},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::UpdateSettings& a) {
  // The write guard is held across the merge, the save and the in-memory update, so two updates
  // cannot interleave and each merges over the other's result.
  auto guard = co_await ctx.state->write();
  const auto& live = guard->config.settings;
  auto parsed = a.changed ? changed_over_live(live, a.settings_json, *a.changed) : whole_settings(a.settings_json);
  if (!parsed) co_return err_response(id, "Invalid settings JSON: " + parsed.error());
  // The relay registration belongs to RelayEnable and RelayDisable; a settings
  // page that does not show it must not erase it.
  auto probe = vorn_json::parse(a.settings_json);
  // A relay field stays at its live value unless the raw text names it; a text that does not parse
  // as an object keeps all four.
  auto keep_live = [&](const char* key) { return !probe || !probe->is_object() || !probe->find(key); };
  if (keep_live("relay_enabled")) parsed->relay_enabled = live.relay_enabled;
  if (keep_live("relay_url")) parsed->relay_url = live.relay_url;
  if (keep_live("relay_code")) parsed->relay_code = live.relay_code;
  if (keep_live("relay_secret")) parsed->relay_secret = live.relay_secret;
  auto text = vorn_config::write_settings_json(*parsed);
  if (!text) co_return err_response(id, "Failed to save settings: " + text.error());
  // The store is written before memory, so a failed save leaves the held settings as they were.
  auto saved = co_await guard->config_db.save_settings(std::move(*text));
  if (!saved) co_return err_response(id, "Failed to save settings: " + saved.error().to_string());
  guard->config.settings = std::move(*parsed);
  co_return ok(id, reply_object({{"saved", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::UpdateRpcOverrides& a) {
  auto guard = co_await ctx.state->write();
  // All three overrides are replaced by the action's values, and the whole wallet configuration is
  // written, not only these fields.
  auto& o = guard->config.wallet.solana.overrides;
  o.devnet_rpc_url = a.devnet_rpc_url;
  o.testnet_rpc_url = a.testnet_rpc_url;
  o.mainnet_rpc_url = a.mainnet_rpc_url;
  auto saved = co_await guard->config_db.save_wallet_config(vorn_config::write_wallet_config_json(guard->config.wallet));
  if (!saved) co_return err_response(id, "Failed to save: " + saved.error().to_string());
  co_return ok(id, reply_object({{"saved", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::RelayEnable&) {
  // Registration runs before any guard is taken, so the relay call does not hold the state; the
  // write guard is only for reaching the control channel.
  auto registered = co_await vorn_service::relay_register(ctx.state);
  if (!registered) co_return err_response(id, registered.error().to_string());
  auto guard = co_await ctx.state->write();
  // Without a control channel the relay is not started, yet the reply still reports it enabled;
  // the channel's own result is dropped.
  if (guard->relay_control_tx)
    (void)(*guard->relay_control_tx)(vorn_service::RelayControl{vorn_service::RelayControl::Start{registered->ws_url}});
  co_return ok(id, reply_object({{"enabled", Value(true)}, {"relay_code", Value(registered->relay_code)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::RelayDisable&) {
  {
    // The inner scope releases the guard before unregistering, which is handed the state itself.
    // The relay is told to stop first, so a failed unregister still leaves it stopped.
    auto guard = co_await ctx.state->write();
    if (guard->relay_control_tx)
      (void)(*guard->relay_control_tx)(vorn_service::RelayControl{vorn_service::RelayControl::Stop{}});
  }
  auto done = co_await vorn_service::relay_unregister(ctx.state);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"enabled", Value(false)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::RelayStatus&) {
  auto guard = co_await ctx.state->read();
  const auto& s = guard->config.settings;
  // Both "enabled" and "connected" report the stored relay_enabled setting; no connection state is
  // read.
  co_return ok(id, reply_object({
                       {"enabled", Value(s.relay_enabled)},
                       {"connected", Value(s.relay_enabled)},
                       {"relay_code", opt_text(s.relay_code)},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::DaemonStatus&) {
  // No guard is taken: every field comes from the process or the client context.
  zere_zover::DaemonStatusResponse r;
  r.pid = static_cast<std::uint32_t>(::getpid());
  r.device_name = ctx.device_name;
  r.storage_notice = vorn_db::storage_notice();
  // A reply is UTF-8: a name that is not stays readable (the identity is what counts).
  r.database = vorn_service::lossy_utf8(ctx.served_database.path.string());
  // Device and inode are widened to 64 bits; together they name the served file whatever path
  // reaches it.
  r.database_device = static_cast<std::uint64_t>(ctx.served_database.device);
  r.database_inode = static_cast<std::uint64_t>(ctx.served_database.inode);
  co_return ok(id, zere_zover::to_value(r));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::DaemonShutdown&) {
  vorn_telemetry::info(kLogTarget, "Shutdown requested by client");
  // Without a shutdown callback nothing stops, but the reply is still sent.
  if (ctx.request_shutdown) ctx.request_shutdown();
  co_return ok(id, reply_object({{"message", Value("shutdown initiated")}}));
}

// Only an acknowledgement is sent; the context is not used here.
Reply handle(const ClientContext&, std::string id, const DaemonAction::Subscribe&) {
  co_return ok(id, reply_object({{"subscribed", Value(true)}}));
}

}  // namespace dadur::client_listener
