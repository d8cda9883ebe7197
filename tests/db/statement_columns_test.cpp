// Columns found by name, whatever order a reader asks for them in.
#include <fmt/core.h>

#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::TempDir;

TEST(StatementColumns, AnyOrderRepeatsNullsAndUnknownNames) {
  TempDir dir;
  auto conn = Connection::open(dir.path() / "vorn.db");
  ASSERT_TRUE(conn);
  auto read = query_optional(
      *conn, "SELECT 'a' AS a, 2 AS b, NULL AS c, 'd' AS d", [](Statement&) {},
      [](const Statement& s) -> std::expected<std::string, DbError> {
        VORN_DB_TRY(d, s.text("d"));
        VORN_DB_TRY(a, s.text("a"));
        VORN_DB_TRY(c, s.optional_text("c"));
        VORN_DB_TRY(b, s.integer("b"));
        VORN_DB_TRY(b_again, s.optional_integer("b"));
        VORN_DB_TRY(a_again, s.optional_text("a"));
        auto missing = s.text("e");
        auto mistyped = s.integer("a");
        return fmt::format("{}{}{}{}{}{} | {} | {}", d, a, c.value_or("-"), b, b_again.value_or(-1),
                           a_again.value_or("-"), missing ? "found" : missing.error().to_string(),
                           mistyped ? "read" : mistyped.error().to_string());
      });
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read,
            "da-22a | database error: no column found for name: e | database error: error occurred while decoding "
            "column \"a\": mismatched types; expected INTEGER, found TEXT");
}

}  // namespace
