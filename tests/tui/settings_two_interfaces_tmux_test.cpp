// Two interfaces on one daemon, at 80x24 in tmux: a setting the web page saved
// (as it saves, naming what it changed) stays when the terminal saves another.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peer_session.hpp"

namespace settings_two_interfaces_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

std::string text_of(const vorn_json::Value& settings, const char* key) {
  const auto* v = settings.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : vorn_json::to_compact(settings);
}

TEST(SettingsInTmux, ATerminalSaveKeepsTheSettingTheWebSaved) {
  if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  TmuxHarness h;
  PeerSession s{h};
  s.start([] {}, 80, 24);
  s.open("settings", " Information (read-only) ");
  ASSERT_TRUE(h.wait_for("Level: Info")) << h.capture();

  // The web page saves Debug, naming log_level as the one setting it changed.
  s.daemon(Action{Action::UpdateSettings{R"({"log_level":"debug"})", std::vector<std::string>{"log_level"}}});
  ASSERT_EQ(text_of(s.daemon(Action{Action::GetSettings{}}), "log_level"), "Debug");

  // The terminal, which still shows Info, turns Hide Balances on.
  h.literal("g");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Hide Balances: [ON")) << h.capture();
  vorn_json::Value held;
  const auto hidden = [&] {
    held = s.daemon(Action{Action::GetSettings{}});
    const auto* v = held.find("hide_balance");
    return v != nullptr && v->is_bool() && v->as_bool();
  };
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return hidden(); })) << vorn_json::to_compact(held);
  EXPECT_EQ(text_of(held, "log_level"), "Debug") << "the web's save stays";
  // The terminal now shows what the daemon holds.
  EXPECT_TRUE(h.wait_for("Level: Debug")) << h.capture();
}

// Another client sets the devnet endpoint to a custom URL while the terminal
// shows its Settings tab: the row learns it, and the reset question, read and
// answered, resets the endpoint the daemon holds; only then does it say saved.
TEST(SettingsInTmux, AResetAfterAnotherClientSetTheEndpointResetsWhatTheDaemonHolds) {
  if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  TmuxHarness h;
  PeerSession s{h};
  s.start([] {}, 120, 40);
  s.open("settings", " Information (read-only) ");
  ASSERT_TRUE(h.wait_for("Devnet RPC: (default)")) << h.capture();
  const std::string custom = "http://127.0.0.1:9/custom-devnet";
  s.daemon(Action{Action::UpdateRpcOverrides{custom, std::nullopt, std::nullopt}});
  ASSERT_EQ(text_of(s.daemon(Action{Action::GetSettings{}}), "devnet_rpc_url"), custom);
  // No key pressed: the tab shown learns it.
  EXPECT_TRUE(h.wait_for(custom)) << h.capture();

  h.literal("g");
  for (int i = 0; i < 8; ++i) h.literal("j");
  h.keys("BSpace");
  ASSERT_TRUE(h.wait_for("Reset the Devnet RPC endpoint to its default?")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  h.keys("Enter");
  ASSERT_TRUE(h.wait_gone("Reset the Devnet RPC endpoint")) << h.capture();
  vorn_json::Value held;
  const auto reset = [&] {
    held = s.daemon(Action{Action::GetSettings{}});
    const auto* v = held.find("devnet_rpc_url");
    return v != nullptr && v->is_null();
  };
  EXPECT_TRUE(h.wait_screen([&](const std::string&) { return reset(); })) << vorn_json::to_compact(held) << "\n"
                                                                           << h.capture();
  EXPECT_TRUE(h.wait_for("Settings saved")) << h.capture();
  EXPECT_TRUE(h.wait_for("Devnet RPC: (default)")) << h.capture();
}

}  // namespace
}  // namespace settings_two_interfaces_tmux_test
