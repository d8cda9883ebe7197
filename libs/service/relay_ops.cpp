// Registration with the agent relay service, kept in the settings.
#include "service/relay_ops.hpp"

#include "json/parse.hpp"
#include "service/blocking.hpp"
#include "service/relay_http.hpp"
#include "service/service_state.hpp"

namespace vorn_service {

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not scanned
// again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// Hides credentials in a URL: a user part such as u:p@ before the host becomes [REDACTED]@, and
// the value of every query parameter named exactly secret becomes [REDACTED]; the rest is kept.
std::string redact_relay_url(std::string_view url) {
  std::string out(url);
  // User information before the host.
  if (auto scheme = out.find("://"); scheme != std::string::npos) {
    auto host_start = scheme + 3;
    auto host_end = out.find_first_of("/?#", host_start);
    // Searching back from the first /, ? or # finds the last @ of the authority; the check at >=
    // host_start rejects an @ that lies before the host.
    auto at = out.rfind('@', host_end == std::string::npos ? out.size() : host_end);
    if (at != std::string::npos && at >= host_start) out.replace(host_start, at - host_start, "[REDACTED]");
  }
  // Every "secret" query value.
  auto query = out.find('?');
  // query points in turn at the ? or & in front of each parameter.
  while (query != std::string::npos && query < out.size()) {
    auto start = query + 1;
    auto end = out.find_first_of("&#", start);
    if (end == std::string::npos) end = out.size();
    std::string_view param(out.data() + start, end - start);
    auto eq = param.find('=');
    // A parameter named secret that has no = is left as it is.
    if (param.substr(0, eq) == "secret" && eq != std::string_view::npos) {
      out.replace(start + eq + 1, end - start - eq - 1, "[REDACTED]");
      // The new value is the 10 characters of [REDACTED], so end moves to the separator after it.
      end = start + eq + 1 + 10;
    }
    // The scan stops at the end of the text or at the fragment.
    if (end >= out.size() || out[end] == '#') break;
    query = end;
  }
  return out;
}

std::string debug_text(const RelayControl& c) {
  // A Start shows its URL only in redacted form.
  if (const auto* start = std::get_if<RelayControl::Start>(&c.kind)) return "Start(" + redact_relay_url(start->url) + ")";
  return "Stop";
}

std::string relay_ws_url(const std::optional<std::string>& reply_url, std::string_view ws_base,
                         std::string_view secret) {
  // The relay's own URL wins when it sent one; otherwise one is built from ws_base with the secret
  // as the query value.
  std::string url = reply_url ? *reply_url : std::string(ws_base) + "/v1/ws?secret=" + std::string(secret);
  replace_all(url, "https://", "wss://");
  replace_all(url, "http://", "ws://");
  return url;
}

boost::asio::awaitable<std::expected<void, std::string>> save_config_texts(const ServiceState& state) {
  auto settings = vorn_config::Config::settings_to_json(state.config);
  auto keys = vorn_config::Config::keybindings_to_json(state.config);
  auto wallet = vorn_config::Config::wallet_config_to_json(state.config);
  // All three texts are built before anything is written, so a failure in any of them means this
  // call saves nothing.
  if (!settings || !keys || !wallet) co_return std::unexpected(std::string("the settings cannot be written"));
  auto r = co_await state.config_db.save_all(std::move(*settings), std::move(*keys), std::move(*wallet));
  if (!r) co_return std::unexpected(r.error().to_string());
  co_return std::expected<void, std::string>{};
}

namespace {

std::expected<RelayRegistration, ServiceError> read_registration(const RelayHttpReply& reply,
                                                                std::string_view ws_base) {
  // Any status outside 200 to 299 is a refusal that carries the status, the reason and the body
  // made valid UTF-8.
  if (reply.status < 200 || reply.status > 299)
    return std::unexpected(ServiceError(ServiceErrorKind::RelayRefused, std::to_string(reply.status) + " " +
                                                                         reply.reason + "): " + lossy_utf8(reply.body)));
  auto json = vorn_json::parse(reply.body);
  if (!json) return std::unexpected(ServiceError(ServiceErrorKind::RelayInvalidReply, json.error().to_string()));
  const vorn_json::Value* code = json->find("relay_code");
  // relay_code and relay_secret must be strings; relay_url is optional and is ignored when it is
  // not a string.
  if (!code || !code->is_string()) return std::unexpected(ServiceError(ServiceErrorKind::RelayMissingCode));
  const vorn_json::Value* secret = json->find("relay_secret");
  if (!secret || !secret->is_string()) return std::unexpected(ServiceError(ServiceErrorKind::RelayMissingSecret));
  std::optional<std::string> own_url;
  if (const vorn_json::Value* u = json->find("relay_url"); u && u->is_string()) own_url = u->as_string();
  return RelayRegistration{code->as_string(), secret->as_string(),
                           relay_ws_url(own_url, ws_base, secret->as_string())};
}

}  // namespace

namespace {

// What a registration request needs, copied under a short read guard.
struct RelayEndpoint {
  std::optional<std::string> credential;
  std::string base;
  std::shared_ptr<const ServiceOptions> options;
  std::shared_ptr<BlockingPool> blocking;
};

boost::asio::awaitable<RelayEndpoint> relay_endpoint(const StateHandle& state) {
  auto guard = co_await state->read();
  // The base is the configured relay_url when set, else the options' default; copying lets the
  // read guard end before any network work starts.
  co_return RelayEndpoint{guard->relay_credential,
                          guard->config.settings.relay_url.value_or(guard->options->relay_base_url), guard->options,
                          guard->blocking};
}

}  // namespace

OpResult<RelayRegistration> relay_register(StateHandle state) {
  RelayEndpoint relay = co_await relay_endpoint(state);
  // With no credential, nothing is sent.
  if (!relay.credential) co_return std::unexpected(ServiceError(ServiceErrorKind::RelayNoCredential));
  const std::string url = relay.base + "/v1/register";
  auto job = [&]() {
    return relay_http_send("POST", url, *relay.credential, relay.options->relay_connect_timeout,
                           relay.options->relay_total_timeout);
  };
  // The exchange blocks, so it runs on the blocking pool; a failure of that run is returned as it
  // is, and a failure of the exchange itself becomes RelayUnreachable.
  auto sent = co_await run_blocking(*relay.blocking, std::move(job));
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  if (!*sent) co_return std::unexpected(ServiceError(ServiceErrorKind::RelayUnreachable, sent->error()));
  auto registration = read_registration(**sent, relay.options->relay_ws_base_url);
  if (!registration) co_return std::unexpected(std::move(registration.error()));

  // The settings change in memory and on disk together.
  auto guard = co_await state->write();
  auto& settings = guard->config.settings;
  settings.relay_enabled = true;
  settings.relay_code = registration->relay_code;
  settings.relay_secret = registration->relay_secret;
  // When no URL is configured, the default base used for this registration is written down.
  if (!settings.relay_url) settings.relay_url = relay.options->relay_base_url;
  auto saved = co_await save_config_texts(*guard);
  if (!saved) co_return std::unexpected(ServiceError(ServiceErrorKind::RelaySaveRegistered, saved.error()));
  co_return std::move(*registration);
}

OpResult<void> relay_unregister(StateHandle state) {
  RelayEndpoint relay = co_await relay_endpoint(state);
  if (relay.credential) {
    // This is the same path as registering, sent with DELETE, and only when a credential exists.
    const std::string url = relay.base + "/v1/register";
    auto job = [&]() {
      return relay_http_send("DELETE", url, *relay.credential, relay.options->relay_connect_timeout,
                             relay.options->relay_total_timeout);
    };
    // The relay service's answer does not matter: the registration ends here.
    co_await run_blocking(*relay.blocking, std::move(job));
  }
  // Settings are cleared and saved whether or not the relay was told; relay_url is kept.
  auto guard = co_await state->write();
  auto& settings = guard->config.settings;
  settings.relay_enabled = false;
  settings.relay_code.reset();
  settings.relay_secret.reset();
  auto saved = co_await save_config_texts(*guard);
  if (!saved) co_return std::unexpected(ServiceError(ServiceErrorKind::RelaySaveUnregistered, saved.error()));
  co_return std::expected<void, ServiceError>{};
}

}  // namespace vorn_service
