// The JSON API: each route turns its input into exactly one daemon action.
#include <utility>

#include "web/bodies.hpp"
#include "web/daemon_call.hpp"
#include "web/router.hpp"
#include "web/url.hpp"

namespace vorn_web::api {
namespace {

using zere_zover::DaemonAction;
using Action = DaemonAction;
using State = std::shared_ptr<const WebState>;

// Forwards one built action to call_daemon and returns its reply unchanged. State is taken by
// value, so this coroutine's frame holds its own shared_ptr copy and the WebState stays alive
// across the suspension.
boost::asio::awaitable<HttpReply> send_action(State state, DaemonAction action, PasswordPrompt prompt) {
  co_return co_await call_daemon(*state, std::move(action), prompt);
}

// Wraps an already finished reply in the same awaitable type as send_action. with_body can then
// return either one from its two branches without contacting the daemon.
boost::asio::awaitable<HttpReply> answer_now(HttpReply reply) { co_return reply; }

// Every route made here gets false as its last flag. Only the sse_events entry at the end of
// routes() is built directly, with true and an empty handler.
Route route(std::string method, std::string pattern, std::string name, Handler handler) {
  return Route{std::move(method), std::move(pattern), std::move(name), std::move(handler), false};
}

// A route without input.
Handler unit(DaemonAction action) {
  // The action is captured once and copied into each call, so every request sends an identical
  // action and ignores the route input.
  return [action](State state, const RouteInput&) {
    return send_action(std::move(state), action, PasswordPrompt::AsError);
  };
}

// A route whose input is the "{id}" segment.
template <class Build>
Handler with_id(Build build) {
  // input.id is the text matched by the "{id}" segment of the pattern. It is passed by const
  // reference to build, which copies it into the action it returns.
  return [build](State state, const RouteInput& input) {
    return send_action(std::move(state), build(input.id), PasswordPrompt::AsError);
  };
}

// A route whose input is a JSON body; the body is decoded before anything else
// happens, and a rejection answers without contacting the daemon.
template <class Read, class Build>
Handler with_body(Read read, Build build, PasswordPrompt prompt = PasswordPrompt::AsError) {
  // The lambda itself is not a coroutine. extract_body runs as soon as the handler is called,
  // while input is still valid. The awaitable it returns holds only the state and the built action
  // by value, so nothing refers back to input after this returns.
  return [read, build, prompt](State state, const RouteInput& input) -> boost::asio::awaitable<HttpReply> {
    auto body = extract_body(input.request, read);
    // A decode failure already carries the HTTP reply to send, so it is returned as is and build
    // is never called.
    if (!body) return answer_now(std::move(body.error()));
    return send_action(std::move(state), build(std::move(*body)), prompt);
  };
}

// A missing or JSON-null "network" becomes "solana". For example {"name":"w"} is created on
// "solana", while {"name":"w","network":"x"} keeps "x".
std::string network_or_default(std::optional<std::string> network) {
  return network ? std::move(*network) : std::string("solana");
}

// Fills every field the body left out. duration_secs defaults to 14,400 seconds (4 hours).
// can_balance and can_receive default to true; the send, token send, swap and sign flags and both
// all_* flags default to false. Absent lists and the per-mint map become empty. max_amount_per_tx,
// total_amount and max_slippage_bps are copied as given, absent values included.
DaemonAction slk_create_action(SlkCreateBody b) {
  Action::SlkCreate a;
  a.name = std::move(b.name);
  a.wallet_ids = std::move(b.wallet_ids);
  a.all_wallets = b.all_wallets.value_or(false);
  a.duration_secs = b.duration_secs.value_or(14'400);
  a.can_balance = b.can_balance.value_or(true);
  a.can_receive = b.can_receive.value_or(true);
  a.can_send = b.can_send.value_or(false);
  a.can_send_tokens = b.can_send_tokens.value_or(false);
  a.can_swap = b.can_swap.value_or(false);
  a.can_sign = b.can_sign.value_or(false);
  a.max_amount_per_tx = std::move(b.max_amount_per_tx);
  a.total_amount = std::move(b.total_amount);
  a.whitelist = std::move(b.whitelist).value_or(std::vector<std::string>{});
  a.allowed_tokens = std::move(b.allowed_tokens).value_or(std::vector<std::string>{});
  a.denied_tokens = std::move(b.denied_tokens).value_or(std::vector<std::string>{});
  a.token_constraints = std::move(b.token_constraints).value_or(zere_zover::TokenConstraintInputMap{});
  a.max_slippage_bps = b.max_slippage_bps;
  a.fallback_to_approval = b.fallback_to_approval.value_or(false);
  a.all_addresses = b.all_addresses.value_or(false);
  return DaemonAction{std::move(a)};
}

// The log query: "limit" as an unsigned 32-bit number (anything else is no
// limit), "level" as given.
DaemonAction get_logs_action(std::string_view query) {
  Action::GetLogs a;
  auto params = parse_query(query);
  // A "limit" key that is missing leaves a.limit at its default. A present one is whatever
  // parse_u32_text yields for the raw text.
  if (auto it = params.find("limit"); it != params.end()) a.limit = parse_u32_text(it->second);
  // Without a "level" key, a.level keeps its default. Otherwise the text is copied unchanged.
  if (auto it = params.find("level"); it != params.end()) a.level = it->second;
  return DaemonAction{std::move(a)};
}

}  // namespace

// Builds the full route table on each call. Each entry pairs an HTTP method and path pattern with
// a route name and the handler that makes its single daemon action.
std::vector<Route> routes() {
  // The envelope prompt mode is used only by the send, send-token and swap routes below. Every
  // other handler uses PasswordPrompt::AsError.
  constexpr auto kPassword = PasswordPrompt::AsEnvelope;
  std::vector<Route> r;
  r.push_back(route("GET", "/api/wallets", "list_wallets", unit(Action{Action::WalletList{}})));
  r.push_back(route("GET", "/api/slks", "list_slks", unit(Action{Action::SlkList{}})));
  r.push_back(route("GET", "/api/requests", "list_requests", unit(Action{Action::ListRequests{}})));
  // Approve, deny and delete share read_request_id_body, so all three need "request_id" and differ
  // only in the action they build.
  r.push_back(route("POST", "/api/requests/approve", "approve_request",
                    with_body(read_request_id_body, [](RequestIdBody b) {
                      return Action{Action::ApproveRequest{std::move(b.request_id)}};
                    })));
  r.push_back(route("POST", "/api/requests/deny", "deny_request",
                    with_body(read_request_id_body, [](RequestIdBody b) {
                      return Action{Action::DenyRequest{std::move(b.request_id)}};
                    })));
  r.push_back(route("POST", "/api/requests/delete", "delete_request",
                    with_body(read_request_id_body, [](RequestIdBody b) {
                      return Action{Action::DeleteRequest{std::move(b.request_id)}};
                    })));
  // The "{id}" routes read no body or query; the path segment is their whole input.
  r.push_back(route("GET", "/api/wallets/{id}", "wallet_details",
                    with_id([](const std::string& id) { return Action{Action::WalletDetails{id}}; })));
  r.push_back(route("GET", "/api/wallets/{id}/tokens", "wallet_tokens",
                    with_id([](const std::string& id) { return Action{Action::WalletTokenList{id}}; })));
  r.push_back(route("GET", "/api/wallets/{id}/transactions", "wallet_transactions",
                    with_id([](const std::string& id) {
                      // The page size is fixed at 50 with no further argument. The query string of
                      // this route is never read, so a client cannot change either value.
                      return Action{Action::WalletTransactions{id, 50u, std::nullopt}};
                    })));
  r.push_back(route("GET", "/api/address-book", "list_address_book", unit(Action{Action::AddressBookList{}})));
  r.push_back(route("POST", "/api/wallets/create", "wallet_create",
                    with_body(read_create_wallet_body, [](CreateWalletBody b) {
                      // The password is passed through as read, absent included. Only the network
                      // gets a default here.
                      return Action{Action::WalletCreate{std::move(b.name), std::move(b.password),
                                                         network_or_default(std::move(b.network))}};
                    })));
  r.push_back(route("POST", "/api/wallets/import", "wallet_import",
                    with_body(read_import_wallet_body, [](ImportWalletBody b) {
                      // The last two fields of WalletImport are always left empty on this route,
                      // whatever the body contains.
                      return Action{Action::WalletImport{std::move(b.name), std::move(b.seed_phrase),
                                                         std::move(b.private_key), std::move(b.password),
                                                         network_or_default(std::move(b.network)), std::nullopt,
                                                         std::nullopt}};
                    })));
  r.push_back(route("POST", "/api/wallets/delete", "wallet_delete",
                    with_body(read_delete_wallet_body, [](DeleteWalletBody b) {
                      // Only wallet_id is required. shown_lamports, shown_tokens and typed_name
                      // come from read_delete_wallet_body's separate optional reads and may be
                      // absent.
                      return Action{Action::WalletDelete{std::move(b.wallet_id), b.shown_lamports, std::move(b.shown_tokens),
                                                         std::move(b.typed_name)}};
                    })));
  r.push_back(route("POST", "/api/wallets/settings", "wallet_update_settings",
                    with_body(read_wallet_settings_body, [](WalletSettingsBody b) {
                      // cluster, custom_rpc_url and auto_refresh_secs are optional in the body and
                      // are passed on unchanged, absent ones included.
                      return Action{Action::WalletUpdateSettings{std::move(b.wallet_id), std::move(b.cluster),
                                                                 std::move(b.custom_rpc_url), b.auto_refresh_secs}};
                    })));
  r.push_back(route("POST", "/api/wallets/rename", "wallet_rename",
                    with_body(read_rename_body, [](RenameBody b) {
                      return Action{Action::WalletRename{std::move(b.wallet_id), std::move(b.new_name)}};
                    })));
  r.push_back(route("POST", "/api/wallets/export", "wallet_export",
                    with_body(read_export_body, [](ExportBody b) {
                      return Action{Action::WalletExportSeed{std::move(b.wallet_id), std::move(b.password)}};
                    })));
  r.push_back(route("POST", "/api/wallets/airdrop", "wallet_airdrop",
                    with_body(read_airdrop_body, [](AirdropBody b) {
                      // amount_sol falls back to 1.0 when the key is missing or null. For example
                      // {"wallet_id":"w"} requests 1.0.
                      return Action{Action::WalletAirdrop{std::move(b.wallet_id), b.amount_sol.value_or(1.0)}};
                    })));
  r.push_back(route("POST", "/api/wallets/send", "wallet_send",
                    with_body(
                        read_send_body,
                        [](SendBody b) {
                          // send_despite is not in SendBody's field table. It is filled only by
                          // read_send_body's extra read and is empty unless the body is an object
                          // that names it.
                          return Action{Action::WalletSend{std::move(b.wallet_id), std::move(b.recipient),
                                                           std::move(b.amount), std::move(b.send_despite)}};
                        },
                        kPassword)));
  r.push_back(route("POST", "/api/wallets/unlock", "wallet_unlock",
                    with_body(read_unlock_body, [](UnlockBody b) {
                      return Action{Action::UnlockWallet{std::move(b.wallet_id), std::move(b.password)}};
                    })));
  r.push_back(route("POST", "/api/wallets/send-token", "wallet_send_token",
                    with_body(
                        read_send_token_body,
                        [](SendTokenBody b) {
                          return Action{Action::WalletTokenSend{std::move(b.wallet_id), std::move(b.mint),
                                                                std::move(b.recipient), std::move(b.amount),
                                                                std::move(b.send_despite)}};
                        },
                        kPassword)));
  r.push_back(route("POST", "/api/wallets/swap", "wallet_swap",
                    with_body(
                        read_swap_body,
                        [](SwapBody b) {
                          return Action{Action::WalletSwap{std::move(b.wallet_id), std::move(b.input_mint),
                                                           std::move(b.output_mint), std::move(b.amount),
                                                           b.slippage_bps, std::move(b.platform)}};
                        },
                        kPassword)));
  r.push_back(route("GET", "/api/slks/{id}", "slk_details",
                    with_id([](const std::string& id) { return Action{Action::SlkDetails{id}}; })));
  r.push_back(route("GET", "/api/slks/{id}/usage", "slk_usage",
                    with_id([](const std::string& id) { return Action{Action::SlkUsageHistory{id}}; })));
  // slk_create_action supplies the defaults for every optional permission and limit.
  r.push_back(route("POST", "/api/slks/create", "slk_create", with_body(read_slk_create_body, slk_create_action)));
  r.push_back(route("POST", "/api/slks/revoke", "slk_revoke",
                    with_body(read_slk_revoke_body, [](SlkRevokeBody b) {
                      return Action{Action::SlkRevoke{std::move(b.slk_id)}};
                    })));
  // Delete reuses the revoke body reader, so both routes need only "slk_id".
  r.push_back(route("POST", "/api/slks/delete", "slk_delete",
                    with_body(read_slk_revoke_body, [](SlkRevokeBody b) {
                      return Action{Action::SlkDelete{std::move(b.slk_id)}};
                    })));
  // This is a POST that reads no body; the id in the path alone selects the wallet whose balance
  // is fetched.
  r.push_back(route("POST", "/api/wallets/{id}/refresh", "wallet_refresh_balance",
                    with_id([](const std::string& id) { return Action{Action::WalletBalance{id}}; })));
  r.push_back(route("POST", "/api/wc/connect", "wc_connect",
                    with_body(read_wc_connect_body, [](WcConnectBody b) {
                      return Action{Action::WcConnect{std::move(b.uri)}};
                    })));
  r.push_back(route("POST", "/api/wc/disconnect", "wc_disconnect",
                    with_body(read_wc_disconnect_body, [](WcDisconnectBody b) {
                      return Action{Action::WcDisconnect{std::move(b.topic)}};
                    })));
  // The DApps page's side of a pairing: what waits for a decision, the
  // decision itself, and the settled sessions.
  r.push_back(route("GET", "/api/wc/proposals", "wc_proposals", unit(Action{Action::WcProposalList{}})));
  r.push_back(route("GET", "/api/wc/sessions", "wc_sessions", unit(Action{Action::WcSessionList{}})));
  r.push_back(route("POST", "/api/wc/approve", "wc_approve",
                    with_body(read_wc_approve_body, [](WcApproveBody b) {
                      return Action{Action::WcApproveProposal{b.proposal_id, std::move(b.wallet_id)}};
                    })));
  r.push_back(route("POST", "/api/wc/reject", "wc_reject",
                    with_body(read_wc_reject_body, [](WcRejectBody b) {
                      return Action{Action::WcRejectProposal{b.proposal_id}};
                    })));
  r.push_back(route("POST", "/api/address-book/add", "address_book_add",
                    with_body(read_add_contact_body, [](AddContactBody b) {
                      return Action{Action::AddressBookAdd{std::move(b.name), std::move(b.address),
                                                           std::move(b.network), std::move(b.memo)}};
                    })));
  r.push_back(route("POST", "/api/address-book/delete", "address_book_delete",
                    with_body(read_delete_contact_body, [](DeleteContactBody b) {
                      return Action{Action::AddressBookDelete{b.id}};
                    })));
  r.push_back(route("POST", "/api/address-book/update", "address_book_update",
                    with_body(read_update_contact_body, [](UpdateContactBody b) {
                      return Action{Action::AddressBookUpdate{b.id, std::move(b.name), std::move(b.address),
                                                              std::move(b.network), std::move(b.memo)}};
                    })));
  // Written out rather than through unit or with_id because its input is the query string, which
  // get_logs_action parses before the daemon call.
  r.push_back(route("GET", "/api/logs", "get_logs", [](State state, const RouteInput& input) {
    return send_action(std::move(state), get_logs_action(input.query), PasswordPrompt::AsError);
  }));
  r.push_back(route("GET", "/api/settings", "get_settings", unit(Action{Action::GetSettings{}})));
  r.push_back(route("POST", "/api/settings/update", "update_settings",
                    with_body(read_update_settings_body, [](UpdateSettingsBody b) {
                      return Action{Action::UpdateSettings{std::move(b.settings_json), std::move(b.changed)}};
                    })));
  r.push_back(route("POST", "/api/settings/rpc", "update_rpc",
                    with_body(read_rpc_overrides_body, [](RpcOverridesBody b) {
                      return Action{Action::UpdateRpcOverrides{std::move(b.devnet_rpc_url),
                                                               std::move(b.testnet_rpc_url),
                                                               std::move(b.mainnet_rpc_url)}};
                    })));
  r.push_back(route("GET", "/api/status", "daemon_status", unit(Action{Action::DaemonStatus{}})));
  r.push_back(route("GET", "/api/relay/status", "relay_status", unit(Action{Action::RelayStatus{}})));
  r.push_back(route("POST", "/api/relay/enable", "relay_enable", unit(Action{Action::RelayEnable{}})));
  r.push_back(route("POST", "/api/relay/disable", "relay_disable", unit(Action{Action::RelayDisable{}})));
  // The only entry made without route(): it has no handler and is the one route whose last flag is
  // true.
  r.push_back(Route{"GET", "/api/events", "sse_events", {}, true});
  return r;
}

}  // namespace vorn_web::api
