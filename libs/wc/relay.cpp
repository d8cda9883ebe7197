/*
 * Keeps one WebSocket connection to a WalletConnect relay and runs JSON-RPC over it.
 * connect_to_url resolves, connects over TLS or loopback-only plain TCP, handshakes, then spawns
 * reader_loop, which shares a State with the client: responses are routed by numeric id to the
 * Slot that send_rpc registered in pending, and irn_subscription pushes are queued on the incoming
 * channel for next_incoming and acknowledged. Every write passes through send_frame and its
 * write_lock. When the reader stops, end_reader closes the pending slots and marks the state so
 * new calls fail as RelayClosed.
 */
#include "wc/relay.hpp"

#include <mutex>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <sodium.h>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "wc/diag.hpp"

namespace vorn_wc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::use_awaitable;
using vorn_json::Value;
using boost::system::error_code;

namespace {

// Makes awaited operations hand back their error code as a tuple element instead of throwing, so
// each call site below checks it.
constexpr auto kTuple = asio::as_tuple(use_awaitable);

// Hides whether the WebSocket runs over TLS or plain TCP, so State and reader_loop use one
// interface.
struct Transport {
  virtual ~Transport() = default;
  virtual asio::awaitable<error_code> write(std::string text) = 0;
  // Text of a text frame; nothing for other frames.
  virtual asio::awaitable<std::pair<error_code, std::optional<std::string>>> read() = 0;
  virtual void close() = 0;
};

template <class Ws>
struct WsTransport : Transport {
  template <class... A>
  explicit WsTransport(A&&... a) : ws(std::forward<A>(a)...) {}
  asio::awaitable<error_code> write(std::string text) override {
    ws.text(true);
    auto [ec, n] = co_await ws.async_write(asio::buffer(text), kTuple);
    co_return ec;
  }
  // Each call reads one whole message into a fresh buffer; reader_loop skips the empty result of a
  // non-text frame.
  asio::awaitable<std::pair<error_code, std::optional<std::string>>> read() override {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws.async_read(buffer, kTuple);
    if (ec) co_return std::pair<error_code, std::optional<std::string>>{ec, std::nullopt};
    if (!ws.got_text()) co_return std::pair<error_code, std::optional<std::string>>{{}, std::nullopt};
    co_return std::pair<error_code, std::optional<std::string>>{{}, beast::buffers_to_string(buffer.data())};
  }
  // Shuts down and closes the TCP socket directly, without a WebSocket close frame, ignoring
  // errors.
  void close() override {
    error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).socket().close(ec);
  }
  Ws ws;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct ParsedUrl {
  bool tls = true;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<ParsedUrl> parse_ws_url(std::string_view url) {
  ParsedUrl out;
  if (url.starts_with("wss://")) {
    url.remove_prefix(6);
    out.port = "443";
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
    out.tls = false;
    out.port = "80";
  } else {
    return std::nullopt;
  }
  auto slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (out.target.starts_with('?')) out.target = "/" + out.target;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':') out.port = authority.substr(close + 2);
  } else {
    // The last colon separates the port; with none, rfind gives npos and the whole authority is
    // the host.
    auto colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) out.port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  // Unencrypted connections only stay on this machine.
  if (!out.tls && out.host != "127.0.0.1" && out.host != "localhost" && out.host != "::1") return std::nullopt;
  return out;
}

// Verifies the server certificate against the system's default paths and offers only the one ALPN
// protocol in kAlpn, written in ALPN wire form with a leading length byte.
std::shared_ptr<asio::ssl::context> build_http11_tls_config() {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  error_code ec;
  ctx->set_default_verify_paths(ec);  // the system's root store; an empty store is no error
  ctx->set_verify_mode(asio::ssl::verify_peer);
  static const unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  SSL_CTX_set_alpn_protos(ctx->native_handle(), kAlpn, sizeof kAlpn);
  return ctx;
}

}  // namespace

// One-shot mailbox for a single RPC response; capacity 1 lets the reader hand the response over
// with try_send without waiting.
struct Slot {
  explicit Slot(const asio::any_io_executor& ex) : channel(ex, 1) {}
  asio::experimental::concurrent_channel<void(error_code, Value)> channel;
};

