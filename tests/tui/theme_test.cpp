/*
 * Checks the TUI theme's colour tables against outside sources. The first test runs a node script
 * from the peers directory, parses the JSON it prints and, for each of the four flavours, compares
 * every role of Theme::for_env with the RGB triple found under the palette name that the source
 * table gives for that role. The second test pins a few Mocha values and the status mapping. The
 * last shows that a set NO_COLOR switches every flavour to one fixed table of reset and basic
 * colours, while an unset one leaves the full-colour table.
 */
#include "tui/theme.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "../support/scoped_env.hpp"
#include "json/parse.hpp"
#include "test_paths.hpp"

namespace theme_test {
namespace {

using vorn::tui::Theme;
using vorn_config::ThemeFlavor;
using vorn_term::Color;

std::string palette_json() {
  // The script is run from the peers directory, and its whole standard output is read in 64 KiB
  // chunks until end of file.
  const std::string cmd = "cd '" VORN_PEERS_DIR "' && node term_palette.js";
  std::string out;
  // When popen fails the result stays empty, and the test's first assertion reports that.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 65536> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

TEST(Theme, EqualsThePublishedPaletteForEveryFlavour) {
  const std::string text = palette_json();
  ASSERT_FALSE(text.empty()) << "the palette peer printed nothing";
  auto doc = vorn_json::parse(text);
  ASSERT_TRUE(doc) << text;
  // Palette colour of each role, in field order.
  const std::array<const char*, Theme::kRoleCount> source = {
      "base", "surface0", "surface1", "surface2", "mantle", "crust", "text", "subtext0", "subtext1", "overlay0",
      "overlay1", "overlay2", "sapphire", "blue", "yellow", "green", "red", "mauve", "peach", "teal", "lavender",
      "yellow", "green", "red", "blue", "green", "yellow", "mauve", "overlay0", "overlay1", "green*0.33",
      "green*0.5", "green", "green*0.75", "green*0.6", "surface2", "text", "lavender", "overlay0", "surface0", "blue"};
  vorn_test::ScopedEnv env;
  // NO_COLOR has to be absent here, or for_env would return the no-colour table that is checked
  // further down.
  env.set("NO_COLOR", std::nullopt);
  const std::array<std::pair<ThemeFlavor, const char*>, 4> flavours = {
      {{ThemeFlavor::Mocha, "mocha"}, {ThemeFlavor::Latte, "latte"}, {ThemeFlavor::Macchiato, "macchiato"},
       {ThemeFlavor::Frappe, "frappe"}}};
  for (const auto& [flavour, name] : flavours) {
    const auto roles = Theme::for_env(flavour).roles();
    const auto* colours = doc->find(name);
    ASSERT_NE(colours, nullptr) << name;
    for (std::size_t i = 0; i < Theme::kRoleCount; ++i) {
      const auto* c = colours->find(source[i]);
      ASSERT_NE(c, nullptr) << source[i];
      // Each colour is a three-item array of red, green and blue, and each item is cast to a byte.
      const auto& arr = c->items();
      ASSERT_EQ(arr.size(), 3u);
      const Color want = Color::rgb(static_cast<std::uint8_t>(arr[0].as_uint()), static_cast<std::uint8_t>(arr[1].as_uint()),
                                    static_cast<std::uint8_t>(arr[2].as_uint()));
      EXPECT_EQ(roles[i], want) << name << " role " << i << " (" << source[i] << ")";
    }
  }
}

TEST(Theme, MochaFacts) {
  const Theme t = Theme::build(ThemeFlavor::Mocha, false);
  EXPECT_EQ(t.base, Color::rgb(30, 30, 46));
  EXPECT_EQ(t.rain_head, Color::rgb(83, 113, 80));  // green (166, 227, 161) halved, truncated
  // Status 0 maps to the pending role, 1 to green and 2 to red.
  EXPECT_EQ(t.status(0), t.status_pending);
  EXPECT_EQ(t.status(1), t.green);
  EXPECT_EQ(t.status(2), t.red);
}

TEST(Theme, NoColourTable) {
  const Color d = Color::reset(), g = Color::basic(7), k = Color::basic(8), w = Color::basic(15);
  const std::array<Color, Theme::kRoleCount> want = {d, d, d, k, d, d, d, g, g, k, k, g,          // base .. overlay2
                                                     w, w, w, w, w, w, w, w, w,                   // sapphire .. lavender
                                                     w, w, w, w,                                  // status roles, json_key
                                                     g, w, w, k, g,                               // json_string .. json_punctuation
                                                     k, g, w, w, g,                               // rain and logo
                                                     k, w, w, k, d, w};                           // selection .. palette
  // Both values switch colour off, including the empty string, so only the variable's presence
  // matters.
  for (const char* value : {"1", ""}) {
    vorn_test::ScopedEnv no_color;
    no_color.set("NO_COLOR", value);
    for (auto f : {ThemeFlavor::Mocha, ThemeFlavor::Latte, ThemeFlavor::Macchiato, ThemeFlavor::Frappe}) {
      const auto roles = Theme::for_env(f).roles();
      for (std::size_t i = 0; i < Theme::kRoleCount; ++i) EXPECT_EQ(roles[i], want[i]) << "role " << i << " NO_COLOR='" << value << "'";
    }
  }
  vorn_test::ScopedEnv absent;
  absent.set("NO_COLOR", std::nullopt);
  // With NO_COLOR absent, for_env gives the same table as build with false.
  EXPECT_EQ(Theme::for_env(ThemeFlavor::Latte), Theme::build(ThemeFlavor::Latte, false));
  EXPECT_NE(Theme::for_env(ThemeFlavor::Latte), Theme::for_env(ThemeFlavor::Mocha));  // a new flavour, a new table
}

}  // namespace

}  // namespace theme_test
