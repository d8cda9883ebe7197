// The local Solana RPC peer (tests/peers/rpc_server.js over litesvm, with the fake
// price, token list and swap services): one node process per test executable,
// started on first use on a port the kernel picks, checked with a health call,
// and started again when it has ended. Its standard error goes to the test log;
// what it writes on standard output after its port goes there too. It stops
// when the executable ends: its standard input closes. Both pipes are
// close-on-exec, so no other child of the test holds them open.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "codec/bytes.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "wallet/http_client.hpp"
#include "wallet/solana_tx.hpp"

#include "../support/fixture_stop.hpp"
#include "../support/checkout_paths.hpp"
#include "wallet/swap_dispatcher.hpp"

extern char** environ;

namespace vorn_wallet::test {

class RpcPeer {
 public:
  // The running peer; starts it (again) when needed. Used from the test thread.
  static RpcPeer& shared() {
    static RpcPeer peer;
    peer.ensure_running();
    return peer;
  }

  bool ok() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string rpc_url() const { return base() + "/"; }

  // POST /control {"op": op, ...fields}; the reply object. A peer that does not
  // answer with JSON stops the test.
  vorn_json::Value control(const std::string& op, vorn_json::Value fields = vorn_json::Value::object()) const {
    vorn_json::Value body = vorn_json::Value::object();
    body.set("op", op);
    for (auto& m : fields.members()) body.set(m.key, m.value);
    auto reply = post_control(body);
    if (!reply) vorn_test::stop_test("rpc_server.js " + op + ": " + reply.error());
    return *reply;
  }

  std::uint64_t balance(const std::string& address) const {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("address", address);
    const vorn_json::Value reply = control("balance", f);
    const vorn_json::Value* lamports = reply.find("lamports");
    if (lamports == nullptr || !lamports->is_number()) vorn_test::stop_test("rpc_server.js balance: no lamports");
    return lamports->as_uint();
  }

  ~RpcPeer() { stop(); }

 private:
  RpcPeer() = default;

  std::expected<vorn_json::Value, std::string> post_control(const vorn_json::Value& body) const {
    if (port_ <= 0) return std::unexpected(std::string("the peer is not running"));
    HttpRequest req;
    req.method = "POST";
    req.url = base() + "/control";
    req.body = vorn_json::to_compact(body);
    auto reply = http_send(req);
    if (!reply) return std::unexpected(reply.error().message);
    auto v = vorn_json::parse(reply->body);
    if (!v) return std::unexpected("not JSON: " + reply->body);
    if (reply->status != 200) return std::unexpected("status " + std::to_string(reply->status) + ": " + reply->body);
    return *v;
  }

  void ensure_running() {
    if (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
      std::fprintf(stderr, "rpc_server.js (pid %d) ended (%s %d); starting a new one\n", static_cast<int>(pid_),
                   WIFSIGNALED(status) ? "signal" : "status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      pid_ = 0;
      port_ = 0;
      if (to_child_ >= 0) ::close(to_child_);
      to_child_ = -1;
    }
    if (!start()) {
      stop();
      std::fputs("rpc_server.js did not start\n", stderr);
    }
  }

  bool start() {
    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
      ::close(in_pipe[0]);
      ::close(in_pipe[1]);
      return false;
    }
    // dup2 onto 0 and 1 clears close-on-exec for the child's own copies only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::string script = std::string(vorn_test::peers_dir()) + "/rpc_server.js";
    char* argv[] = {const_cast<char*>("node"), script.data(), nullptr};
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_child_ = in_pipe[1];
    if (rc != 0) {
      pid_ = 0;
      ::close(out_pipe[0]);
      return false;
    }
    port_ = read_port(out_pipe[0]);
    if (port_ <= 0) {
      ::close(out_pipe[0]);
      return false;
    }
    // Anything the peer prints later lands in the test log, and its writes never
    // meet a closed pipe.
    std::thread([fd = out_pipe[0]] {
      char chunk[4096];
      for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        (void)!::write(2, chunk, static_cast<std::size_t>(n));
      }
      ::close(fd);
    }).detach();
    return healthy();
  }

  // The first line of the peer's output, {"port":N}; waits generously, since a
  // loaded machine may take long to start node and litesvm.
  static int read_port(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return 0;
      char c = 0;
      if (::read(fd, &c, 1) != 1) return 0;
      line.push_back(c);
    }
    auto v = vorn_json::parse(line);
    if (!v || !v->find("port")) return 0;
    return static_cast<int>(v->find("port")->as_uint());
  }

  bool healthy() const {
    vorn_json::Value body = vorn_json::Value::object();
    body.set("op", "health");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      auto reply = post_control(body);
      if (reply && reply->find("ok")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void stop() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(20'000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
      }
    }
    pid_ = 0;
    port_ = 0;
  }

  pid_t pid_ = 0;
  int to_child_ = -1;
  int port_ = 0;
};

inline Keypair random_keypair() {
  if (sodium_init() < 0) std::abort();
  unsigned char seed[32];
  randombytes_buf(seed, sizeof seed);
  auto kp = Keypair::from_secret(std::span<const std::uint8_t>(seed, 32));
  vorn_codec::wipe_bytes(seed, sizeof seed);
  return *kp;
}

inline vorn_json::Value fields(std::initializer_list<std::pair<const char*, vorn_json::Value>> items) {
  vorn_json::Value v = vorn_json::Value::object();
  for (const auto& [k, val] : items) v.set(k, val);
  return v;
}

// The transactions the peer was shown through `method` ("simulateTransaction",
// "sendTransaction") since its log was last cleared, in order, as their
// base64 wire forms read them.
inline std::vector<Transaction> logged_transactions(RpcPeer& peer, std::string_view method) {
  std::vector<Transaction> shown;
  const vorn_json::Value log = peer.control("log");
  for (const auto& e : log.find("log")->items()) {
    const vorn_json::Value* m = e.find("rpcMethod");
    if (!m || !m->is_string() || m->as_string() != method) continue;
    const std::string& encoded = e.find("params")->items()[0].as_string();
    auto bytes = vorn_codec::base64_decode(encoded);
    if (!bytes) vorn_test::stop_test("not base64: " + encoded);
    auto tx = parse_transaction(*bytes);
    if (!tx) vorn_test::stop_test("not a transaction: " + tx.error());
    shown.push_back(std::move(*tx));
  }
  return shown;
}

// A new SPL mint of 6 decimals with a pool on the peer's aggregators that
// gives 1 of its base units for 1,000 lamports.
inline std::string swap_pool_mint(RpcPeer& peer) {
  const vorn_json::Value pool = fields(
      {{"decimals", 6}, {"program", "spl"}, {"liquidity", 1'000'000'000}, {"rateNum", 1}, {"rateDen", 1000}});
  return peer.control("swapPool", pool).find("mint")->as_string();
}

// The swap front end over the peer's Jupiter and Raydium stand-ins.
inline swap::SwapDispatcher peer_swap_dispatcher(const std::string& base, std::optional<std::string> jupiter_key,
                                                 std::optional<std::string> raydium_key) {
  return swap::SwapDispatcher(
      swap::JupiterClient(std::move(jupiter_key), swap::JupiterEndpoints{base + "/jupiter-keyed", base + "/jupiter"}),
      swap::RaydiumClient(std::move(raydium_key), base + "/raydium"));
}

}  // namespace vorn_wallet::test