// Shared through shared_ptr by the client and the detached reader coroutine, so it lives as long
// as either of them.
struct RelayClient::State {
  explicit State(asio::any_io_executor e) : ex(e), write_lock(e, 1), incoming(e, 256) {}
  asio::any_io_executor ex;
  std::shared_ptr<asio::ssl::context> tls;
  std::unique_ptr<Transport> transport;
  // Used as an async mutex: a capacity-1 channel whose one buffered element marks the lock as
  // held.
  asio::experimental::concurrent_channel<void(error_code)> write_lock;
  // Pushes for next_incoming; an empty optional marks the end of the stream. When 256 are buffered
  // the reader waits, so responses to pending calls also wait until the consumer drains it.
  asio::experimental::concurrent_channel<void(error_code, std::optional<RelayPush>)> incoming;
  std::mutex mu;  // guards pending, subscriptions and reader_ended
  std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> pending;
  std::unordered_map<std::string, std::string> subscriptions;
  bool reader_ended = false;
  bool incoming_ended = false;
  RelayOptions options;

  // Locks by filling the channel (waiting while another frame is being written), writes, then
  // empties the channel to release it, so frames from concurrent callers never interleave.
  asio::awaitable<error_code> send_frame(std::string text) {
    co_await write_lock.async_send(error_code{}, kTuple);
    auto ec = co_await transport->write(std::move(text));
    write_lock.try_receive([](error_code) {});
    co_return ec;
  }
};

namespace {

// Swaps pending out under the mutex and sets reader_ended so send_rpc refuses new calls, then
// closes each taken slot outside the lock; a send_rpc waiting on one gets an error and returns
// RelayClosed.
void end_reader(const std::shared_ptr<RelayClient::State>& st) {
  std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> slots;
  {
    std::lock_guard lock(st->mu);
    slots.swap(st->pending);
    st->reader_ended = true;
  }
  for (auto& [id, slot] : slots) slot->channel.close();
  diag(DiagLevel::Debug, kRelayTarget, "Relay reader loop exited");
}

// Runs until the socket closes or fails, or the incoming channel is closed. A frame with an
// unsigned id and no method is a response for the matching pending slot; an unknown id is dropped.
// An irn_subscription frame is queued on incoming and, when it carries an id, acknowledged with
// result true.
asio::awaitable<void> reader_loop(std::shared_ptr<RelayClient::State> st) {
  while (true) {
    auto [ec, text] = co_await st->transport->read();
    if (ec == websocket::error::closed) {
      diag(DiagLevel::Info, kRelayTarget, "Relay connection closed by server");
      break;
    }
    if (ec == asio::error::eof) break;
    if (ec) {
      diag(DiagLevel::Warn, kRelayTarget, "WebSocket read error: " + ec.message());
      break;
    }
    if (!text) continue;
    auto parsed = vorn_json::parse(*text);
    if (!parsed) {
      diag(DiagLevel::Warn, kRelayTarget, "Failed to parse relay message: " + parsed.error().to_string());
      continue;
    }
    const Value* id = parsed->find("id");
    const Value* method = parsed->find("method");
    if (id != nullptr && id->kind() == vorn_json::Kind::UInt && method == nullptr) {
      std::shared_ptr<Slot> slot;
      {
        std::lock_guard lock(st->mu);
        if (auto it = st->pending.find(id->as_uint()); it != st->pending.end()) {
          slot = it->second;
          st->pending.erase(it);
        }
      }
      // The slot was already removed from pending, so a second response with the same id finds
      // nothing.
      if (slot) slot->channel.try_send(error_code{}, std::move(*parsed));
      continue;
    }
    if (method != nullptr && method->is_string() && method->as_string() == "irn_subscription") {
      const Value* params = parsed->find("params");
      const Value* data = params ? params->find("data") : nullptr;
      if (data != nullptr) {
        if (auto push = parse_subscription_data(*data)) {
          std::optional<RelayPush> item = std::move(*push);
          auto [sent] = co_await st->incoming.async_send(error_code{}, std::move(item), kTuple);
          // The error code is non-zero only when the channel has been closed, as the client
          // destructor does; the reader then ends without queueing the end marker.
          if (sent) {
            diag(DiagLevel::Debug, kRelayTarget, "Event channel closed, stopping reader");
            end_reader(st);
            co_return;
          }
        }
      }
      // The acknowledgement goes out even when the push data could not be parsed, and a failed
      // write of it is ignored.
      if (id != nullptr) {
        auto ack = Value::object();
        ack.set("id", *id).set("jsonrpc", "2.0").set("result", true);
        (void)co_await st->send_frame(vorn_json::to_compact(vorn_json::Value(ack)));
      }
      continue;
    }
    diag(DiagLevel::Trace, kRelayTarget, "Unhandled relay message: " + *text);
  }
  // Normal exit: fail the pending calls first, then queue the end marker that makes next_incoming
  // return nothing.
  end_reader(st);
  std::optional<RelayPush> end;
  (void)co_await st->incoming.async_send(error_code{}, std::move(end), kTuple);
}

template <class Ws>
asio::awaitable<error_code> handshake(Ws& ws, const ParsedUrl& url) {
  // The first argument goes out as the Host header and the target, which carries the auth query,
  // as the request path.
  auto [ec] = co_await ws.async_handshake(url.host + ":" + url.port, url.target, kTuple);
  co_return ec;
}

}  // namespace

