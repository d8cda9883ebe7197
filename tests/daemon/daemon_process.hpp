// The vorn executable run as a child process over a scratch home: its standard
// error goes to a file, nothing reaches the network, and the test can wait for
// it with a deadline.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "client/connection.hpp"
#include "proto/daemon_messages.hpp"
#include "../support/checkout_paths.hpp"


namespace dadur::test {

struct ProcessOptions {
  std::filesystem::path home;             // HOME and the XDG folders below it
  std::filesystem::path stderr_file;      // where its standard error goes
  std::optional<rlim_t> open_files_limit;  // RLIMIT_NOFILE of the child
  std::vector<std::string> extra_env;
  // Its standard input and output are pipes the test holds (input() and
  // output()), as an MCP client runs `vorn link`; else /dev/null.
  bool piped = false;
};

class VornProcess {
 public:
  VornProcess(std::vector<std::string> args, const ProcessOptions& options) : stderr_file_(options.stderr_file) {
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "HOME=" + options.home.string(),
        "XDG_DATA_HOME=" + (options.home / "data").string(),
        "XDG_CONFIG_HOME=" + (options.home / "config").string(),
        "XDG_RUNTIME_DIR=" + (options.home / "run").string(),
        // Nothing may reach the public WalletConnect relay.
        "VORN_WC_RELAY_URL=ws://127.0.0.1:9",
    };
    // An extra entry replaces the default of the same name.
    for (const auto& extra : options.extra_env) {
      const auto name = extra.substr(0, extra.find('=') + 1);
      std::erase_if(env, [&name](const std::string& e) { return e.starts_with(name); });
      env.push_back(extra);
    }
    args.insert(args.begin(), vorn_test::vorn_executable());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int err = ::open(stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int in[2] = {null, -1}, out[2] = {-1, null};
    if (options.piped && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) in[0] = out[1] = null;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err, 2);
      if (options.open_files_limit) {
        rlimit limit{*options.open_files_limit, *options.open_files_limit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(err);
    ::close(null);
    if (in[1] >= 0) {
      ::close(in[0]);
      input_ = in[1];
    }
    if (out[0] >= 0) {
      ::close(out[1]);
      output_ = out[0];
    }
  }
  ~VornProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      wait_exit(std::chrono::seconds(10));
    }
    close_pipes();
  }

  // The write end of its standard input and the read end of its standard
  // output, when piped and not closed.
  int input() const { return input_; }
  int output() const { return output_; }
  void close_pipes() {
    for (int* fd : {&input_, &output_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  VornProcess(const VornProcess&) = delete;
  VornProcess& operator=(const VornProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status, or none when it still runs after `timeout`; -signal when killed.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string stderr_text() const {
    std::ifstream f(stderr_file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  std::filesystem::path stderr_file_;
  int input_ = -1;
  int output_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// One command, under `command_id`, over a fresh connection to the client socket
// at `path`; none when nothing answers there.
inline std::optional<zere_zover::DaemonResponse> command_at(const std::filesystem::path& path,
                                                            zere_zover::DaemonAction action,
                                                            std::string command_id = "cmd-1") {
  boost::asio::io_context io;
  auto op = [](std::filesystem::path p, zere_zover::DaemonAction a,
               std::string id) -> boost::asio::awaitable<std::optional<zere_zover::DaemonResponse>> {
    auto client = co_await ziza_dodezi::DaemonClient::connect(p);
    if (!client) co_return std::nullopt;
    zere_zover::DaemonCommand c{std::move(id), std::move(a)};
    auto r = co_await client->send(std::move(c));
    if (!r) co_return std::nullopt;
    co_return std::move(*r);
  };
  auto fut = boost::asio::co_spawn(io, op(path, std::move(action), std::move(command_id)), boost::asio::use_future);
  io.run();
  return fut.get();
}

// Polls `done` every 20 ms until it holds or `timeout` passes.
template <typename F>
bool eventually(F done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace dadur::test
