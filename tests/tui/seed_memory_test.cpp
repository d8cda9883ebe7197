// After a seed phrase is shown and its view closed, neither the phrase nor the
// private key is anywhere in the process's readable memory: every readable
// mapping is read back through /proc/self/mem and searched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/wipe.hpp"
#include "fake_daemon.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/ui_wallet_dialogs.hpp"

namespace {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;

struct Range {
  std::uintptr_t begin;
  std::uintptr_t end;
};

// Where `needle` occurs in readable memory, leaving out the ranges given (the
// needles themselves and the scan's own buffer).
std::vector<std::uintptr_t> find_in_memory(std::string_view needle, const std::vector<Range>& skip) {
  std::vector<std::uintptr_t> found;
  std::ifstream maps("/proc/self/maps");
  std::vector<Range> readable;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::string span, perms;
    in >> span >> perms;
    if (perms.empty() || perms[0] != 'r') continue;
    // The kernel's own pages cannot be read through /proc/self/mem.
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    const auto dash = span.find('-');
    readable.push_back({std::stoull(span.substr(0, dash), nullptr, 16), std::stoull(span.substr(dash + 1), nullptr, 16)});
  }
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0);
  constexpr std::size_t kChunk = 1 << 20;
  // A mapping of its own, left out of the scan: it holds copies of what it reads.
  auto* buffer = static_cast<char*>(::mmap(nullptr, kChunk + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  std::vector<Range> excluded = skip;
  excluded.push_back({reinterpret_cast<std::uintptr_t>(buffer), reinterpret_cast<std::uintptr_t>(buffer) + kChunk + 4096});
  for (const auto& r : readable) {
    // Overlapping chunks, so a match across a chunk boundary is still found.
    for (std::uintptr_t at = r.begin; at < r.end; at += kChunk) {
      const std::size_t want = std::min<std::size_t>(kChunk + needle.size(), r.end - at);
      const auto got = ::pread(mem, buffer, want, static_cast<off_t>(at));
      if (got <= 0) continue;
      const std::string_view text(buffer, static_cast<std::size_t>(got));
      for (auto pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + 1)) {
        const auto where = at + pos;
        bool skipped = false;
        for (const auto& e : excluded) skipped |= where >= e.begin && where < e.end;
        if (!skipped && (found.empty() || found.back() != where)) found.push_back(where);
      }
    }
  }
  ::munmap(buffer, kChunk + 4096);
  ::close(mem);
  return found;
}

Range range_of(const std::string& s) {
  const auto p = reinterpret_cast<std::uintptr_t>(s.data());
  return {p, p + s.size()};
}

TEST(SeedMemory, NoReadableMappingHoldsThePhraseOrTheKeyAfterTheViewCloses) {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.handler(), "/nonexistent/vorn.sock");
  vorn_wallet::Wallet w;
  w.id = vorn_codec::parse_uuid("22222222-2222-4222-8222-222222222222").value_or(vorn_codec::Uuid{});
  w.name = "Main";
  app.wallet_state.wallets = {w};
  app.current_tab = Tab::Wallets;
  app.content_focused = true;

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

  app.wallet_state.dialog_wallet_id = w.id;
  app.wallet_state.view = WalletView::EnterPassword;
  app.handle_key_event(KeyEvent::character(U'p'));
  app.handle_key_event(KeyEvent::code_only(KeyCode::Enter));
  ASSERT_EQ(app.wallet_state.view, WalletView::ShowSeed);
  {
    vorn_term::Buffer buffer(vorn_term::Rect{0, 0, 160, 50});
    vorn_term::Frame f(buffer);
    ui::draw_wallet_overlay(f, app);
  }
  const std::vector<Range> needles = {range_of(phrase_needle), range_of(key_needle)};
  // The scan sees the phrase while the view shows it.
  ASSERT_FALSE(find_in_memory(phrase_needle, needles).empty());
  app.handle_key_event(KeyEvent::code_only(KeyCode::Escape));
  ASSERT_EQ(app.wallet_state.view, WalletView::List);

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
