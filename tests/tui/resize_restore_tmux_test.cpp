// The shell's screen after `vorn tui` quits in tmux, the window grown while it
// ran: nothing of the interface is left above the prompt, in view or in the
// pane's history.
#include <gtest/gtest.h>

#include <string>

#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace resize_restore_tmux_test {
namespace {

using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

constexpr auto kLong = std::chrono::seconds(20);

bool tmux_ready() {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null", &status);
  return status == 0;
}

TEST(ResizeRestoreInTmux, GrowingTheWindowLeavesNoLinesAboveThePrompt) {
  if (!tmux_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
  TmuxHarness h;
  const std::string script = "echo before-the-interface; " + shell_quote(vorn_test::vorn_executable()) +
                             " tui 2> " + (h.out_dir() / "stderr").string() + "; echo after-the-interface; exec sleep 600";
  ASSERT_TRUE(h.start(script, 80, 24));
  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  h.resize(200, 60);
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return h.capture_lines().size() >= 60; })) << h.capture();
  ASSERT_TRUE(h.wait_for("Explorer")) << h.capture();
  h.literal("q");
  ASSERT_TRUE(h.wait_for("after-the-interface", kLong)) << h.capture();
  // The whole pane, its history included.
  const std::string all = vorn_test::run_capture(h.tmux("capture-pane -p -S - -t main:0"));
  for (const std::string piece : {"Explorer", "Dashboard", "│", "─", "Cmd"}) {
    EXPECT_EQ(all.find(piece), std::string::npos) << piece << " is left on the shell's screen:\n" << all;
  }
  EXPECT_NE(all.find("before-the-interface"), std::string::npos) << all;
  h.stop_daemon();
}

}  // namespace

}  // namespace resize_restore_tmux_test
