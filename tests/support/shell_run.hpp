// Runs a shell command as this process's user and gives back its exit status
// and its standard output and standard error together.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vorn_test {

struct ShellRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
};

inline ShellRun run_shell(const std::string& command) {
  ShellRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace vorn_test
