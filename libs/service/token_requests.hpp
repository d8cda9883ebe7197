// Requests without a key that name a key by its token and only read it or
// take power away (get_slk_info, slk_revoke). Whoever holds a token may use it
// already, and revoking removes power only, so they run at once instead of
// waiting for the human; they reveal nothing beyond the token's own key.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/state_handle.hpp"

namespace vorn_service {

bool runs_without_approval(const zere_zover::McpRequest& request);

// Runs such a request. Its id is claimed first, unless `id_claimed` (a keyed
// request that fell back to the human claimed it already): a used id is refused.
boost::asio::awaitable<zere_zover::McpResponse> run_token_request(StateHandle state,
                                                                  zere_zover::McpRequest request,
                                                                  bool id_claimed);

}  // namespace vorn_service
