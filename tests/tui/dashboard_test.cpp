/*
 * Draws the dashboard tab of an App wired to a fake daemon into a 100x40 buffer and checks the
 * text and cell styles it leaves. The base fixture turns the animation off, so the still logo is
 * drawn under the status panel. The Animation fixture turns it on and drives the rain directly,
 * through update_animation for drop counts and movement and through draw_rain with chosen areas,
 * drops and ticks. A separate test checks the forms of the version rows.
 */
#include <gtest/gtest.h>

#include <regex>

#include "fake_daemon.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/dashboard/animation.hpp"
#include "tui/dashboard/banner.hpp"
#include "tui/ui.hpp"
#include "tui/version_info.hpp"

namespace dashboard_test {

using namespace vorn::tui;

namespace {

// The balance is in units of a billionth of a SOL: 2,000,000,000 units show as "2.0000 SOL".
vorn_wallet::Wallet wallet(std::uint64_t balance, std::optional<std::string> cluster = std::nullopt) {
  vorn_wallet::Wallet w;
  w.id = vorn_codec::uuid_v4();
  w.name = "w";
  w.balance = balance;
  w.custom_cluster = std::move(cluster);
  return w;
}

struct Dashboard : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 100, 40}};
  // With the animation off, the logo area holds the still banner, which is what the panel and logo
  // row checks expect.
  void SetUp() override { app.config.settings.show_dashboard_animation = false; }
  void draw(vorn_term::Rect area) {
    // The buffer is reset before each draw, so text left by an earlier draw cannot satisfy a later
    // check.
    buffer.reset();
    vorn_term::Frame frame(buffer);
    app.dashboard_tab.draw(frame, area, app.scene());
  }
  std::string screen() const {
    std::string all;
    for (std::uint16_t y = 0; y < buffer.area().height; ++y) all += buffer.row_text(y) + "\n";
    return all;
  }
  bool shows(std::string_view text) const { return screen().find(text) != std::string::npos; }
};

TEST_F(Dashboard, NoWalletsGivesASevenRowPanel) {
  draw(buffer.area());
  EXPECT_TRUE(shows("VORN - Human-in-the-loop Authorization"));
  EXPECT_TRUE(shows("Portfolio: No wallets"));
  EXPECT_TRUE(shows("Requests: 0 pending"));
  EXPECT_TRUE(shows("Socket: connected"));
  // With no wallets, the panel's bottom border is at row 6, making seven rows.
  EXPECT_EQ(buffer.row_text(6).find("└"), 0u) << buffer.row_text(6);
}

