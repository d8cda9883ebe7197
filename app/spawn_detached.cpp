/*
 * Starts a program through a short-lived forked child that calls posix_spawnp and exits, then
 * reaps that child. The caller learns only whether the spawn succeeded, never the program's own
 * exit status.
 */
#include "spawn_detached.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

extern char** environ;

namespace vorn {

bool spawn_detached(const std::vector<std::string>& argv, int stderr_fd) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // posix_spawnp wants non-const char pointers; the vector borrows from argv, which must outlive
  // the spawn, and ends with the required null.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // An intermediate child starts the program and exits at once, so the program
  // is re-parented and never becomes a zombie of ours.
  const pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) {
    ::setsid();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd <= 2; ++fd) {
      if (fd == 2 && stderr_fd >= 0) {
        posix_spawn_file_actions_adddup2(&files, stderr_fd, 2);
        // Kept across the exec.
        ::signal(SIGPIPE, SIG_IGN);
      } else {
        // Standard input opens read-only and output write-only on /dev/null; standard error also
        // goes there unless a descriptor was given.
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
      }
    }
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ::_exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  // Retries only when interrupted by a signal.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // True only for a normal exit with status 0, meaning the program was started.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Falls back to "vorn" on a read error or an empty link.
  if (ec || path.empty()) return "vorn";
  return path.string();
}

}  // namespace vorn
