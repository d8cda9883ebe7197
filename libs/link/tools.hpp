// VornTools: the bridge's 17 tools. Each call decodes its arguments, sends one
// agent request on a connection of its own and answers one text. Holds nothing
// but its read-only router, so one instance may serve many calls at once.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "link/mcp_error.hpp"
#include "link/replies.hpp"
#include "link/tool_inputs.hpp"

namespace vorn_link {

// One entry of the tool listing.
struct ToolEntry {
  std::string name;
  std::string description;
  std::shared_ptr<const vorn_json::Value> input_schema;
};

// {"name","description","inputSchema"}
vorn_json::Value to_value(const ToolEntry& entry);

// The reply, or the invalid-params error of arguments that do not decode.
using ToolCallResult = std::expected<ToolReply, McpError>;

class VornTools {
 public:
  // Every call goes to the agent socket at `socket_path`; none: the usual
  // rule (agent_socket_path), read at each call.
  explicit VornTools(std::optional<std::string> socket_path = std::nullopt);

  // All entries, ascending byte order of the name.
  std::vector<ToolEntry> list_tools() const;
  std::optional<ToolEntry> get_tool(std::string_view name) const;

  // Exact, case-sensitive name. Unknown: -32602 "tool not found". `as_task`:
  // the caller asked for task-based execution, which no tool supports.
  boost::asio::awaitable<ToolCallResult> call_tool(std::string name, std::optional<vorn_json::Value> arguments,
                                                   bool as_task = false) const;

  // Tool bodies: every outcome, a lost daemon included, is a reply.
  boost::asio::awaitable<ToolReply> wallet_receive(WalletReceiveInput in) const;
  boost::asio::awaitable<ToolReply> wallet_send(WalletSendInput in) const;
  boost::asio::awaitable<ToolReply> wallet_list(WalletListInput in) const;
  boost::asio::awaitable<ToolReply> request_slk(RequestSlkInput in) const;
  boost::asio::awaitable<ToolReply> get_slk_info(GetSlkInfoInput in) const;
  boost::asio::awaitable<ToolReply> wallet_token_list(WalletTokenListInput in) const;
  boost::asio::awaitable<ToolReply> wallet_token_send(WalletTokenSendInput in) const;
  boost::asio::awaitable<ToolReply> wallet_details(WalletDetailsInput in) const;
  boost::asio::awaitable<ToolReply> wallet_balance(WalletBalanceInput in) const;
  boost::asio::awaitable<ToolReply> wallet_transactions(WalletTransactionsInput in) const;
  boost::asio::awaitable<ToolReply> address_book_list(AddressBookListInput in) const;
  boost::asio::awaitable<ToolReply> address_book_add(AddressBookAddInput in) const;
  boost::asio::awaitable<ToolReply> slk_revoke(SlkRevokeInput in) const;
  boost::asio::awaitable<ToolReply> wallet_swap(WalletSwapInput in) const;
  boost::asio::awaitable<ToolReply> wallet_connect(WcConnectInput in) const;
  boost::asio::awaitable<ToolReply> wallet_sessions(WcSessionsInput in) const;
  boost::asio::awaitable<ToolReply> wallet_disconnect(WcDisconnectInput in) const;

  using Handler = boost::asio::awaitable<ToolCallResult> (*)(const VornTools&, std::optional<vorn_json::Value>);
  struct Route {
    ToolEntry entry;
    Handler handler = nullptr;
  };

 private:
  std::map<std::string, Route, std::less<>> routes_;
  std::optional<std::string> socket_path_;
};

}  // namespace vorn_link
