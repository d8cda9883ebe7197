// A revealed seed phrase leaves no word behind in freed memory: every block
// released while the seed is fetched, drawn and closed is searched for the words.
// The replaced global operator delete looks only while a test watches.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "json/parse.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"

namespace seed_wipe_test {
namespace {

std::atomic<bool> g_watching{false};
std::atomic<int> g_hits{0};
constexpr std::string_view kMarker = "qzvx";  // every test word starts with it

void inspect(void* p) {
  if (p == nullptr || !g_watching.load(std::memory_order_relaxed)) return;
  const std::size_t n = malloc_usable_size(p);
  if (n >= kMarker.size() && memmem(p, n, kMarker.data(), kMarker.size()) != nullptr) {
    g_hits.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace
}  // namespace seed_wipe_test

// The default operator new allocates with malloc, so free is the matching release;
// g++ cannot see that through the replacement and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  seed_wipe_test::inspect(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  seed_wipe_test::inspect(p);
  std::free(p);
}
#pragma GCC diagnostic pop

namespace seed_wipe_test {

namespace {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;

TEST(SeedWipe, NoFreedBlockHoldsAWordAfterTheSeedIsShownAndClosed) {
  vorn_test::FakeDaemon daemon;
  App app = vorn_test::wallets_tab_holding_main(daemon, "11111111-1111-4111-8111-111111111111");
  // The phrase is made in one block and moved into the reply: a growing copy
  // or a parse would free partial phrases before the test watches, and a
  // block reused from them would carry their words into what it watches.
  std::string phrase;
  phrase.reserve(512);
  for (int i = 1; i <= 24; ++i) {
    if (i > 1) phrase += ' ';
    phrase.append(kMarker).append("word").append(std::to_string(i));
  }
  vorn_json::Value reply = vorn_json::Value::object();
  reply.set("seed_phrase", std::move(phrase));
  reply.set("private_key", std::string("qzvxKEYqzvxKEYqzvxKEY"));
  daemon.replies["WalletExportSeed"] = std::move(reply);

  app.wallets_tab.state.secrets.wallet = app.shared.wallets.front().id;
  app.wallets_tab.state.view = WalletView::EnterPassword;
  app.handle_key_event(KeyEvent::character(U'p'));
  vorn_test::read_wallet_screen(app);  // the prompt read: its Enter shows the secrets
  vorn_term::Buffer buffer(vorn_term::Rect{0, 0, 120, 40});
  g_watching = true;
  vorn_test::press(app, KeyEvent::code_only(KeyCode::Enter));  // with the pass that brings the reply
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ShowSeed);
  EXPECT_EQ(g_hits.load(), 0) << "fetch";
  for (int frame = 0; frame < 3; ++frame) {
    vorn_term::Frame f(buffer);
    ui::draw_wallet_overlay(f, vorn_test::wallet_screen(app));
  }
  EXPECT_EQ(g_hits.load(), 0) << "draw";
  app.handle_key_event(KeyEvent::code_only(KeyCode::Escape));
  g_watching = false;
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_FALSE(app.wallets_tab.state.secrets.revealed_seed_phrase.has_value());
  EXPECT_EQ(g_hits.load(), 0);
}

}  // namespace

}  // namespace seed_wipe_test
