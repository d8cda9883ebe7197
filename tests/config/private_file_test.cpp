// Making a file that must not replace another, where the file system refuses
// RENAME_NOREPLACE (NFS and many FUSE file systems answer EINVAL) and perhaps
// hard links too. A child process is given a seccomp filter that makes those
// calls fail as such a file system would, then makes the file.
#include "config/private_file.hpp"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <vector>

#include "../support/temp_dir.hpp"

namespace private_file_test {
namespace {

struct Unavailable {
  const char* name;
  bool links_too;  // hard links refused as well (EPERM)
};

// In the calling (child) process only: renameat2 fails with EINVAL, and link
// and linkat with EPERM when `links_too`.
bool refuse_calls(bool links_too) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
  };
  if (links_too) {
    for (long nr : {long{SYS_link}, long{SYS_linkat}}) {
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
      filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// create_private_file in a child with the calls refused: 0 when it made the
// file, the error's value otherwise, 255 when the filter could not be set.
int create_in_child(const Unavailable& mode, const std::filesystem::path& file, const std::string& content) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!refuse_calls(mode.links_too)) ::_exit(255);
    // The filter works: a plain rename without replacing now fails as on NFS.
    if (::renameat2(AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", RENAME_NOREPLACE) == 0 ||
        errno != EINVAL)
      ::_exit(254);
    auto made = vorn_config::create_private_file(file, content);
    ::_exit(made ? 0 : (made.error().value() & 0xff));
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const Unavailable kModes[] = {{"rename without replace refused", false},
                              {"rename without replace and hard links refused", true}};

TEST(CreatePrivateFile, WithoutRenameNoReplaceMakesTheFileAndLeavesNothingElse) {
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    vorn_test::TempDir dir;
    const auto file = dir.path() / "export.json";
    ASSERT_EQ(create_in_child(mode, file, "{\"entries\":[]}\n"), 0);
    EXPECT_EQ(read_all(file), "{\"entries\":[]}\n");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"export.json"});
  }
}

TEST(CreatePrivateFile, WithoutRenameNoReplaceNeverReplacesAnExistingFile) {
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    vorn_test::TempDir dir;
    const auto file = dir.path() / "export.json";
    { std::ofstream(file) << "earlier export"; }
    EXPECT_EQ(create_in_child(mode, file, "new content"), EEXIST);
    EXPECT_EQ(read_all(file), "earlier export");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"export.json"});
  }
}

}  // namespace
}  // namespace private_file_test
