// The sixteen page routes. Pages are fixed documents; only the detail pages
// carry the id from their path, as script data.
#include <functional>
#include <memory>
#include <optional>

#include "web/daemon_call.hpp"
#include "web/pages_bodies.hpp"
#include "web/pages_shell.hpp"
#include "web/qr_image.hpp"
#include "web/router.hpp"
#include "web/url.hpp"

namespace vorn_web::pages {
namespace {

// Beside a daemon that is not this interface's (another file, or one that
// does not say which), the page is that refusal, naming both files and the
// way out, read again every few seconds so that the page comes back with its
// own daemon. With no daemon answering the page is served: its script says so.
boost::asio::awaitable<std::optional<HttpReply>> refused_page(const WebState& state) {
  if (!state.database) co_return std::nullopt;
  auto client = co_await api::connect(state);
  if (client || !client.error().refused || *client.error().refused == ziza_dodezi::DatabaseRefusal::Kind::Unknown)
    co_return std::nullopt;
  co_return HttpReply{503, kHtmlType, refusal_document(client.error().text), {}, nullptr};
}

boost::asio::awaitable<HttpReply> html(std::shared_ptr<const WebState> state, std::string document) {
  if (auto refused = co_await refused_page(*state)) co_return std::move(*refused);
  co_return HttpReply{200, kHtmlType, std::move(document), {}, nullptr};
}

boost::asio::awaitable<HttpReply> fixed_html(std::shared_ptr<const WebState> state,
                                             std::shared_ptr<const std::string> document) {
  if (auto refused = co_await refused_page(*state)) co_return std::move(*refused);
  co_return HttpReply{200, kHtmlType, {}, {}, std::move(document)};
}

// Built once; every answer sends the same document.
Route fixed(std::string path, std::string name, std::string_view title, std::string_view active, std::string_view body) {
  auto document = std::make_shared<const std::string>(page(title, active, body));
  return Route{"GET", std::move(path), std::move(name),
               [document](std::shared_ptr<const WebState> state, const RouteInput&) {
                 return fixed_html(std::move(state), document);
               },
               false};
}

Route with_id(std::string path, std::string name, std::function<std::string(std::string_view)> build) {
  return Route{"GET", std::move(path), std::move(name),
               [build](std::shared_ptr<const WebState> state, const RouteInput& input) {
                 return html(std::move(state), build(input.id));
               },
               false};
}

// GET /qr?data=...: the wallet page's receive code, drawn locally.
boost::asio::awaitable<HttpReply> qr_code(std::string query) {
  auto params = parse_query(query);
  auto it = params.find("data");
  auto svg = it == params.end() ? std::nullopt : qr_svg(it->second, 160, "#1e1e2e", "#cdd6f4");
  if (!svg) co_return plain_text(400, "Cannot draw that text as a QR code");
  co_return HttpReply{200, "image/svg+xml", std::move(*svg), {}, nullptr};
}

}  // namespace

std::vector<Route> routes() {
  std::vector<Route> r;
  r.push_back(fixed("/", "dashboard", "Dashboard", "/", dashboard_body()));
  r.push_back(fixed("/wallets", "wallets", "Wallets", "/wallets", wallets_body()));
  r.push_back(with_id("/wallets/{id}", "wallet_detail", page_wallet_detail));
  r.push_back(fixed("/keys", "keys", "Keys (SLK)", "/keys", keys_body()));
  r.push_back(fixed("/keys/create", "keys_create", "Create SLK", "/keys", key_create_body()));
  r.push_back(with_id("/keys/{id}", "slk_detail",
                      [](std::string_view id) { return page("SLK Details", "/keys", key_detail_body(id)); }));
  r.push_back(fixed("/requests", "requests", "Requests", "/requests", requests_body()));
  r.push_back(with_id("/requests/{id}", "request_detail",
                      [](std::string_view id) { return page("Request Details", "/requests", request_detail_body(id)); }));
  r.push_back(fixed("/address-book", "address_book", "Address Book", "/address-book", address_book_body()));
  r.push_back(fixed("/address-book/add", "address_book_add_page", "Add Contact", "/address-book", contact_add_body()));
  r.push_back(fixed("/wallets/create", "wallet_create_page", "Create Wallet", "/wallets", wallet_create_body()));
  r.push_back(fixed("/wallets/import", "wallet_import_page", "Import Wallet", "/wallets", wallet_import_body()));
  r.push_back(fixed("/logs", "logs", "Logs", "/logs", logs_body()));
  r.push_back(fixed("/dapps", "dapps", "DApps (WalletConnect)", "/dapps", dapps_body()));
  r.push_back(fixed("/agents", "agents", "Connect AI Agent", "/agents", agents_body()));
  r.push_back(fixed("/settings", "settings", "Settings", "/settings", settings_body()));
  r.push_back(Route{"GET", "/qr", "qr_code",
                    [](std::shared_ptr<const WebState>, const RouteInput& input) { return qr_code(std::string(input.query)); },
                    false});
  return r;
}

}  // namespace vorn_web::pages