std::string relay_user_agent() { return "wc-2/vorn-cpp-0.1.5/linux-x86_64"; }

std::string build_relay_url(std::string_view relay_url, std::string_view jwt, std::string_view project_id) {
  const std::string ua = relay_user_agent();
  std::string base(relay_url);
  if (!base.ends_with('/')) base += '/';
  diag(DiagLevel::Debug, kRelayTarget, "Connecting to relay: " + std::string(relay_url) + " (ua=" + ua + ")");
  return base + "?auth=" + std::string(jwt) + "&projectId=" + std::string(project_id) + "&ua=" + ua;
}

// Replaces the auth value up to the next '&': "x?auth=T&projectId=P" becomes
// "x?auth=[redacted]&projectId=P"; a URL without "auth=" comes back unchanged.
std::string redact_relay_url(std::string_view url) {
  auto at = url.find("auth=");
  if (at == std::string_view::npos) return std::string(url);
  auto end = url.find('&', at);
  return std::string(url.substr(0, at + 5)) + "[redacted]" +
         (end == std::string_view::npos ? std::string() : std::string(url.substr(end)));
}

// Milliseconds since the epoch times one million plus a random value below one million, so ids
// rise with time and two ids from the same millisecond match only when their random parts do;
// 1,000 ms gives ids from 1,000,000,000 to 1,000,999,999.
std::uint64_t generate_request_id() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const std::uint64_t base = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  return base * 1'000'000 + randombytes_uniform(1'000'000);
}

// Requires topic and message as strings; publishedAt and tag are taken only as unsigned integers
// and otherwise stay 0, and the cast keeps the low 32 bits of the tag.
std::optional<RelayPush> parse_subscription_data(const Value& data) {
  const Value* topic = data.find("topic");
  const Value* message = data.find("message");
  if (topic == nullptr || !topic->is_string() || message == nullptr || !message->is_string()) return std::nullopt;
  RelayPush out{topic->as_string(), message->as_string(), 0, 0};
  if (const Value* p = data.find("publishedAt"); p && p->kind() == vorn_json::Kind::UInt) out.published_at = p->as_uint();
  if (const Value* t = data.find("tag"); t && t->kind() == vorn_json::Kind::UInt)
    out.tag = static_cast<std::uint32_t>(t->as_uint());
  return out;
}

