/*
 * Decides which keyless requests skip the human's approval and runs them. The request's id is
 * claimed once, unless the caller already claimed it, and the request then goes through the shared
 * executor with no approval context.
 */
#include "service/token_requests.hpp"

#include <string>
#include <variant>

#include "service/agent_executor.hpp"
#include "service/operations.hpp"

namespace vorn_service {

// Only the two kinds tested here qualify; every other kind gives false.
bool runs_without_approval(const zere_zover::McpRequest& request) {
  using R = zere_zover::McpRequest;
  return std::holds_alternative<R::SlkRevoke>(request.kind) || std::holds_alternative<R::GetSlkInfo>(request.kind);
}

boost::asio::awaitable<zere_zover::McpResponse> run_token_request(StateHandle state,
                                                                  zere_zover::McpRequest request,
                                                                  bool id_claimed) {
  const std::string id = zere_zover::request_id(request).value_or(std::string());
  const Operations ops = co_await Operations::open(std::move(state));
  if (!id_claimed) {
    auto claimed = co_await ops.claim_keyed_request_id(id);
    // A refused claim, such as an id used before, ends with an error reply carrying the claim's
    // text, and execute never runs.
    if (!claimed) co_return mcp_error(id, claimed.error().to_string());
  }
  Executed executed = co_await execute(ops, request, nullptr, nullptr);
  co_return std::move(executed.response);
}

}  // namespace vorn_service
