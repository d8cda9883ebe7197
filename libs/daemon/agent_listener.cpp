#include "daemon/agent_listener.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "proto/relay_message.hpp"
#include "core/slk_status.hpp"
#include "service/slk_enforcement.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::agent_listener {

namespace asio = boost::asio;
using zere_zover::McpRequest;
using zere_zover::McpResponse;

asio::awaitable<void> run(std::filesystem::path socket_path, StateHandle state, EventSender events,
                          AgentOptions options) {
  auto executor = co_await asio::this_coro::executor;
  auto acceptor = bind_private_listener(asio::make_strand(executor), socket_path);
  if (!acceptor) {
    vorn_telemetry::error(kLogTarget, "Failed to bind agent socket: " + acceptor.error(),
                          {{"path", socket_path.string()}});
    co_return;
  }
  vorn_telemetry::info(kLogTarget, "Agent socket listening", {{"path", socket_path.string()}});
  co_await serve(std::make_shared<Acceptor>(std::move(*acceptor)), std::move(state), std::move(events), options);
}

asio::awaitable<void> serve(std::shared_ptr<Acceptor> acceptor, StateHandle state, EventSender events,
                            AgentOptions options) {
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    auto [ec, stream] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !acceptor->is_open()) co_return;
    if (ec) {
      vorn_telemetry::warn(kLogTarget, "Agent socket accept error: " + ec.message());
      continue;
    }
    if (!peer_is_same_user(stream)) {
      vorn_telemetry::warn(kLogTarget, "Agent connection from another user refused");
      continue;
    }
    auto serve_one = [](Socket s, StateHandle st, EventSender ev, AgentOptions opt) -> asio::awaitable<void> {
      auto done = co_await handle_agent_connection(std::move(s), std::move(st), std::move(ev), opt);
      if (!done) vorn_telemetry::error(kLogTarget, "Agent connection error: " + done.error());
    };
    auto strand = asio::make_strand(executor);
    Socket own(strand, asio::local::stream_protocol(), stream.release());
    asio::co_spawn(strand, serve_one(std::move(own), state, events, options), asio::detached);
  }
}

asio::awaitable<std::expected<void, std::string>> handle_agent_connection(Socket stream, StateHandle state,
                                                                         EventSender events, AgentOptions options) {
  LineReader reader(stream, kMaxLineBytes, false);
  for (;;) {
    auto line = co_await reader.next();
    if (!line) co_return std::expected<void, std::string>();
    McpResponse response;
    if (line->too_long) {
      response = zere_zover::error_response(std::nullopt,
                                            fmt::format("Message too large (max {} bytes)", kMaxLineBytes));
    } else if (!line->valid_utf8) {
      co_return std::unexpected(std::string("stream did not contain valid UTF-8"));
    } else {
      auto parsed = zere_zover::agent_line_from_text(line->text);
      if (!parsed) {
        response = zere_zover::error_response(std::nullopt, "Invalid request: " + parsed.error().to_string());
      } else {
        const bool has_token = parsed->slk.has_value();
        vorn_telemetry::info(kLogTarget, "Agent request received",
                             {{"request_id", extract_request_id(parsed->request)},
                              {"slk", has_token ? "true" : "false"}});
        if (has_token)
          response = co_await dispatch_with_slk(state, events, std::move(*parsed->slk), std::move(parsed->request),
                                                options);
        else
          response = co_await dispatch_pending(state, events, std::move(parsed->request), options);
      }
    }
    if (!co_await write_response(stream, response))
      co_return std::unexpected(std::string("failed to write response"));
  }
}

asio::awaitable<bool> write_response(Socket& socket, const McpResponse& response) {
  std::string line;
  line.reserve(128);
  line += zere_zover::to_json(response);
  line.push_back('\n');
  co_return co_await write_all(socket, std::move(line));
}

