// One rule for where the database and the activity log lie, whichever process asks.
#include <gtest/gtest.h>

#include <fstream>

#include "db/install_paths.hpp"

#include "../support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Without config.toml the database is vorn.db and the log vorn.log, both in the data directory;
// the third member, when set, replaces the log path.
TEST(InstallPaths, DatabaseAndActivityLogFollowTheDirectoriesGiven) {
  vorn_test::TempDir dir;
  const fs::path config = dir.path() / "config";  // no config.toml in it
  const fs::path data = dir.path() / "data";
  const vorn_db::InstallDirs dirs{config, data, std::nullopt};
  EXPECT_EQ(vorn_db::database_path(dirs).value(), data / "vorn.db");
  EXPECT_EQ(vorn_db::activity_log_path(dirs), data / "vorn.log");

  const vorn_db::InstallDirs with_log{config, data, dir.path() / "elsewhere.log"};
  EXPECT_EQ(vorn_db::activity_log_path(with_log), dir.path() / "elsewhere.log");
  // Working out the paths creates no directories.
  EXPECT_FALSE(fs::exists(data));  // nothing is created
}

// A db_path in config.toml replaces the database location, but the log still goes in the data
// directory.
TEST(InstallPaths, ConfigTomlMayNameTheDatabaseButNotMoveTheLog) {
  vorn_test::TempDir dir;
  const fs::path config = dir.path() / "config";
  fs::create_directories(config);
  std::ofstream(config / "config.toml") << "db_path = \"" << (dir.path() / "other" / "x.db").string() << "\"\n";
  const vorn_db::InstallDirs dirs{config, dir.path() / "data", std::nullopt};
  EXPECT_EQ(vorn_db::database_path(dirs).value(), dir.path() / "other" / "x.db");
  EXPECT_EQ(vorn_db::activity_log_path(dirs), dir.path() / "data" / "vorn.log");

  // TOML that fails to parse makes database_path fail, with an error that begins with
  // "config.toml: ".
  std::ofstream(config / "config.toml", std::ios::trunc) << "db_path = [\n";
  const auto broken = vorn_db::database_path(dirs);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("config.toml: ")) << broken.error();
}

}  // namespace
