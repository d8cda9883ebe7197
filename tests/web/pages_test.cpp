/*
 * Checks the HTML pages the web server returns, all served from an empty directory with no daemon.
 * Each route in page_cases must come back as the shared shell around its own body: fixed security
 * and cache headers, an inline icon, the title in both <title> and <h1>, exactly one active
 * navigation item and an element only that page has. Further tests cover how a path id is embedded
 * in script, that page scripts parse under external node checks, and the escaping helpers. The
 * rest cover the locally drawn QR SVG, the header-size limit, and the agents page's command text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "web/pages_shell.hpp"
#include "web_harness.hpp"
#include "test_paths.hpp"

namespace {

using webtest::Server;

// `title` appears in both the title tag and h1; `active_label` is the navigation text, which can
// differ, as with "/address-book" shown under "Contacts".
struct PageCase {
  std::string path;
  std::string title;
  std::string active_label;
  std::string marker;  // an element only that page has
};

const std::vector<PageCase>& page_cases() {
  // A function-local static, built once and shared by reference across the tests.
  static const std::vector<PageCase> cases = {
      {"/", "Dashboard", "Dashboard", "id=\"dash-wallets\""},
      {"/wallets", "Wallets", "Wallets", "id=\"wallets-list\""},
      {"/wallets/ab12", "Wallet Details", "Wallets", "id=\"wallet-info\""},
      {"/keys", "Keys (SLK)", "Keys (SLK)", "id=\"slks-list\""},
      {"/keys/create", "Create SLK", "Keys (SLK)", "id=\"slk-wallet-picker\""},
      {"/keys/1a2b3c4d", "SLK Details", "Keys (SLK)", "id=\"slk-info\""},
      {"/requests", "Requests", "Requests", "id=\"requests-list\""},
      {"/requests/req-1", "Request Details", "Requests", "id=\"req-info\""},
      {"/address-book", "Address Book", "Contacts", "id=\"contacts-list\""},
      {"/address-book/add", "Add Contact", "Contacts", "id=\"contact-name\""},
      {"/wallets/create", "Create Wallet", "Wallets", "id=\"create-name\""},
      {"/wallets/import", "Import Wallet", "Wallets", "id=\"import-seed\""},
      {"/logs", "Logs", "Logs", "id=\"logs-list\""},
      {"/dapps", "DApps (WalletConnect)", "DApps", "id=\"wc-uri\""},
      {"/agents", "Connect AI Agent", "Agents", "id=\"relay-status\""},
      {"/settings", "Settings", "Settings", "id=\"daemon-info\""},
  };
  return cases;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(Pages, EveryPageIsTheShellAroundItsBody) {
  vorn_test::TempDir dir;
  // There is no daemon socket in the directory, yet every page is still served with 200.
  Server server(dir.path());
  for (const auto& c : page_cases()) {
    auto reply = webtest::get(server.port(), c.path);
    ASSERT_EQ(reply.status, 200u) << c.path;
    EXPECT_EQ(reply.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(reply.frame_options, "DENY");
    EXPECT_NE(reply.content_policy.find("frame-ancestors 'none'"), std::string::npos);
    // Kept out of the back/forward cache, where its event stream would stay open.
    EXPECT_EQ(reply.cache_control, "no-store") << c.path;
    // The icon is inline: a fresh browser asks nothing else.
    EXPECT_NE(reply.body.find("<link rel=\"icon\" href=\"data:image/svg+xml,"), std::string::npos) << c.path;
    const auto& doc = reply.body;
    EXPECT_TRUE(doc.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n")) << c.path;
    EXPECT_TRUE(doc.ends_with("</main>\n</body>\n</html>")) << c.path;
    EXPECT_NE(doc.find("<title>VORN \xE2\x80\x94 " + c.title + "</title>"), std::string::npos) << c.path;
    EXPECT_NE(doc.find("<h1>" + c.title + "</h1>"), std::string::npos) << c.path;
    // Exactly one navigation item is marked active, and it carries this page's label.
    EXPECT_EQ(count(doc, "class=\"nav-item active\""), 1u) << c.path;
    EXPECT_NE(doc.find("class=\"nav-item active\">" + c.active_label + "</a>"), std::string::npos) << c.path;
    EXPECT_NE(doc.find(c.marker), std::string::npos) << c.path;
    EXPECT_NE(doc.find("id=\"conn-status\"><span class=\"conn-dot\"></span>...</div>"), std::string::npos);
  }
}

TEST(Pages, DetailIdIsInertScriptData) {
  vorn_test::TempDir dir;
  Server server(dir.path());
  auto reply = webtest::get(server.port(), "/wallets/%3C%2Fscript%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E%22%27");
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body.find("<script>alert(1)"), std::string::npos);
  EXPECT_NE(reply.body.find(R"(const currentWalletId = "\u003c/script>\u003cscript>alert(1)\u003c/script>\"'";)"),
            std::string::npos);
  // A lone %FF decodes to a byte that is never valid UTF-8, and the server answers 400.
  EXPECT_EQ(webtest::get(server.port(), "/requests/%FF").status, 400u);
}

TEST(Pages, ScriptsCompile) {
  vorn_test::TempDir dir;
  Server server(dir.path());
  std::string files;
  int i = 0;
  for (const auto& c : page_cases()) {
    // Each page goes to its own file, page0.html, page1.html and so on, inside the temporary
    // directory.
    auto path = dir.path() / ("page" + std::to_string(i++) + ".html");
    std::ofstream(path) << webtest::get(server.port(), c.path).body;
    files += " " + path.string();
  }
  // VORN_PEERS_DIR is spliced in by literal concatenation; the check passes only when the script
  // exits with status 0.
  const std::string command = "node " VORN_PEERS_DIR "/web_scripts_check.js" + files;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(Pages, EscapingHelpers) {
  // All five HTML-special characters are replaced, the apostrophe as &#39;.
  EXPECT_EQ(vorn_web::pages::escape_html(R"(<a href="x">&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(vorn_web::pages::script_string("a\"b</script>\n\xE2\x80\xA8"), R"("a\"b\u003c/script>\n\u2028")");
}

}  // namespace

namespace {

TEST(Pages, SharedTextHelpers) {
  vorn_test::TempDir dir;
  Server server(dir.path());
  auto path = dir.path() / "keys.html";
  std::ofstream(path) << webtest::get(server.port(), "/keys").body;
  // Output is discarded; only the exit status counts.
  const std::string command = "node " VORN_PEERS_DIR "/web_shared_helpers.js " + path.string() + " >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace

namespace {

TEST(Pages, ReceiveCodeIsDrawnLocally) {
  vorn_test::TempDir dir;
  Server server(dir.path());
  // The QR image comes from the server itself as SVG, not from any outside service.
  auto reply = webtest::get(server.port(), "/qr?data=9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.content_type, "image/svg+xml");
  EXPECT_TRUE(reply.body.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"160\""));
  // The top row of the upper-left finder pattern, after the four-module quiet zone.
  EXPECT_NE(reply.body.find("d=\"M4 4h1v1h-1zM5 4h1v1h-1zM6 4h1v1h-1zM7 4h1v1h-1zM8 4h1v1h-1zM9 4h1v1h-1zM10 4h1v1h-1zM"),
            std::string::npos);
  // A missing data parameter is refused with 400.
  EXPECT_EQ(webtest::get(server.port(), "/qr").status, 400u);
  // A 2,000-character payload is also refused with 400.
  EXPECT_EQ(webtest::get(server.port(), "/qr?data=" + std::string(2000, 'a')).status, 400u);
}

}  // namespace

namespace {

TEST(Pages, AnOversizedHeaderSectionAnswers431) {
  vorn_test::TempDir dir;
  Server server(dir.path());
  webtest::Call c;
  c.target = "/";
  // Three headers of 30 KiB each, about 90 KiB in total, are answered with 431.
  for (const char* name : {"x-pad-1", "x-pad-2", "x-pad-3"}) c.headers.push_back({name, std::string(30 * 1024, 'a')});
  EXPECT_EQ(webtest::call(server.port(), c).status, 431u);
  // A header section within the limit is served.
  c.headers = {{"x-padding", std::string(32 * 1024, 'a')}};
  // A single 32 KiB header passes, so the limit lies between these two sizes.
  EXPECT_EQ(webtest::call(server.port(), c).status, 200u);
}

TEST(Pages, TheAgentsPageNamesTheRealCommandAndToolCount) {
  vorn_test::TempDir dir;
  Server server(dir.path());
  auto doc = webtest::get(server.port(), "/agents").body;
  EXPECT_NE(doc.find("{command: 'vorn', args: ['link']}"), std::string::npos);
  // The string "vorn-link" must appear nowhere on the page.
  EXPECT_EQ(doc.find("vorn-link"), std::string::npos);
  EXPECT_NE(doc.find("The server exposes 17 wallet tools."), std::string::npos);
  EXPECT_NE(doc.find("vorn link --mode http"), std::string::npos);
}

}  // namespace
