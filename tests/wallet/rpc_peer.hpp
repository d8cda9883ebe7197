// The local Solana RPC peer (tests/peers/rpc_server.js over litesvm, with the fake
// price, token list and swap services): one node process for the whole test
// executable, started on first use on a free 127.0.0.1 port, stopped when the
// executable ends (its standard input closes).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "wallet/http_client.hpp"
#include "wallet/solana_tx.hpp"

extern char** environ;

namespace vorn_wallet::test {

class RpcPeer {
 public:
  static RpcPeer& shared() {
    static RpcPeer peer;
    return peer;
  }

  bool ok() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string rpc_url() const { return base() + "/"; }

  // POST /control {"op": op, ...fields}; the reply object.
  vorn_json::Value control(const std::string& op, vorn_json::Value fields = vorn_json::Value::object()) const {
    vorn_json::Value body = vorn_json::Value::object();
    body.set("op", op);
    for (auto& m : fields.members()) body.set(m.key, m.value);
    HttpRequest req;
    req.method = "POST";
    req.url = base() + "/control";
    req.body = vorn_json::to_compact(body);
    auto reply = http_send(req);
    EXPECT_TRUE(reply.has_value()) << op << ": " << (reply ? "" : reply.error().message);
    if (!reply) return {};
    auto v = vorn_json::parse(reply->body);
    EXPECT_TRUE(v.has_value()) << reply->body;
    return v ? *v : vorn_json::Value{};
  }

  std::uint64_t balance(const std::string& address) const {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("address", address);
    return control("balance", f).find("lamports")->as_uint();
  }

  ~RpcPeer() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(20'000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
      }
    }
  }

 private:
  RpcPeer() {
    int in_pipe[2], out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::string script = std::string(VORN_PEERS_DIR) + "/rpc_server.js";
    // litesvm's native binding and V8's allocation-site pretenuring do not get on
    // (the collector aborts after Token-2022 programs ran); the flag avoids that path.
    char* argv[] = {const_cast<char*>("node"), const_cast<char*>("--no-allocation-site-pretenuring"), script.data(),
                    nullptr};
    int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_child_ = in_pipe[1];
    if (rc != 0) {
      pid_ = 0;
      ::close(out_pipe[0]);
      return;
    }
    FILE* out = ::fdopen(out_pipe[0], "r");
    char line[256] = {};
    if (out && std::fgets(line, sizeof line, out)) {
      auto v = vorn_json::parse(line);
      if (v && v->find("port")) port_ = static_cast<int>(v->find("port")->as_uint());
    }
    if (out) std::fclose(out);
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
  sodium_memzero(seed, sizeof seed);
  return *kp;
}

inline vorn_json::Value fields(std::initializer_list<std::pair<const char*, vorn_json::Value>> items) {
  vorn_json::Value v = vorn_json::Value::object();
  for (const auto& [k, val] : items) v.set(k, val);
  return v;
}

}  // namespace vorn_wallet::test
