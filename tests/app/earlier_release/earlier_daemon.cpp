// A daemon of an earlier release, as far as an interface and `vorn daemon
// --stop` meet one: it holds the socket directory's lock (its pid written in
// it) and pid file, and answers the status on vorn.sock without naming the
// database file it serves, as releases did before that member. Every other
// action is refused. Each action asked is noted, one name a line, in the file
// given. SIGTERM ends it.
//
// As a daemon that cannot say which file it serves, it answers its status
// otherwise, as the third argument asks: "silent" never answers it, "garbage"
// answers a line that is not JSON, "partial" a status that names a file but
// not its identity.
//
// Usage: vorn <socket directory> <file of the actions asked> [silent|garbage|partial]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "proto/daemon_messages.hpp"

namespace {

volatile sig_atomic_t stopping = 0;

void on_term(int) { stopping = 1; }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "earlier daemon: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// How the status is answered (see the top of this file).
std::string status_answer = "earlier";

// The reply to one command line, and the action's name noted.
std::string answer(std::string_view line, std::ofstream& asked) {
  auto command = zere_zover::daemon_command_from_text(line);
  if (!command) return zere_zover::to_line(zere_zover::error_response("", "unreadable command"));
  const std::string_view name = zere_zover::name(command->action);
  asked << name << std::endl;
  if (name != "DaemonStatus") return zere_zover::to_line(zere_zover::error_response(command->id, "not offered here"));
  if (status_answer == "silent") return "";
  if (status_answer == "garbage") return "daemon status: running\n";
  auto status = vorn_json::Value::object();
  status.set("device_name", vorn_json::Value("earlier"));
  status.set("pid", vorn_json::Value(static_cast<std::uint64_t>(::getpid())));
  status.set("status", vorn_json::Value("running"));
  if (status_answer == "partial") status.set("database", vorn_json::Value("/somewhere/vorn.db"));
  return zere_zover::to_line(zere_zover::ok_response(command->id, std::move(status)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: vorn <socket directory> <file of the actions asked> [silent|garbage|partial]\n", stderr);
    return 2;
  }
  if (argc == 4) status_answer = argv[3];
  const std::filesystem::path dir = argv[1];
  std::ofstream asked(argv[2], std::ios::app);
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);

  const std::string pid = std::to_string(::getpid());
  const int lock = ::open((dir / "dadur.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) fail("cannot take dadur.lock");
  if (::ftruncate(lock, 0) != 0 || ::write(lock, pid.data(), pid.size()) < 0) fail("cannot write dadur.lock");

  const std::string socket_path = (dir / "vorn.sock").string();
  ::unlink(socket_path.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listener, 16) != 0)
    fail("cannot listen on " + socket_path);
  std::ofstream(dir / "dadur.pid") << pid << "\n";

  struct sigaction term {};
  term.sa_handler = on_term;
  ::sigaction(SIGTERM, &term, nullptr);
  ::sigaction(SIGINT, &term, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::map<int, std::string> pending;  // each connection's unread part of a line
  while (!stopping) {
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    for (const auto& [fd, text] : pending) watched.push_back({fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if ((watched[0].revents & POLLIN) != 0) {
      const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) pending[connection];
    }
    for (std::size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        ::close(fd);
        pending.erase(fd);
        continue;
      }
      std::string& text = pending[fd];
      text.append(chunk, static_cast<std::size_t>(n));
      for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
        const std::string reply = answer(std::string_view(text).substr(0, end), asked);
        text.erase(0, end + 1);
        if (!reply.empty()) (void)!::write(fd, reply.data(), reply.size());
      }
    }
  }
  ::unlink(socket_path.c_str());
  ::unlink((dir / "dadur.pid").c_str());
  return 0;
}
