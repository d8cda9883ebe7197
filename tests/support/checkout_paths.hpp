#pragma once
// Where this checkout's files are, for helpers shared by many test files. They are defined in one
// small file per test executable (checkout_paths.cpp, built with that executable's own paths), so
// the files that include this header stay the same in every worktree and the compiler cache serves
// them all. A file of its own may use the macros of "test_paths.hpp" instead.

namespace vorn_test {

const char* source_dir();        // the checkout's root
const char* peers_dir();         // tests/peers, the JavaScript peers and their node_modules
const char* vorn_executable();   // the built `vorn`, in executables that run it
const char* tui_golden_dir();    // tests/tui/golden, in the terminal-interface tests

}  // namespace vorn_test
