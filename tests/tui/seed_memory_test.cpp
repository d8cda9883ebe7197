// After a seed phrase is shown and its view closed, neither the phrase nor the
// private key is anywhere in the process's readable memory: every readable
// mapping is read back through /proc/self/mem and searched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/memory_scan.hpp"
#include "codec/wipe.hpp"
#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"

namespace seed_memory_test {
namespace {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::find_in_memory;
using vorn_test::range_of;
using vorn_test::Range;

TEST(SeedMemory, NoReadableMappingHoldsThePhraseOrTheKeyAfterTheViewCloses) {
  vorn_test::FakeDaemon daemon;
  App app = vorn_test::wallets_tab_holding_main(daemon, "22222222-2222-4222-8222-222222222222");

  // Built at run time, so the executable's own bytes never hold them; the
  // reply's texts are moved in, so the test keeps no copy of its own.
  std::string phrase;
  phrase.reserve(400);
  for (int i = 1; i <= 24; ++i) {
    if (i > 1) phrase += ' ';
    phrase += "mq";
    phrase += "jx";
    phrase += std::to_string(i * 7919);
  }
  std::string key;
  key.reserve(80);
  for (int i = 0; i < 8; ++i) key += "Kz" + std::to_string(i * 104729);
  const std::string phrase_needle = phrase;
  const std::string key_needle = key;
  {
    vorn_json::Value reply = vorn_json::Value::object();
    reply.set("seed_phrase", vorn_json::Value(std::move(phrase)));
    reply.set("private_key", vorn_json::Value(std::move(key)));
    daemon.replies["WalletExportSeed"] = std::move(reply);
  }

  app.wallets_tab.state.secrets.wallet = app.shared.wallets.front().id;
  app.wallets_tab.state.view = WalletView::EnterPassword;
  app.handle_key_event(KeyEvent::character(U'p'));
  vorn_test::read_wallet_screen(app);  // the prompt read: its Enter shows the secrets
  vorn_test::press(app, KeyEvent::code_only(KeyCode::Enter));
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ShowSeed);
  {
    vorn_term::Buffer buffer(vorn_term::Rect{0, 0, 160, 50});
    vorn_term::Frame f(buffer);
    ui::draw_wallet_overlay(f, vorn_test::wallet_screen(app));
  }
  const std::vector<Range> needles = {range_of(phrase_needle), range_of(key_needle)};
  // The scan sees the phrase while the view shows it.
  ASSERT_FALSE(find_in_memory(phrase_needle, needles).empty());
  app.handle_key_event(KeyEvent::code_only(KeyCode::Escape));
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::List);

  // The stand-in daemon's own copy is the test's to wipe, not the interface's.
  auto& stored = daemon.replies["WalletExportSeed"];
  ASSERT_TRUE(stored);
  vorn_codec::wipe_text(const_cast<std::string&>(stored->find("seed_phrase")->as_string()));
  vorn_codec::wipe_text(const_cast<std::string&>(stored->find("private_key")->as_string()));
  daemon.replies.clear();

  EXPECT_TRUE(find_in_memory(phrase_needle, needles).empty()) << "the seed phrase";
  EXPECT_TRUE(find_in_memory(key_needle, needles).empty()) << "the private key";
}

}  // namespace

}  // namespace seed_memory_test
