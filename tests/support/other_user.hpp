// A second local user for the tests that need another uid: created with
// useradd when the test starts, driven with runuser, removed when it ends; and
// local groups, made and removed the same way. Tests skip (with the reason)
// where that cannot be done: not root, or no useradd/runuser on the machine.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "shell_run.hpp"

namespace vorn_test {

// `text` as one word for /bin/sh.
inline std::string shell_word(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a tool that edits the account files (useradd, groupadd, usermod, ...).
// They wait for nobody: another process holding the files' lock makes them
// fail at once, so each is tried again for a while. Whether it succeeded.
inline bool edit_accounts(const std::string& command) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class OtherUser {
 public:
  // Empty when no user could be made; `why` then says why. A test that needs
  // two such users tells them apart by `tag`.
  static std::optional<OtherUser> create(std::string& why, const std::string& tag = "") {
    if (::geteuid() != 0) {
      why = "needs root to create a second local user";
      return std::nullopt;
    }
    if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/sbin/runuser", X_OK) != 0) {
      why = "useradd or runuser is not available";
      return std::nullopt;
    }
    // One name per test process: helpers may run tests side by side.
    const std::string name = "vornt" + std::to_string(::getpid()) + tag;
    (void)edit_accounts("/usr/sbin/useradd -M -N -s /bin/sh " + name);
    const passwd* entry = ::getpwnam(name.c_str());
    if (entry == nullptr) {
      why = "useradd could not create " + name;
      return std::nullopt;
    }
    return OtherUser(name, entry->pw_uid, entry->pw_gid);
  }

  OtherUser(OtherUser&& o) noexcept : name_(std::move(o.name_)), uid_(o.uid_), gid_(o.gid_) { o.name_.clear(); }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;
  OtherUser& operator=(OtherUser&&) = delete;
  ~OtherUser() {
    if (!name_.empty()) (void)edit_accounts("/usr/sbin/userdel " + name_);
  }

  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  using Run = ShellRun;
  // Runs `script` with /bin/sh as this user.
  Run run(const std::string& script) const {
    return run_shell("/usr/sbin/runuser -u " + name_ + " -- /bin/sh -c " + shell_word(script));
  }

 private:
  OtherUser(std::string name, uid_t uid, gid_t gid) : name_(std::move(name)), uid_(uid), gid_(gid) {}
  std::string name_;
  uid_t uid_;
  gid_t gid_;
};

// A local group, made with groupadd (with `options`, say "-o -g 1234") when
// the test starts and removed when it ends. A test that needs several tells
// them apart by `tag`. A user whose primary group it is must be gone first.
class LocalGroup {
 public:
  static std::optional<LocalGroup> create(std::string& why, const std::string& tag, const std::string& options = "") {
    if (::geteuid() != 0) {
      why = "needs root to create a local group";
      return std::nullopt;
    }
    const std::string name = "vorntg" + std::to_string(::getpid()) + tag;
    if (!edit_accounts("/usr/sbin/groupadd " + options + " " + name)) {
      why = "groupadd could not create " + name;
      return std::nullopt;
    }
    const group* entry = ::getgrnam(name.c_str());
    if (entry == nullptr) {
      why = "groupadd made no entry for " + name;
      return std::nullopt;
    }
    return LocalGroup(name, entry->gr_gid);
  }

  LocalGroup(LocalGroup&& o) noexcept : name_(std::move(o.name_)), gid_(o.gid_) { o.name_.clear(); }
  LocalGroup(const LocalGroup&) = delete;
  LocalGroup& operator=(const LocalGroup&) = delete;
  LocalGroup& operator=(LocalGroup&&) = delete;
  ~LocalGroup() {
    if (!name_.empty()) (void)edit_accounts("/usr/sbin/groupdel " + name_);
  }

  const std::string& name() const { return name_; }
  gid_t gid() const { return gid_; }

 private:
  LocalGroup(std::string name, gid_t gid) : name_(std::move(name)), gid_(gid) {}
  std::string name_;
  gid_t gid_;
};

}  // namespace vorn_test
