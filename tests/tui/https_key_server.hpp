// A self-signed certificate for 127.0.0.1 made with the openssl tool, and
// tests/peers/https_key_server.js serving key files with it (HTTPS and a plain
// HTTP twin). The server stops when this object goes: its standard input closes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../support/temp_dir.hpp"
#include "json/parse.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

// The environment given to posix_spawnp below, so node runs with the test's own environment.
extern char** environ;

namespace vorn_test {

// Writes cert.pem and key.pem into `dir`; false when the openssl tool failed.
inline bool make_self_signed_certificate(const std::filesystem::path& dir) {
  // Filled by run_capture with the shell's exit status; the openssl output, merged by 2>&1, is
  // dropped.
  int status = 0;
  (void)run_capture("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                    "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                        shell_quote((dir / "key.pem").string()) + " -out " + shell_quote((dir / "cert.pem").string()) +
                        " 2>&1",
                    &status);
  // A non-zero status leaves no usable pair of files, and the constructor then starts nothing.
  return status == 0;
}

// The command that runs the server from a shell and writes its ports to `ports_file`.
inline std::string https_key_server_command(const std::filesystem::path& dir, const std::filesystem::path& ports_file) {
  // The sleep at the head of the pipe keeps node's standard input open for as long as sleep runs,
  // and the redirect sends node's port line into ports_file.
  return "sleep 100000 | node " + shell_quote(std::string(vorn_test::peers_dir()) + "/https_key_server.js") + " " +
         shell_quote((dir / "cert.pem").string()) + " " + shell_quote((dir / "key.pem").string()) + " > " +
         shell_quote(ports_file.string());
}

class HttpsKeyServer {
 public:
  HttpsKeyServer() {
    // Without a certificate the constructor returns early: pid_ stays 0 and both ports stay 0, so
    // ok() is false and the destructor has nothing to stop.
    if (!make_self_signed_certificate(dir_.path())) return;
    int in_pipe[2], out_pipe[2];
    // O_CLOEXEC keeps these ends out of any other spawned process; the dup2 copies made in the
    // child onto 0 and 1 do not carry the flag, so node still gets them.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
      ::close(in_pipe[0]);
      ::close(in_pipe[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::string script = std::string(vorn_test::peers_dir()) + "/https_key_server.js";
    std::string cert = ca_file().string(), key = (dir_.path() / "key.pem").string();
    char* argv[] = {const_cast<char*>("node"), script.data(), cert.data(), key.data(), nullptr};
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // Kept open on purpose: the server runs until this end closes.
    to_child_ = in_pipe[1];
    // A failed spawn leaves pid_ at 0, so the destructor neither signals nor waits.
    if (rc != 0) pid_ = 0;
    if (pid_ > 0) read_ports(out_pipe[0]);
    ::close(out_pipe[0]);
  }
  // Closes the server's input first, then sends SIGTERM and reaps the child, so the process does
  // not outlive the test.
  ~HttpsKeyServer() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  // A copy would close the same descriptor and kill and wait on the same pid a second time.
  HttpsKeyServer(const HttpsKeyServer&) = delete;
  HttpsKeyServer& operator=(const HttpsKeyServer&) = delete;

  bool ok() const { return https_port_ > 0 && http_port_ > 0; }
  // The certificate is self-signed, so the same file serves both as the server's certificate and
  // as the authority a client is told to trust.
  std::filesystem::path ca_file() const { return dir_.path() / "cert.pem"; }
  std::string https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(https_port_) + path;
  }

 private:
  // The first output line, {"https":N,"http":M}; node may start slowly on a loaded machine.
  void read_ports(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{fd, POLLIN, 0};
      // Each poll waits only for what is left of the one-minute deadline; a timeout or an error
      // gives up.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      char c = 0;
      if (::read(fd, &c, 1) != 1) return;
      line.push_back(c);
    }
    auto v = vorn_json::parse(line);
    // A line that is not JSON, or that lacks either key, leaves the server counted as not ready.
    if (!v || !v->find("https") || !v->find("http")) return;
    https_port_ = static_cast<int>(v->find("https")->as_uint());
    http_port_ = static_cast<int>(v->find("http")->as_uint());
  }

  TempDir dir_{"vorn-https"};
  pid_t pid_ = 0;
  int to_child_ = -1;
  int https_port_ = 0;
  int http_port_ = 0;
};

}  // namespace vorn_test
