/*
 * Tests TextInput's editing keys, its cursor in code points and columns, and its horizontal
 * scroll, and checks that typed secrets do not outlive freed memory. The global operator delete is
 * replaced: while g_scan is on, every freed block is searched for kMarker, and each block that
 * holds it counts once in g_leaks. In the leak test, a release observer from the wallet code also
 * records whether each buffer it is shown is all zeros. Only code that runs while g_scan is set is
 * scanned, so the flag is turned on just around the work under test.
 */
#include "term/text_input.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "wallet/secret_buffer.hpp"

// Every block this test binary frees is scanned for the secret while
// `g_scan` is on: text inputs must leave nothing of it behind.
namespace {
std::atomic<bool> g_scan{false};
std::atomic<int> g_leaks{0};
constexpr char kMarker[] = "Zq9#";

// Checks every 4-byte window of the block. A block shorter than 4 bytes is never matched, because
// i + 4 <= n fails at once.
void scan_block(void* p, std::size_t n) {
  if (!g_scan.load(std::memory_order_relaxed) || p == nullptr) return;
  const char* b = static_cast<const char*>(p);
  for (std::size_t i = 0; i + 4 <= n; ++i)
    if (std::memcmp(b + i, kMarker, 4) == 0) {
      g_leaks.fetch_add(1);
      return;
    }
}
}  // namespace

// Both the unsized and the sized delete are replaced, so frees through either path are scanned.
// The scan covers malloc_usable_size, which can exceed the requested size, so stale bytes in the
// slack are caught too.
void operator delete(void* p) noexcept {
  if (p) scan_block(p, malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  if (p) scan_block(p, malloc_usable_size(p));
  std::free(p);
}

namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_term::TextInput;

KeyEvent ch(char32_t c) { return KeyEvent::character(c); }
KeyEvent key(KeyCode c) { return KeyEvent::code_only(c); }

TEST(TextInput, EditKeys) {
  TextInput in;
  // The cursor counts code points, not bytes: "héllo" is 6 bytes, but the cursor stands at 5.
  for (char32_t c : std::u32string(U"héllo")) EXPECT_TRUE(in.handle_key(ch(c)));
  EXPECT_EQ(in.value(), "héllo");
  EXPECT_EQ(in.cursor(), 5u);
  in.handle_key(key(KeyCode::Left));
  in.handle_key(key(KeyCode::Left));
  in.handle_key(key(KeyCode::Backspace));  // the "l" before the cursor
  EXPECT_EQ(in.value(), "hélo");
  EXPECT_EQ(in.cursor(), 2u);
  in.handle_key(key(KeyCode::Delete));
  EXPECT_EQ(in.value(), "héo");
  in.handle_key(key(KeyCode::Home));
  in.handle_key(ch(U'>'));
  EXPECT_EQ(in.value(), ">héo");
  in.handle_key(key(KeyCode::End));
  in.handle_key(key(KeyCode::Right));  // at the end: stays
  EXPECT_EQ(in.cursor(), 4u);
  in.handle_key(key(KeyCode::Backspace));
  EXPECT_EQ(in.value(), ">hé");
  EXPECT_FALSE(in.handle_key(KeyEvent::character(U'v', true)));  // Ctrl+v is not an edit key
  EXPECT_FALSE(in.handle_key(key(KeyCode::Enter)));
  EXPECT_EQ(in.value(), ">hé");
  in.reset();
  EXPECT_EQ(in.value(), "");
  EXPECT_EQ(in.cursor(), 0u);
  in.handle_key(key(KeyCode::Backspace));  // nothing to delete
  EXPECT_EQ(in.value(), "");
}

TEST(TextInput, FromTextPutsTheCursorAtTheEnd) {
  // "中文ab" is 4 code points but 6 columns, because each CJK glyph is 2 wide.
  TextInput in("中文ab");
  EXPECT_EQ(in.cursor(), 4u);
  EXPECT_EQ(in.visual_cursor(), 6u);
}

TEST(TextInput, VisualScrollKeepsTheCursorInside) {
  TextInput in("abcdefghij");
  EXPECT_EQ(in.visual_scroll(20), 0u);
  EXPECT_EQ(in.visual_scroll(11), 0u);
  // Ten glyphs with the cursor after them need 11 columns. At width 10 that means scroll 1, and at
  // width 4 it means 11 − 4 = 7.
  EXPECT_EQ(in.visual_scroll(10), 1u);  // the cursor after "j" needs a column of its own
  EXPECT_EQ(in.visual_scroll(4), 7u);
  in.move_home();
  EXPECT_EQ(in.visual_scroll(4), 0u);
  TextInput wide("中文字");  // cursor column 6
  // The cursor is at column 6, so a width of 4 needs a scroll of at least 3. Glyphs start only at
  // columns 0, 2 and 4, so the scroll becomes 4.
  EXPECT_EQ(wide.visual_scroll(4), 4u);  // 3 columns needed, rounded up to whole glyphs
}

TEST(TextInput, LeavesOnlyZeroedFreedBlocks) {
  struct Release {
    bool zero;
  };
  // The observer lambda captures nothing, so it reaches seen through this static pointer.
  static std::vector<Release>* releases = nullptr;
  std::vector<Release> seen;
  // The reserve lets push_back inside the observer add up to 1024 entries without reallocating.
  seen.reserve(1024);
  releases = &seen;
  vorn_wallet::detail::set_release_observer([](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bool zero = true;
    for (std::size_t i = 0; i < n; ++i) zero = zero && b[i] == 0;
    releases->push_back({zero});
  });
  g_leaks = 0;
  g_scan = true;
  {
    TextInput in;
    // The secret starts with kMarker and is long enough that the input's storage has to grow.
    // Growing frees the old blocks, and those must not keep the marker.
    const std::u32string secret = U"Zq9#-correct horse battery staple and more words to force growth";
    for (char32_t c : secret) in.handle_key(ch(c));
    for (int i = 0; i < 10; ++i) in.handle_key(key(KeyCode::Left));
    for (int i = 0; i < 5; ++i) in.handle_key(key(KeyCode::Backspace));
    for (int i = 0; i < 3; ++i) in.handle_key(key(KeyCode::Delete));
    TextInput copy = in;
    TextInput moved = std::move(copy);
    moved.reset();
    TextInput built("Zq9# built from text, long enough for the heap");
    (void)built.visual_scroll(8);
  }
  // Scanning stops before the EXPECTs, so gtest's own allocations are not scanned.
  g_scan = false;
  vorn_wallet::detail::set_release_observer(nullptr);
  releases = nullptr;
  EXPECT_GT(seen.size(), 2u);
  for (const auto& r : seen) EXPECT_TRUE(r.zero);
  EXPECT_EQ(g_leaks.load(), 0);
}

}  // namespace
