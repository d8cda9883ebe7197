// What the dynamic loader maps before `main`: the C++ runtime is linked into the
// executable, so a shared one beside it would be a second runtime in the process, and
// libcurl and libqrencode are loaded only by the modes that use them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include "test_paths.hpp"

namespace {

// The loader's list of the objects it maps for the executable (what ldd prints), read
// without running the program.
std::string loaded_objects() {
  const std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 '") + VORN_EXE + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) text.append(buf.data(), n);
  ::pclose(pipe);
  return text;
}

TEST(LoadedLibraries, StartsWithoutSharedCxxRuntimeOrLazyLibraries) {
  const std::string objects = loaded_objects();
  ASSERT_NE(objects.find("libc.so.6"), std::string::npos) << objects;
  for (const char* absent : {"libstdc++.so", "libgcc_s.so", "libcurl", "libqrencode", "libssl.so", "libcrypto.so",
                             "libfmt", "libspdlog", "libtomlplusplus"}) {
    EXPECT_EQ(objects.find(absent), std::string::npos) << absent << " is loaded at start-up:\n" << objects;
  }
}

}  // namespace
