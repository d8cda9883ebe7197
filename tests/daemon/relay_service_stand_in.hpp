// The agent relay service as the daemon meets it, on 127.0.0.1: registration
// at /v1/register (POST and DELETE with a bearer credential, a reply the test
// sets) and the relay WebSocket at /v1/ws. A WebSocket counts as connected
// once it has answered the service's ping with a pong; each is noted with the
// request target it was opened with (which carries the relay secret).
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "proto/relay_message.hpp"

namespace dadur::test {

class RelayServiceStandIn {
 public:
  struct Call {
    std::string method;
    std::string target;
    std::string authorization;
  };

  RelayServiceStandIn()
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}), port_(acceptor_.local_endpoint().port()) {
    acceptor_.non_blocking(true);
    accepting_ = std::thread([this] { accept_loop(); });
  }
  ~RelayServiceStandIn() {
    stopping_ = true;
    accepting_.join();
    std::vector<std::thread> serving;
    {
      std::lock_guard lock(mu_);
      serving.swap(serving_);
    }
    for (auto& t : serving) t.join();
  }
  RelayServiceStandIn(const RelayServiceStandIn&) = delete;
  RelayServiceStandIn& operator=(const RelayServiceStandIn&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void set_registration_reply(unsigned status, std::string body) {
    std::lock_guard lock(mu_);
    reply_status_ = status;
    reply_body_ = std::move(body);
  }
  std::vector<Call> registration_calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Targets of every WebSocket upgrade asked for, answered or not.
  std::vector<std::string> opened_targets() const {
    std::lock_guard lock(mu_);
    return opened_;
  }
  // Targets of the WebSockets that answered a ping, in the order they did.
  std::vector<std::string> connected_targets() const {
    std::lock_guard lock(mu_);
    return connected_;
  }

 private:
  using Socket = boost::asio::ip::tcp::socket;

  // Waits until `fd` can be read; false at the deadline or when the stand-in stops.
  bool readable(int fd, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  void accept_loop() {
    while (!stopping_) {
      if (!readable(acceptor_.native_handle(), std::chrono::milliseconds(100))) continue;
      Socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) continue;
      socket.non_blocking(false);
      std::lock_guard lock(mu_);
      serving_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(Socket socket) {
    namespace http = boost::beast::http;
    timeval tv{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code ec;
    http::read(socket, buffer, request, ec);
    if (ec) return;
    if (boost::beast::websocket::is_upgrade(request)) return serve_relay_socket(std::move(socket), request);

    http::response<http::string_body> reply;
    {
      std::lock_guard lock(mu_);
      calls_.push_back({std::string(request.method_string()), std::string(request.target()),
                        std::string(request[http::field::authorization])});
      reply.result(reply_status_);
      reply.body() = reply_body_;
    }
    reply.version(11);
    reply.set(http::field::content_type, "application/json");
    reply.keep_alive(false);
    reply.prepare_payload();
    http::write(socket, reply, ec);
  }

  void serve_relay_socket(Socket socket, const boost::beast::http::request<boost::beast::http::string_body>& request) {
    const std::string target(request.target());
    {
      std::lock_guard lock(mu_);
      opened_.push_back(target);
    }
    const int fd = socket.native_handle();
    boost::beast::websocket::stream<Socket> ws(std::move(socket));
    boost::system::error_code ec;
    ws.accept(request, ec);
    if (ec) return;
    ws.text(true);
    ws.write(boost::asio::buffer(zere_zover::to_json(zere_zover::RelayMessage{zere_zover::RelayMessage::Ping{}})), ec);
    bool answered = false;
    // Every frame is read until the daemon hangs up or the stand-in stops.
    while (!ec && readable(fd, std::chrono::hours(1))) {
      boost::beast::flat_buffer frame;
      ws.read(frame, ec);
      if (ec || answered) continue;
      auto message = zere_zover::relay_message_from_text(boost::beast::buffers_to_string(frame.data()));
      if (message && std::holds_alternative<zere_zover::RelayMessage::Pong>(message->kind)) {
        answered = true;
        std::lock_guard lock(mu_);
        connected_.push_back(target);
      }
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_;
  std::atomic<bool> stopping_{false};
  std::thread accepting_;
  mutable std::mutex mu_;  // guards everything below
  std::vector<std::thread> serving_;
  unsigned reply_status_ = 500;
  std::string reply_body_ = "no registration reply set";
  std::vector<Call> calls_;
  std::vector<std::string> opened_;
  std::vector<std::string> connected_;
};

}  // namespace dadur::test
