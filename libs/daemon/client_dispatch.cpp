// The frame every client action shares: pick the handler, keep the id.
#include "daemon/client_listener.hpp"

#include "daemon/dispatch_handlers.hpp"
#include "proto/amount_text.hpp"

namespace dadur::client_listener {

vorn_json::Value reply_object(std::map<std::string, vorn_json::Value> members) {
  vorn_json::Value out = vorn_json::Value::object();
  for (auto& [key, value] : members) out.set(key, std::move(value));
  return out;
}

boost::asio::awaitable<std::expected<vorn_wallet::Wallet, DaemonResponse>> resolve_wallet(
    const vorn_service::Operations& ops, const std::string& id, const std::string& query) {
  auto found = co_await ops.find_wallet(query);
  if (!found) co_return std::unexpected(err_response(id, found.error().to_string()));
  if (!*found) co_return std::unexpected(err_response(id, "Wallet '" + query + "' not found"));
  co_return std::move(**found);
}

boost::asio::awaitable<DaemonResponse> dispatch(const ClientContext& context, zere_zover::DaemonCommand command) {
  std::string id = command.id;
  // Handlers copy what they need; the passwords and keys the command carried
  // are wiped once it is answered, however the handler ends.
  struct WipeAction {
    zere_zover::DaemonAction& action;
    ~WipeAction() { zere_zover::wipe_secrets(action); }
  } wipe{command.action};
  co_return co_await std::visit([&](const auto& action) { return handle(context, id, action); },
                                command.action.kind);
}

}  // namespace dadur::client_listener