// The JWT audience is the relay URL as given, before the query is appended. The connect timeout on
// the lowest layer covers the TCP connect, the TLS handshake and the WebSocket handshake, and is
// lifted afterwards so idle reads do not time out. For TLS, the SNI name is set and the
// certificate must match the host. Any failing step returns a WebSocket error with the system
// message.
WcTask<std::shared_ptr<RelayClient>> RelayClient::connect_to_url(std::string relay_url, std::string project_id,
                                                                 const Ed25519Key& key, RelayOptions options) {
  auto jwt = generate_relay_jwt(key, relay_url);
  if (!jwt) co_return std::unexpected(std::move(jwt.error()));
  const std::string url = build_relay_url(relay_url, *jwt, project_id);
  auto parsed = parse_ws_url(url);
  if (!parsed) co_return std::unexpected(WcError::websocket("unsupported relay URL"));

  auto ex = co_await asio::this_coro::executor;
  auto st = std::make_shared<State>(ex);
  st->options = options;
  asio::ip::tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(parsed->host, parsed->port, kTuple);
  if (rec) co_return std::unexpected(WcError::websocket(rec.message()));

  if (parsed->tls) {
    st->tls = build_http11_tls_config();
    auto t = std::make_unique<WsTransport<TlsWs>>(ex, *st->tls);
    auto& lowest = beast::get_lowest_layer(t->ws);
    lowest.expires_after(options.connect_timeout);
    auto [cec, ep] = co_await lowest.async_connect(endpoints, kTuple);
    if (cec) co_return std::unexpected(WcError::websocket(cec.message()));
    SSL_set_tlsext_host_name(t->ws.next_layer().native_handle(), parsed->host.c_str());
    t->ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(parsed->host));
    auto [hec] = co_await t->ws.next_layer().async_handshake(asio::ssl::stream_base::client, kTuple);
    if (hec) co_return std::unexpected(WcError::websocket(hec.message()));
    if (auto wec = co_await handshake(t->ws, *parsed); wec) co_return std::unexpected(WcError::websocket(wec.message()));
    lowest.expires_never();
    st->transport = std::move(t);
  } else {
    auto t = std::make_unique<WsTransport<PlainWs>>(ex);
    auto& lowest = beast::get_lowest_layer(t->ws);
    lowest.expires_after(options.connect_timeout);
    auto [cec, ep] = co_await lowest.async_connect(endpoints, kTuple);
    if (cec) co_return std::unexpected(WcError::websocket(cec.message()));
    if (auto wec = co_await handshake(t->ws, *parsed); wec) co_return std::unexpected(WcError::websocket(wec.message()));
    lowest.expires_never();
    st->transport = std::move(t);
  }
  diag(DiagLevel::Info, kRelayTarget, "Connected to WalletConnect relay");
  // The reader holds its own reference to the state, so it keeps running after this returns.
  asio::co_spawn(ex, reader_loop(st), asio::detached);
  co_return std::make_shared<RelayClient>(st);
}

// Closing incoming makes the reader's next queue attempt fail, which stops it; the socket is not
// shut down here.
RelayClient::~RelayClient() {
  state_->incoming.close();
}

void RelayClient::close() {
  if (state_->transport) state_->transport->close();
}