asio::awaitable<McpResponse> dispatch_pending(StateHandle state, EventSender events, McpRequest request,
                                              AgentOptions options) {
  const std::string id = extract_request_id(request);
  std::string action = request_action_name(request);
  std::string description = request_description(request);
  std::string shown_action = action, shown_description = description;
  auto parked = co_await vorn_service::park_agent_request(state, std::move(request), std::move(action),
                                                          std::move(description));
  if (!parked) co_return mcp_error(id, std::move(parked.error()));
  if (events) events->send(zere_zover::request_received_event(id, shown_action, shown_description));

  auto outcome = co_await parked->wait(options.approval_wait);
  if (outcome.kind == vorn_service::ReplyWait::TimedOut) {
    auto abandoned = co_await vorn_service::abandon_agent_request(state, id);
    if (!abandoned) {
      // The human decided just now and the request is running: its answer is
      // worth waiting for.
      outcome = co_await parked->wait(options.approval_wait);
    }
  }
  switch (outcome.kind) {
    case vorn_service::ReplyWait::Received:
      co_return std::move(*outcome.response);
    case vorn_service::ReplyWait::Closed:
      co_return mcp_error(id, "Request cancelled (approval channel dropped)");
    case vorn_service::ReplyWait::TimedOut:
      break;
  }
  co_return mcp_error(id, "Request timed out waiting for approval (5 minutes)");
}

namespace {

std::optional<std::string> wallet_name_of(const McpRequest& request) {
  return std::visit(
      [](const auto& r) -> std::optional<std::string> {
        if constexpr (requires { r.wallet_name; })
          return r.wallet_name;
        else
          return std::nullopt;
      },
      request.kind);
}

// How an executed request ended, for the key's usage record.
struct Outcome {
  bool success = true;
  std::optional<std::string> signature;
  std::optional<std::string> error;
};

Outcome outcome_of(const McpResponse& response) {
  return std::visit(
      [](const auto& r) -> Outcome {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, McpResponse::Error>)
          return Outcome{false, std::nullopt, r.message};
        else if constexpr (requires { r.success; r.signature; r.error; })
          return Outcome{r.success, r.signature, r.error};
        else
          return Outcome{};
      },
      response.kind);
}

}  // namespace

asio::awaitable<McpResponse> dispatch_with_slk(StateHandle state, EventSender events, std::string token,
                                               McpRequest request, AgentOptions options) {
  const std::string id = extract_request_id(request);
  std::optional<vorn_service::SlkAuthorization> authorized;
  bool ask_human = false;
  {
    auto guard = co_await state->read();
    auto found = co_await guard->slk_db.get_slk_by_token(std::move(token));
    if (!found) co_return mcp_error(id, "SLK lookup failed: " + found.error().to_string());
    if (!*found) co_return mcp_error(id, "SLK not found or invalid");
    const vorn_core::Slk& key = **found;
    auto status = vorn_core::status(key, vorn_codec::utc_now());
    if (status != vorn_core::SlkStatus::Active)
      co_return mcp_error(id, fmt::format("SLK is {}, not active", vorn_core::to_string(status)));

    std::optional<vorn_codec::Uuid> wallet_id;
    if (auto name = wallet_name_of(request)) {
      auto wallet = co_await guard->find_wallet(std::move(*name));
      if (wallet && *wallet) wallet_id = (*wallet)->id;
    }
    auto facts = vorn_service::request_facts(request, wallet_id);
    auto decision = co_await vorn_service::authorize_slk_request(*guard, key, std::move(facts));
    if (decision) {
      authorized = *decision;
    } else if (!decision.error().validation) {
      co_return mcp_error(id, std::move(decision.error().message));
    } else if (key.fallback_to_approval) {
      ask_human = true;
    } else {
      co_return McpResponse{McpResponse::SlkValidationError{id, std::move(*decision.error().validation)}};
    }
  }
  if (ask_human) co_return co_await dispatch_pending(std::move(state), std::move(events), std::move(request), options);

  McpResponse response = co_await dispatch_approved(state, std::move(request));
  Outcome outcome = outcome_of(response);
  {
    auto guard = co_await state->read();
    auto finished = co_await vorn_service::finish_slk_usage(*guard, authorized->usage_id, outcome.success,
                                                            std::move(outcome.signature), std::move(outcome.error));
    if (!finished) vorn_telemetry::warn(kLogTarget, "Failed to record key use: " + finished.error());
  }
  co_return response;
}

}  // namespace dadur::agent_listener
