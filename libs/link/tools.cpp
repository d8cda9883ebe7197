/*
 * Maps each tool name to a typed handler and runs each tool as one request to the agent over its
 * socket. The constructor fills routes_ with one Route per tool: a ToolEntry carrying name,
 * description and the cached input schema, plus a decode_and_run instantiation bound to that
 * tool's input record and member body. call_tool finds the route, rejects task-based calls, then
 * the handler decodes the JSON arguments into the record and awaits the body. Each body builds an
 * McpRequest with a fresh request id, logs, sends it through send or pay, and turns the outcome
 * into a ToolReply with reply_for, per-tool ToolEvents and a render function. The bodies read only
 * socket_path_ and write no member.
 */
#include "link/tools.hpp"

#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "codec/uuid.hpp"
#include "link/decode.hpp"
#include "link/log.hpp"
#include "link/replies.hpp"
#include "link/socket.hpp"
#include "link/tool_schema.hpp"
#include "proto/socket_path.hpp"

namespace vorn_link {
namespace {

namespace asio = boost::asio;
using zere_zover::McpRequest;

// A fresh random UUID v4 rendered as text; each body calls this once, so no two requests share an
// id.
std::string new_request_id() { return vorn_codec::to_string(vorn_codec::uuid_v4()); }

// Body is a non-type template parameter, so each instantiation is a plain function that matches
// VornTools::Handler and can be stored as a bare function pointer with no captured state.
// Arguments that fail to decode return the decoder's McpError unchanged; a decoded record always
// reaches the body, and whatever the body replies is returned as success.
template <class Input, asio::awaitable<ToolReply> (VornTools::*Body)(Input) const>
asio::awaitable<ToolCallResult> decode_and_run(const VornTools& tools, std::optional<vorn_json::Value> arguments) {
  auto input = decode_tool_arguments<Input>(arguments);
  // Short-circuits before the body, so no socket connection is opened for arguments that do not
  // decode.
  if (!input) co_return std::unexpected(std::move(input.error()));
  Input record = std::move(*input);
  // A pointer-to-member call on the const instance; the record is moved in because bodies take
  // their input by value.
  ToolReply reply = co_await (tools.*Body)(std::move(record));
  co_return reply;
}

// Builds one routes_ element whose key and ToolEntry::name come from the same `name`, so a lookup
// by key and the listed name always agree. The schema pointer is fetched while the constructor
// runs, from the constructing thread's cache.
template <class Input, asio::awaitable<ToolReply> (VornTools::*Body)(Input) const>
std::pair<std::string, VornTools::Route> route(std::string_view name, std::string_view description) {
  VornTools::Route r{ToolEntry{std::string(name), std::string(description), tool_input_schema<Input>()},
                     &decode_and_run<Input, Body>};
  return {std::string(name), std::move(r)};
}

// Sends the request, bare or with the agent's key token.
asio::awaitable<SocketResult> send(const std::optional<std::string>& socket_path, McpRequest request, bool keyed,
                                   std::optional<std::string> slk) {
  // An explicit path wins; with none, agent_socket_path() is asked again on every send rather than
  // once when the tools are built.
  std::string path = socket_path ? *socket_path : zere_zover::agent_socket_path();
  // keyed picks send_request_with_slk even when slk is nullopt. The wallet and address-book bodies
  // pass true with the caller's token; the key and WalletConnect bodies pass false with nullopt.
  if (keyed) {
    SocketResult r = co_await send_request_with_slk(std::move(path), std::move(request), std::move(slk));
    co_return r;
  }
  SocketResult r = co_await send_request(std::move(path), request);
  co_return r;
}

// A request that pays: its reply carries the receipt the daemon waits for.
template <class Expected, class Render>
asio::awaitable<ToolReply> pay(const std::optional<std::string>& socket_path, McpRequest request,
                               std::optional<std::string> slk, const ToolEvents& events, Render render) {
  // Same path rule as send, but payments have no unkeyed branch: the token is always forwarded as
  // given, possibly empty.
  std::string path = socket_path ? *socket_path : zere_zover::agent_socket_path();
  AnswerWithReceipt answer = co_await send_request_for_receipt(std::move(path), std::move(request), std::move(slk));
  // The outcome is rendered just as a plain send's would be; the receipt is then attached
  // unconditionally, whatever the rendered reply says.
  ToolReply reply = reply_for<Expected>(answer.outcome, events, render);
  reply.receipt = std::move(answer.receipt);
  co_return reply;
}

}  // namespace

// Produces the object published for one tool in a listing.
vorn_json::Value to_value(const ToolEntry& entry) {
  vorn_json::Value v = vorn_json::Value::object();
  v.set("name", entry.name);
  v.set("description", entry.description);
  // A missing schema pointer becomes an empty object rather than null, so every listed tool still
  // has an object inputSchema.
  v.set("inputSchema", entry.input_schema ? *entry.input_schema : vorn_json::Value::object());
  return v;
}

// std::map::insert keeps the first element when a key is already present, so registering a name
// twice would silently keep the earlier route. The description strings are published unchanged as
// each tool's description.
VornTools::VornTools(std::optional<std::string> socket_path) : socket_path_(std::move(socket_path)) {
  // Registration order carries no meaning: listings come out in name order.
  routes_.insert(route<WalletReceiveInput, &VornTools::wallet_receive>(
      "wallet_receive",
      "Get wallet receive address for receiving funds. Use wallet ID from wallet_list (4-char short ID) or wallet "
      "name. Supports SLK for autonomous execution."));
  // Each route pairs an input record with the body that takes it; naming a body whose parameter is
  // another record type fails to compile in decode_and_run.
  routes_.insert(route<WalletSendInput, &VornTools::wallet_send>(
      "wallet_send",
      "Send funds from a wallet. Use wallet ID from wallet_list (4-char short ID) or wallet name. Requires password "
      "approval via TUI, or use SLK for autonomous execution."));
  routes_.insert(route<WalletListInput, &VornTools::wallet_list>(
      "wallet_list",
      "List available wallets. Requires TUI approval (user selects which wallets to expose). With SLK, returns only "
      "permitted wallets immediately."));
  routes_.insert(route<RequestSlkInput, &VornTools::request_slk>(
      "request_slk",
      "Request creation of a Short Lived Key (SLK) for autonomous wallet operations. The TUI will prompt the user "
      "for approval."));
  routes_.insert(route<GetSlkInfoInput, &VornTools::get_slk_info>(
      "get_slk_info",
      "Get information about an SLK token: status, remaining budget, expiry, permitted wallets, permissions, and "
      "whitelist. Does not require TUI approval."));
  routes_.insert(route<WalletTokenListInput, &VornTools::wallet_token_list>(
      "wallet_token_list",
      "List SPL tokens in a wallet. Returns mint address, symbol, name, balance, and decimals for each token. Use "
      "wallet ID from wallet_list (4-char short ID) or wallet name. Supports SLK for autonomous execution."));
  routes_.insert(route<WalletTokenSendInput, &VornTools::wallet_token_send>(
      "wallet_token_send",
      "Send SPL tokens from a wallet. Use wallet ID from wallet_list (4-char short ID) or wallet name. Provide token "
      "mint address, recipient address, and amount. Requires password approval via TUI, or use SLK for autonomous "
      "execution."));
  routes_.insert(route<WalletDetailsInput, &VornTools::wallet_details>(
      "wallet_details",
      "Get wallet details (name, address, network). Use wallet ID from wallet_list (4-char short ID) or wallet "
      "name. Requires TUI approval or SLK with can_balance permission."));
  routes_.insert(route<WalletBalanceInput, &VornTools::wallet_balance>(
      "wallet_balance",
      "Get wallet SOL and token balances. Triggers an RPC refresh. Use wallet ID from wallet_list (4-char short ID) "
      "or wallet name. Requires TUI approval or SLK with can_balance permission."));
  routes_.insert(route<WalletTransactionsInput, &VornTools::wallet_transactions>(
      "wallet_transactions",
      "Get transaction history for a wallet. Supports filtering by direction (sent/received), amount range, "
      "counterparty, token mint, time window, and pagination. Requires TUI approval or SLK with can_balance "
      "permission."));
  routes_.insert(route<AddressBookListInput, &VornTools::address_book_list>(
      "address_book_list",
      "List saved address book contacts. Requires TUI approval or SLK with can_balance permission. With SLK, "
      "returns only contacts visible to the SLK address scope."));
  routes_.insert(route<AddressBookAddInput, &VornTools::address_book_add>(
      "address_book_add",
      "Add a contact to the address book. Requires TUI approval or SLK with can_send permission. The contact is "
      "added globally."));
  routes_.insert(route<SlkRevokeInput, &VornTools::slk_revoke>(
      "slk_revoke",
      "Revoke an active SLK by its token. Always allowed without TUI approval (permission-reducing operation)."));
  // The only route whose events set the extra flag seen in wallet_swap; its description also tells
  // clients swaps use the key's SOL budget.
  routes_.insert(route<WalletSwapInput, &VornTools::wallet_swap>(
      "wallet_swap",
      "Swap tokens via DEX (Jupiter/Raydium). Provide input and output tokens as mint addresses or symbols (SOL, "
      "USDC, BONK, etc.). The TUI fetches a quote, shows a preview, and executes the swap. Requires TUI approval or "
      "SLK with can_swap permission. Swaps count against the SLK's SOL budget."));
  // The three WalletConnect tools use wallet_* names over Wc* records and Wc* requests; clients
  // call the string given here, never the type name.
  routes_.insert(route<WcConnectInput, &VornTools::wallet_connect>(
      "wallet_connect",
      "Initiate WalletConnect pairing with a DApp. Provide the WC pairing URI (starts with 'wc:'). After pairing, a "
      "session proposal will appear in the TUI DApps tab for human approval. Use wallet_sessions to check if the "
      "session was approved."));
  routes_.insert(route<WcSessionsInput, &VornTools::wallet_sessions>(
      "wallet_sessions",
      "List active WalletConnect sessions. Shows connected DApps with their name, wallet address, and session "
      "details. No approval needed."));
  routes_.insert(route<WcDisconnectInput, &VornTools::wallet_disconnect>(
      "wallet_disconnect",
      "Disconnect an active WalletConnect session. Provide the peer DApp name or session topic prefix to identify "
      "the session. No approval needed."));
}

// Copies each entry in the map's iteration order; the copies share the schema pointer rather than
// rebuilding the schema.
std::vector<ToolEntry> VornTools::list_tools() const {
  std::vector<ToolEntry> out;
  out.reserve(routes_.size());
  for (const auto& [name, r] : routes_) out.push_back(r.entry);
  return out;
}

// The map's std::less<> comparator is transparent, so the string_view is looked up without
// building a std::string.
std::optional<ToolEntry> VornTools::get_tool(std::string_view name) const {
  auto it = routes_.find(name);
  if (it == routes_.end()) return std::nullopt;
  return it->second.entry;
}

// Lookup comes before the task check, so call_tool("wallet_lst", args, true) reports "tool not
// found" rather than the task error; both use kInvalidParams.
asio::awaitable<ToolCallResult> VornTools::call_tool(std::string name, std::optional<vorn_json::Value> arguments,
                                                     bool as_task) const {
  auto it = routes_.find(name);
  if (it == routes_.end()) co_return std::unexpected(McpError{kInvalidParams, "tool not found"});
  if (as_task) co_return std::unexpected(McpError{kInvalidParams, "Tool does not support task-based invocation"});
  // From here the only McpError source is argument decoding; every body outcome comes back as a
  // successful ToolReply.
  ToolCallResult result = co_await it->second.handler(*this, std::move(arguments));
  co_return result;
}

// ---- Wallet queries ----

asio::awaitable<ToolReply> VornTools::wallet_list(WalletListInput in) const {
  // The request carries only its id; the caller's key token, if any, travels beside it through the
  // keyed send.
  McpRequest request{McpRequest::WalletList{new_request_id()}};
  log::info(log::kTools, "wallet_list request");
  // Only in.slk is moved out; fields used later for logging and events stay intact.
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  // The second ToolEvents field is true in every body that sends keyed and false in every one that
  // does not, including pay's always-keyed bodies; keep the two in step when adding a tool.
  ToolEvents events{"wallet_list", true, {}, "Unexpected response type from TUI for wallet_list request"};
  // The template argument names the response alternative this tool expects, and the render
  // function turns it into reply text.
  co_return reply_for<McpResponse::WalletList>(outcome, events, wallet_list_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_balance(WalletBalanceInput in) const {
  // in.wallet is copied, not moved, because the log line and the events below still read it.
  McpRequest request{McpRequest::WalletBalance{new_request_id(), in.wallet}};
  log::info(log::kTools, "wallet_balance request", {{"wallet", in.wallet}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{
      "wallet_balance", true, {{"wallet", in.wallet}}, "Unexpected response type from TUI for wallet_balance request"};
  co_return reply_for<McpResponse::WalletBalance>(outcome, events, wallet_balance_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_details(WalletDetailsInput in) const {
  McpRequest request{McpRequest::WalletDetails{new_request_id(), in.wallet}};
  log::info(log::kTools, "wallet_details request", {{"wallet", in.wallet}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{
      "wallet_details", true, {{"wallet", in.wallet}}, "Unexpected response type from TUI for wallet_details request"};
  co_return reply_for<McpResponse::WalletDetails>(outcome, events, wallet_details_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_receive(WalletReceiveInput in) const {
  // The expected response is the shared WalletAddress alternative rather than a receive-specific
  // type.
  McpRequest request{McpRequest::WalletReceive{new_request_id(), in.wallet}};
  log::info(log::kTools, "wallet_receive request", {{"wallet", in.wallet}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{"wallet_receive", true, {{"wallet", in.wallet}}, "Unexpected response from TUI for wallet_receive"};
  co_return reply_for<McpResponse::WalletAddress>(outcome, events, wallet_receive_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_token_list(WalletTokenListInput in) const {
  McpRequest request{McpRequest::WalletTokenList{new_request_id(), in.wallet}};
  log::info(log::kTools, "wallet_token_list request", {{"wallet", in.wallet}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{"wallet_token_list",
                    true,
                    {{"wallet", in.wallet}},
                    "Unexpected response type from TUI for wallet_token_list request"};
  // Renders with token_list_reply; the tool and request are named wallet_token_list but the
  // response type is TokenList.
  co_return reply_for<McpResponse::TokenList>(outcome, events, token_list_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_transactions(WalletTransactionsInput in) const {
  // Stays nullopt when the caller gave no filter, so the request carries no filter at all rather
  // than an empty one; to_tx_filter converts the tool's filter shape into the protocol's TxFilter.
  std::optional<zere_zover::TxFilter> filter;
  if (in.filter) filter = to_tx_filter(*in.filter);
  McpRequest request{McpRequest::WalletTransactions{new_request_id(), in.wallet, std::move(filter)}};
  log::info(log::kTools, "wallet_transactions request", {{"wallet", in.wallet}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{"wallet_transactions",
                    true,
                    {{"wallet", in.wallet}},
                    "Unexpected response type from TUI for wallet_transactions request"};
  co_return reply_for<McpResponse::WalletTransactions>(outcome, events, transactions_reply);
}

// ---- Address book ----

asio::awaitable<ToolReply> VornTools::address_book_list(AddressBookListInput in) const {
  // Like wallet_list, nothing but the id goes into the request; any narrowing comes from the key
  // token sent beside it.
  McpRequest request{McpRequest::AddressBookList{new_request_id()}};
  log::info(log::kTools, "address_book_list request");
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{"address_book_list", true, {}, "Unexpected response type from TUI for address_book_list request"};
  co_return reply_for<McpResponse::AddressBookEntries>(outcome, events, address_book_list_reply);
}

asio::awaitable<ToolReply> VornTools::address_book_add(AddressBookAddInput in) const {
  // Filled field by field instead of by aggregate initialization, so field order inside
  // AddressBookAdd does not matter here.
  McpRequest::AddressBookAdd add;
  add.request_id = new_request_id();
  add.name = in.name;
  add.address = in.address;
  // An omitted network falls back to default_network(), so the request always names one; memo is
  // passed on optional as given.
  add.network = in.network ? *in.network : zere_zover::default_network();
  add.memo = in.memo;
  McpRequest request{std::move(add)};
  // The log line records the address, while the events carry only the contact name.
  log::info(log::kTools, "address_book_add request", {{"contact_name", in.name}, {"address", in.address}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), true, std::move(in.slk));
  ToolEvents events{"address_book_add",
                    true,
                    {{"contact_name", in.name}},
                    "Unexpected response type from TUI for address_book_add request"};
  co_return reply_for<McpResponse::AddressBookEntry>(outcome, events, address_book_add_reply);
}

// ---- Transfers and swaps ----

asio::awaitable<ToolReply> VornTools::wallet_send(WalletSendInput in) const {
  // Goes through pay rather than send, so the reply also carries the receipt from the agent's
  // answer.
  McpRequest request{McpRequest::WalletSend{new_request_id(), in.wallet, in.recipient, in.amount}};
  log::info(log::kTools, "wallet_send request",
            {{"wallet", in.wallet}, {"recipient", in.recipient}, {"amount", in.amount}});
  ToolEvents events{
      "wallet_send", true, {{"wallet", in.wallet}}, "Unexpected response type from TUI for wallet_send request"};
  // co_return co_await forwards pay's reply, receipt included, as this body's result.
  co_return co_await pay<McpResponse::TransactionResult>(socket_path_, std::move(request), std::move(in.slk), events,
                                                         send_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_token_send(WalletTokenSendInput in) const {
  // Aggregate order is wallet, mint, recipient, amount; swapping two of the string fields would
  // still compile, so match the request type's declaration.
  McpRequest request{McpRequest::WalletTokenSend{new_request_id(), in.wallet, in.mint, in.recipient, in.amount}};
  log::info(log::kTools, "wallet_token_send request",
            {{"wallet", in.wallet}, {"mint", in.mint}, {"recipient", in.recipient}, {"amount", in.amount}});
  ToolEvents events{"wallet_token_send",
                    true,
                    {{"wallet", in.wallet}},
                    "Unexpected response type from TUI for wallet_token_send request"};
  co_return co_await pay<McpResponse::TokenTransactionResult>(socket_path_, std::move(request), std::move(in.slk),
                                                              events, token_send_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_swap(WalletSwapInput in) const {
  // slippage_bps and platform are forwarded to the agent but left out of the log line.
  McpRequest request{McpRequest::WalletSwap{new_request_id(), in.wallet, in.input_mint, in.output_mint, in.amount,
                                            in.slippage_bps, in.platform}};
  log::info(
      log::kTools, "wallet_swap request",
      {{"wallet", in.wallet}, {"input_mint", in.input_mint}, {"output_mint", in.output_mint}, {"amount", in.amount}});
  // The only ToolEvents built with a fifth field; every other body leaves it out.
  ToolEvents events{
      "wallet_swap", true, {{"wallet", in.wallet}}, "Unexpected response type from TUI for wallet_swap", true};
  co_return co_await pay<McpResponse::SwapResult>(socket_path_, std::move(request), std::move(in.slk), events,
                                                  swap_reply);
}

// ---- Keys ----

asio::awaitable<ToolReply> VornTools::request_slk(RequestSlkInput in) const {
  // Binds the input as a zere_zover::SlkGrantInput so the grant part is passed as one value, while
  // name, wallet_names and duration_secs are passed alongside it.
  const zere_zover::SlkGrantInput& grant = in;
  McpRequest request{McpRequest::RequestSlk{grant, new_request_id(), in.name, in.wallet_names, in.duration_secs}};
  log::info(log::kTools, "request_slk request", {{"slk_name", in.name}});
  // Sent without a key token: asking for a key does not present one.
  SocketResult outcome = co_await send(socket_path_, std::move(request), false, std::nullopt);
  ToolEvents events{"request_slk", false, {{"slk_name", in.name}}, "Unexpected response type from TUI for request_slk"};
  co_return reply_for<McpResponse::SlkCreated>(outcome, events, request_slk_reply);
}

asio::awaitable<ToolReply> VornTools::get_slk_info(GetSlkInfoInput in) const {
  // The token being queried travels inside the request body, not as the key token, and the log
  // line omits it.
  McpRequest request{McpRequest::GetSlkInfo{new_request_id(), std::move(in.token)}};
  log::info(log::kTools, "get_slk_info request");
  SocketResult outcome = co_await send(socket_path_, std::move(request), false, std::nullopt);
  ToolEvents events{"get_slk_info", false, {}, "Unexpected response type from TUI for get_slk_info"};
  co_return reply_for<McpResponse::SlkInfo>(outcome, events, slk_info_reply);
}

asio::awaitable<ToolReply> VornTools::slk_revoke(SlkRevokeInput in) const {
  // As with get_slk_info, the token is moved into the request and never logged.
  McpRequest request{McpRequest::SlkRevoke{new_request_id(), std::move(in.token)}};
  log::info(log::kTools, "slk_revoke request");
  SocketResult outcome = co_await send(socket_path_, std::move(request), false, std::nullopt);
  ToolEvents events{"slk_revoke", false, {}, "Unexpected response type from TUI for slk_revoke request"};
  co_return reply_for<McpResponse::SlkRevoked>(outcome, events, slk_revoke_reply);
}

// ---- WalletConnect ----

asio::awaitable<ToolReply> VornTools::wallet_connect(WcConnectInput in) const {
  // The pairing URI is moved into the request unchecked here and kept out of the log line.
  McpRequest request{McpRequest::WcConnect{new_request_id(), std::move(in.uri)}};
  log::info(log::kTools, "wallet_connect request");
  SocketResult outcome = co_await send(socket_path_, std::move(request), false, std::nullopt);
  ToolEvents events{"wallet_connect", false, {}, "Unexpected response type from TUI for wallet_connect request"};
  co_return reply_for<McpResponse::WcConnectResult>(outcome, events, wc_connect_reply);
}

// Nothing in the input is read, so the parameter is left unnamed.
asio::awaitable<ToolReply> VornTools::wallet_sessions(WcSessionsInput) const {
  McpRequest request{McpRequest::WcSessions{new_request_id()}};
  log::info(log::kTools, "wallet_sessions request");
  SocketResult outcome = co_await send(socket_path_, std::move(request), false, std::nullopt);
  ToolEvents events{"wallet_sessions", false, {}, "Unexpected response type from TUI for wallet_sessions request"};
  co_return reply_for<McpResponse::WcSessionList>(outcome, events, wc_sessions_reply);
}

asio::awaitable<ToolReply> VornTools::wallet_disconnect(WcDisconnectInput in) const {
  // in.session is copied because the log line reads it afterwards.
  McpRequest request{McpRequest::WcDisconnect{new_request_id(), in.session}};
  log::info(log::kTools, "wallet_disconnect request", {{"session", in.session}});
  SocketResult outcome = co_await send(socket_path_, std::move(request), false, std::nullopt);
  // Unlike the log line, the events for this tool carry no session field.
  ToolEvents events{"wallet_disconnect", false, {}, "Unexpected response type from TUI for wallet_disconnect request"};
  co_return reply_for<McpResponse::WcDisconnectResult>(outcome, events, wc_disconnect_reply);
}

}  // namespace vorn_link