TEST_F(Dashboard, NetworkLinesAndTheMainnetTotal) {
  app.shared.wallets = {wallet(1'500'000'000), wallet(500'000'000)};
  draw(buffer.area());
  EXPECT_TRUE(shows("  SOL/Dev: 2.0000 SOL"));
  // Two default-cluster wallets (1.5 + 0.5 SOL) fill the Dev line, but the total counts only
  // Mainnet-Beta, so it reads 0 SOL.
  EXPECT_TRUE(shows("  Total: 0 SOL"));
  EXPECT_TRUE(shows("Portfolio (2 wallets)"));

  app.shared.wallets = {wallet(2'000'000'000, "Mainnet-Beta")};
  app.shared.sol_price_usd = 150;
  draw(buffer.area());
  EXPECT_TRUE(shows("  SOL/Mainnet-Beta: 2.0000 SOL"));
  // At a price of 150, 2 SOL gives ~$300.00; hide_balance replaces all of these lines with one.
  EXPECT_TRUE(shows("  Total: 2.0000 SOL (~$300.00)"));

  app.config.settings.hide_balance = true;
  draw(buffer.area());
  EXPECT_TRUE(shows("  Balance hidden"));
  EXPECT_FALSE(shows("Total:"));
}

TEST_F(Dashboard, PendingRequestsAreYellowAndBold) {
  app.shared.pending_requests = 1;
  draw(buffer.area());
  const std::string row = buffer.row_text(2);
  const auto at = row.find("1 pending");
  ASSERT_NE(at, std::string::npos) << screen();
  std::uint16_t column = 0;  // code points before it: every glyph of the row is one cell wide
  // find returns a byte offset, so each byte that is not a UTF-8 continuation byte (top bits 10)
  // counts as one column. A three-byte border glyph therefore counts once.
  for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80 ? 1 : 0;
  const auto& cell = buffer.at(column, 2);
  EXPECT_EQ(cell.fg, app.theme.yellow);
  EXPECT_EQ(cell.modifiers & vorn_term::kBold, vorn_term::kBold);
}

TEST_F(Dashboard, ShortStillLogoShowsTheFirstBannerRows) {
  // A panel of 7 rows and a logo area of 5.
  draw(vorn_term::Rect{0, 0, 100, 12});
  for (std::uint16_t i = 0; i < 5; ++i) {
    EXPECT_NE(buffer.row_text(7 + i).find(kBanner[i]), std::string::npos) << i << buffer.row_text(7 + i);
  }
}

struct Animation : Dashboard {
  // Turns the animation on for this fixture, so the rain replaces the still logo.
  void SetUp() override { app.config.settings.show_dashboard_animation = true; }
  void draw_logo(vorn_term::Rect area) {
    buffer.reset();
    vorn_term::Frame frame(buffer);
    app.dashboard_tab.draw_rain(frame, area, app.theme, app.animation_tick);
  }
};

TEST_F(Animation, DropCountFollowsTheFirstAreaOnly) {
  struct Case {
    vorn_term::Rect area;
    std::size_t drops;
  };
  // The drop count is set by the first non-empty area: 95x37 gives 33, 80x21 gives 25 and 40x17
  // gives 20. A later 200x60 area leaves the count unchanged.
  for (const auto& c : std::vector<Case>{{{25, 0, 95, 37}, 33}, {{0, 0, 80, 21}, 25}, {{0, 0, 40, 17}, 20}}) {
    app.dashboard_tab.drops.clear();
    app.update_animation(c.area);
    EXPECT_EQ(app.dashboard_tab.drops.size(), c.drops);
    app.update_animation({0, 0, 200, 60});
    EXPECT_EQ(app.dashboard_tab.drops.size(), c.drops) << "a resize keeps the count";
  }
  app.dashboard_tab.drops.clear();
  const auto tick = app.animation_tick;
  // A zero-width area creates no drops but still advances the tick by one.
  app.update_animation({0, 0, 0, 20});
  EXPECT_TRUE(app.dashboard_tab.drops.empty());
  EXPECT_EQ(app.animation_tick, tick + 1);
}

TEST_F(Animation, DropsAreWellFormedAndNeverUseE) {
  // A fixed seed of 7 makes the 5000 drops the same on every run.
  std::uint64_t rng = 7;
  const vorn_term::Rect area{3, 2, 50, 20};
  for (int i = 0; i < 5000; ++i) {
    const auto d = new_random_drop(area, rng);
    ASSERT_GE(d.length, 3);
    ASSERT_LE(d.length, 7);
    ASSERT_GE(d.speed, 0.2f);
    ASSERT_LT(d.speed, 0.6f);
    ASSERT_LE(d.direction, 3);
    for (char32_t g : d.glyphs) ASSERT_NE(g, U'E');
  }
  EXPECT_EQ(matrix_alphabet().size(), 49u);
}

TEST_F(Animation, ADownwardDropIsRebornPastTenRowsBelow) {
  app.update_animation({0, 0, 80, 21});
  MatrixDrop d;
  d.direction = 0;
  d.speed = 0.5f;
  d.y = 0;
  d.x = 5;
  app.dashboard_tab.drops = {d};
  // At speed 0.5, 62 updates take y from 0 to 31.0, the area's 21 rows plus ten. The next step
  // passes 31, and the drop is reborn.
  for (int i = 0; i < 62; ++i) app.update_animation({0, 0, 80, 21});
  EXPECT_FLOAT_EQ(app.dashboard_tab.drops[0].y, 31.0f);
  app.update_animation({0, 0, 80, 21});
  EXPECT_NE(app.dashboard_tab.drops[0].y, 31.5f) << "reborn on the pass where y exceeds 31";
}

TEST_F(Animation, SmallAreasAndCaptions) {
  buffer.reset();
  buffer.at(0, 0).symbol = vorn_term::Symbol::of("x");
  {
    vorn_term::Frame frame(buffer);
    // A 9-row area draws nothing, so the pre-placed "x" survives.
    app.dashboard_tab.draw_rain(frame, {0, 0, 50, 9}, app.theme, app.animation_tick);
  }
  EXPECT_EQ(buffer.row_text(0).substr(0, 1), "x") << "nothing drawn, not even the clear";

  // Ten rows: captions in rows 0 to 8, no letter.
  app.dashboard_tab.drops.clear();
  draw_logo({0, 0, 60, 10});
  EXPECT_NE(buffer.row_text(0).find(kBanner[0]), std::string::npos) << buffer.row_text(0);
  EXPECT_NE(buffer.row_text(7).find(std::string(kTagline)), std::string::npos);
  EXPECT_NE(buffer.row_text(8).find(std::string(kSubTagline)), std::string::npos);

  // Eleven columns: the letter, no captions.
  draw_logo({0, 0, 11, 20});
  std::string all;
  for (std::uint16_t y = 0; y < 20; ++y) all += buffer.row_text(y).substr(0, 11);
  EXPECT_EQ(all.find("█"), std::string::npos);
  EXPECT_NE(all.find_first_of(".,-~:;=!*#$@V"), std::string::npos);
}

TEST_F(Animation, TrailsShowInsideTheAreaOnly) {
  MatrixDrop head_only;
  head_only.glyphs.fill(U'7');
  head_only.length = 1;
  head_only.x = 30;
  head_only.y = 25;
  // The drop moves up, so its trail runs downward from the head: rows 8 to 14 hold glyphs 0 to 6,
  // and glyph 8 at index 7 is past length 7.
  MatrixDrop above;  // head above the area, moving up: its trail lies below it, partly inside
  above.glyphs = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'8'};
  above.length = 7;
  above.x = 40;
  above.y = 8;
  above.direction = 1;
  app.dashboard_tab.drops = {head_only, above};
  app.animation_tick = 0;
  // The area spans columns 20 to 59 and rows 10 to 39. Row 9 is clipped, row 10 shows glyph 2, and
  // nothing follows row 14.
  draw_logo({20, 10, 40, 30});
  EXPECT_EQ(buffer.at(30, 25).symbol.view(), "7");
  EXPECT_EQ(buffer.at(30, 26).symbol.view(), " ");
  EXPECT_EQ(buffer.at(40, 9).symbol.view(), " ") << "outside the area";
  EXPECT_EQ(buffer.at(40, 10).symbol.view(), "2");
  EXPECT_EQ(buffer.at(40, 14).symbol.view(), "6");
  EXPECT_EQ(buffer.at(40, 15).symbol.view(), " ");
  EXPECT_EQ(buffer.at(30, 25).fg, app.theme.rain_head);
  EXPECT_EQ(buffer.at(40, 10).fg, app.theme.rain_trail);
}

}  // namespace


namespace {

TEST(VersionRows, VersionCommitAndBuildTimeInTheirForms) {
  // When the full commit is known, the short commit must be its first eight characters, with an
  // optional -dirty suffix.
  const auto rows = vorn::tui::full_version_info();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Version", "v0.1.5"}));
  EXPECT_EQ(rows[1].first, "Commit");
  EXPECT_TRUE(std::regex_match(rows[1].second, std::regex("[0-9a-f]{8}(-dirty)?|unknown"))) << rows[1].second;
  EXPECT_EQ(rows[2].first, "Full Commit");
  EXPECT_TRUE(std::regex_match(rows[2].second, std::regex("[0-9a-f]{40}|unknown"))) << rows[2].second;
  if (rows[2].second != "unknown") {
    EXPECT_TRUE(rows[1].second.starts_with(rows[2].second.substr(0, 8)));
  }
  EXPECT_EQ(rows[3].first, "Built");
  EXPECT_TRUE(std::regex_match(rows[3].second, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)"))) << rows[3].second;
}

}  // namespace

}  // namespace dashboard_test
