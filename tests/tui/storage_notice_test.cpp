// The daemon's storage notice ("N records could not be read ...", a damaged
// file) stays in the status bar as a warning until something replaces it.
#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "json/parse.hpp"
#include "tui/app.hpp"
#include "tui/daemon_port.hpp"
#include "tui/storage_notice.hpp"

namespace storage_notice_test {
namespace {

using namespace vorn::tui;

TEST(StorageNotice, TheDaemonsNoticeStaysAsAWarningAndNothingIsSaidWithoutOne) {
  struct Case {
    const char* status;
    std::optional<std::string> said;
  };
  const Case cases[] = {
      {R"j({"status":"running","pid":7,"device_name":"d","database":"/d/vorn.db","database_device":1,"database_inode":2,"storage_notice":"2 records could not be read; the daemon's log names each one (\"cannot be read\")"})j",
       "2 records could not be read; the daemon's log names each one (\"cannot be read\")"},
      {R"({"status":"running","pid":7,"device_name":"d","database":"/d/vorn.db","database_device":1,"database_inode":2})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Tracing the whole status JSON names the failing case in any failure message.
    SCOPED_TRACE(c.status);
    vorn_test::FakeDaemon daemon;
    daemon.replies["DaemonStatus"] = *vorn_json::parse(c.status);
    App app = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                          "/nonexistent/vorn.sock");
    ask_storage_notice(app);
    // The port was built with test_hook_jobs_in_place, and drain runs before any check, so the
    // DaemonStatus reply has already been handled when app.notice is read.
    app.port->drain(app);
    if (!c.said) {
      EXPECT_FALSE(app.notice);
      // Skipping to the next case keeps the checks below from dereferencing an empty notice.
      continue;
    }
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, *c.said);
    EXPECT_EQ(app.notice->kind, Notice::Kind::Warning);
    EXPECT_TRUE(app.notice->sticky);
  }
}

}  // namespace
}  // namespace storage_notice_test