// Registers the slot before sending so a quick reply cannot arrive unmatched. A reused id closes
// the older call's slot, which then fails as RelayClosed. The reply is raced against call_timeout;
// on timeout the result is RelayTimeout naming the method and id.
WcTask<Value> RelayClient::send_rpc(std::string method, Value params) {
  using namespace asio::experimental::awaitable_operators;
  const std::uint64_t id = generate_request_id();
  auto request = Value::object();
  request.set("id", id).set("jsonrpc", "2.0").set("method", Value(method)).set("params", std::move(params));
  vorn_json::sort_keys(request);
  auto slot = std::make_shared<Slot>(state_->ex);
  {
    std::lock_guard lock(state_->mu);
    // Checked under the lock end_reader takes, so a call registered here is either closed later by
    // end_reader or refused now.
    if (state_->reader_ended) co_return std::unexpected(WcError::relay_closed());
    if (auto old = state_->pending.find(id); old != state_->pending.end()) old->second->channel.close();
    state_->pending.insert_or_assign(id, slot);
  }
  if (auto ec = co_await state_->send_frame(vorn_json::to_compact(request)); ec) {
    co_return std::unexpected(WcError::websocket(ec.message()));
  }
  asio::steady_timer timer(state_->ex, state_->options.call_timeout);
  auto outcome = co_await (slot->channel.async_receive(kTuple) || timer.async_wait(kTuple));
  if (outcome.index() == 1) {
    co_return std::unexpected(WcError::relay_timeout(method + " (id=" + std::to_string(id) + ")"));
  }
  auto [ec, response] = std::get<0>(std::move(outcome));
  if (ec) co_return std::unexpected(WcError::relay_closed());
  // A JSON-RPC error object becomes the Protocol error "relay error CODE: MESSAGE"; a code that is
  // neither a signed integer nor an unsigned one up to INT64_MAX reads as 0, and a missing message
  // as "unknown error".
  if (const Value* error = response.find("error")) {
    std::int64_t code = 0;
    std::string message = "unknown error";
    if (const Value* c = error->find("code")) {
      if (c->kind() == vorn_json::Kind::Int) code = c->as_int();
      if (c->kind() == vorn_json::Kind::UInt && c->as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
        code = static_cast<std::int64_t>(c->as_uint());
    }
    if (const Value* m = error->find("message"); m && m->is_string()) message = m->as_string();
    co_return std::unexpected(WcError::protocol("relay error " + std::to_string(code) + ": " + message));
  }
  const Value* result = response.find("result");
  // A response without a result yields a default Value.
  co_return result ? *result : Value();
}

// Records the subscription id the relay returns for the topic, which unsubscribe needs;
// subscribing again replaces it.
WcTask<std::string> RelayClient::subscribe(std::string topic) {
  auto params = Value::object();
  params.set("topic", Value(topic));
  auto result = co_await send_rpc("irn_subscribe", std::move(params));
  if (!result) co_return std::unexpected(std::move(result.error()));
  if (!result->is_string()) co_return std::unexpected(WcError::protocol("subscribe: expected string result"));
  {
    std::lock_guard lock(state_->mu);
    state_->subscriptions.insert_or_assign(topic, result->as_string());
  }
  diag(DiagLevel::Debug, kRelayTarget, "Subscribed to topic topic=" + topic + " sub_id=" + result->as_string());
  co_return result->as_string();
}

// Fails without contacting the relay when the topic has no recorded subscription; the record is
// dropped only after the relay accepts.
WcTask<void> RelayClient::unsubscribe(std::string topic) {
  std::string sub_id;
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->subscriptions.find(topic);
    if (it == state_->subscriptions.end())
      co_return std::unexpected(WcError::protocol("not subscribed to topic: " + topic));
    sub_id = it->second;
  }
  auto params = Value::object();
  params.set("id", Value(sub_id)).set("topic", Value(topic));
  auto result = co_await send_rpc("irn_unsubscribe", std::move(params));
  if (!result) co_return std::unexpected(std::move(result.error()));
  {
    std::lock_guard lock(state_->mu);
    state_->subscriptions.erase(topic);
  }
  diag(DiagLevel::Debug, kRelayTarget, "Unsubscribed from topic topic=" + topic);
  co_return std::expected<void, WcError>{};
}

// Publishes with prompt false and the given ttl and tag.
WcTask<void> RelayClient::publish(std::string topic, std::string message, std::uint64_t ttl, std::uint32_t tag) {
  auto params = Value::object();
  params.set("message", Value(std::move(message)))
      .set("prompt", false)
      .set("tag", Value(tag))
      .set("topic", Value(topic))
      .set("ttl", Value(ttl));
  auto result = co_await send_rpc("irn_publish", std::move(params));
  if (!result) co_return std::unexpected(std::move(result.error()));
  diag(DiagLevel::Debug, kRelayTarget, "Published message topic=" + topic + " tag=" + std::to_string(tag));
  co_return std::expected<void, WcError>{};
}

// Once the end marker or a closed channel has been seen, every later call returns nothing at once
// without touching the channel.
asio::awaitable<std::optional<RelayPush>> RelayClient::next_incoming() {
  if (state_->incoming_ended) co_return std::nullopt;
  auto [ec, item] = co_await state_->incoming.async_receive(kTuple);
  if (ec || !item) {
    state_->incoming_ended = true;
    co_return std::nullopt;
  }
  co_return item;
}

}  // namespace vorn_wc
