/*
 * Tests the log export: parsing of times, levels and categories; filtering a JSON-lines log into a
 * gzip file created with mode 0600; refusal of an output path that is a link or an existing file;
 * optional password encryption checked by an external Node.js opener; the report text; and command
 * dispatch. ExportTest gives each test its own temporary directory, with the log at vorn.log and
 * the output at out.json.gz. The helpers build log lines, gunzip data and read files back.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "dispatch.hpp"
#include "log_export.hpp"
#include "test_paths.hpp"

using namespace vorn;
namespace fs = std::filesystem;
using vorn_codec::UtcTime;

namespace {

// Dereferences without checking, so only valid RFC 3339 text may be passed.
UtcTime utc(const char* text) { return *vorn_codec::parse_rfc3339(text); }

// Builds one log line as a JSON object; values are pasted in unescaped, so they must not contain
// quotes or backslashes.
std::string line(const char* time, const char* level, const char* category, const char* message = "m") {
  return std::string("{\"timestamp\":\"") + time + "\",\"level\":\"" + level + "\",\"category\":\"" + category +
         "\",\"action\":\"info\",\"message\":\"" + message + "\"}";
}

std::string gunzip(const std::string& data) {
  z_stream z{};
  // Window bits 15 + 16 makes zlib expect a gzip wrapper.
  inflateInit2(&z, 15 + 16);
  // One inflate call with Z_FINISH must reach the stream end, so the decompressed text must fit
  // this 1 MiB buffer; otherwise the expectation below fails.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out trims the buffer to the bytes actually produced.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests apart.
    dir = fs::temp_directory_path() / ("vorn-export-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes leftovers from an earlier run with the same pid and name before recreating the
    // directory.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path write_log(const std::string& content) {
    std::ofstream(dir / "vorn.log", std::ios::binary) << content;
    return dir / "vorn.log";
  }
  ExportOptions options() {
    ExportOptions o;
    o.log_file = dir / "vorn.log";
    o.output = dir / "out.json.gz";
    return o;
  }
  fs::path dir;
};

// The counter is shared through shared_ptr, so every copy of the returned reader sees the same
// count: the first prompt gets first, every later one second.
PasswordReader passwords(std::string first, std::string second) {
  auto n = std::make_shared<int>(0);
  return [=](std::string_view) -> std::expected<vorn_wallet::SecretString, ExportError> {
    return vorn_wallet::SecretString((*n)++ == 0 ? first : second);
  };
}

TEST(ExportParse, Times) {
  const UtcTime now = utc("2024-06-15T12:00:00Z");
  // Relative times count back from now, so a leading minus moves forward: "-1d" from
  // 2024-06-15T12:00Z gives 2024-06-16T12:00Z, and "2w" gives 14 days earlier. An offset date-time
  // is converted to UTC.
  const std::pair<const char*, const char*> good[] = {
      {"1h", "2024-06-15T11:00:00Z"},  {"+1h", "2024-06-15T11:00:00Z"}, {"  1h ", "2024-06-15T11:00:00Z"},
      {"-1d", "2024-06-16T12:00:00Z"}, {"30m", "2024-06-15T11:30:00Z"}, {"2w", "2024-06-01T12:00:00Z"},
      {"2024-01-01", "2024-01-01T00:00:00Z"}, {"2024-01-01T10:00:00+02:00", "2024-01-01T08:00:00Z"},
      {"1677-09-22", "1677-09-22T00:00:00Z"}, {"2262-04-11", "2262-04-11T00:00:00Z"},
  };
  for (const auto& [text, want] : good) {
    auto t = parse_time(text, now);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(vorn_codec::format_rfc3339(*t), want) << text;
  }
  // Units are lower case only, and a date may not carry a trailing space, though a duration may
  // have surrounding spaces. An overflowing count fails, and so do dates outside 1677-09-22 to
  // 2262-04-11, each with the same message as malformed text.
  for (const char* bad : {"1H", "1y", "2024-01-01 ", "h", "99999999999999999999d", "2024-02-30",
                          "2300-01-01", "2262-04-12", "1677-09-21", "0000-01-01", "9999-12-31"}) {
    auto t = parse_time(bad, now);
    ASSERT_FALSE(t) << bad;
    EXPECT_EQ(t.error().to_string(),
              std::string("Invalid time format: '") + bad + "' (expected: 1h, 7d, 30m, or ISO 8601 date/datetime)");
  }
}

TEST(ExportParse, LevelsAndCategories) {
  EXPECT_EQ(parse_level("WARNING"), LogLevel::Warn);
  EXPECT_EQ(parse_level("Error"), LogLevel::Error);
  auto off = parse_level("off");
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().debug(), "InvalidLevel(\"'off' (valid: debug, info, warn, error)\")");
  EXPECT_EQ(parse_category("SLK"), LogCategory::Slk);
  EXPECT_EQ(parse_category("slks").error().to_string(),
            "Invalid category: 'slks' (valid: wallet, slk, request, transaction, system)");
  // Fractional seconds are dropped from the default file name.
  EXPECT_EQ(default_export_filename(utc("2024-03-04T05:06:07.89Z")), "vorn-logs-20240304-050607.json.gz");
}

TEST_F(ExportTest, FiltersCountsAndKeepsLinesAsRead) {
  const std::string a = line("2024-12-31T00:00:00Z", "info", "wallet");
  const std::string b = line("2024-12-31T12:00:00Z", "error", "wallet");
  const std::string c = line("2024-06-01T00:00:00+02:00", "off", "slk");
  // Blank and whitespace-only lines are skipped, the CRLF is stripped from a, and the unparsable
  // line counts as read and filtered: 4 read, 3 exported, 1 filtered.
  write_log(a + "\r\n\n  \n" + b + "\n{broken\n" + c);  // last line without a line feed

  auto all = export_logs(options());
  ASSERT_TRUE(all) << all.error().to_string();
  EXPECT_EQ(all->entries_read, 4u);
  EXPECT_EQ(all->entries_exported, 3u);
  EXPECT_EQ(all->entries_filtered, 1u);
  const auto gz = slurp(dir / "out.json.gz");
  EXPECT_EQ(all->file_size, gz.size());
  // Each exported line ends with a line feed, including c, which had none in the log.
  EXPECT_EQ(gunzip(gz), a + "\n" + b + "\n" + c + "\n");
  // Byte 3 of a gzip header is the flag byte.
  EXPECT_EQ(gz[3], 0);  // no name, comment or extra field
  struct stat st{};
  ASSERT_EQ(::stat((dir / "out.json.gz").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto o = options();
  o.output = dir / "until.gz";
  // The bound is 2024-12-31T00:00:00Z. c, at 2024-06-01T00:00+02:00, is 2024-05-31T22:00Z and
  // falls before it, while a fails the level minimum.
  o.until = *parse_time("2024-12-31");
  o.min_level = LogLevel::Warn;
  auto until = export_logs(o);
  ASSERT_TRUE(until);
  EXPECT_EQ(gunzip(slurp(o.output)), c + "\n");  // "off" passes every minimum; b is after the bound

  o.output = dir / "empty.gz";
  o.since = utc("2025-01-01T00:00:00Z");
  auto none = export_logs(o);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->entries_exported, 0u);
  // An export with nothing left still writes a valid, empty gzip stream.
  EXPECT_EQ(gunzip(slurp(o.output)), "");
}

TEST_F(ExportTest, FailuresAndSafety) {
  auto missing = export_logs(options());
  ASSERT_FALSE(missing);
  // A missing log fails before any output file is made.
  EXPECT_EQ(missing.error().debug(), "LogFileNotFound(\"" + (dir / "vorn.log").string() + "\")");
  EXPECT_FALSE(fs::exists(dir / "out.json.gz"));

  // Invalid UTF-8 fails the whole export with an I/O error, even though the line before it was
  // valid, and no output remains.
  write_log(line("2024-01-01T00:00:00Z", "info", "system") + "\n\xff\xfe\n");
  auto bad_utf8 = export_logs(options());
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error().kind, ExportError::Kind::Io);
  EXPECT_FALSE(fs::exists(dir / "out.json.gz"));

  // The output never goes through a link and never replaces a file.
  write_log(line("2024-01-01T00:00:00Z", "info", "system") + "\n");
  std::ofstream(dir / "victim") << "keep";
  fs::create_symlink(dir / "victim", dir / "out.json.gz");
  auto linked = export_logs(options());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, ExportError::Kind::Io);
  EXPECT_EQ(slurp(dir / "victim"), "keep");
}

TEST_F(ExportTest, EncryptionPasswordChecks) {
  write_log(line("2024-01-01T00:00:00Z", "info", "system") + "\n");
  auto o = options();
  o.encrypt = true;
  auto mismatch = export_logs(o, passwords("short", "different-long"));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().to_string(), "Encryption error: Passwords do not match");
  // The passwords are compared after the gzip file is written, so a mismatch leaves that file in
  // place as plain gzip.
  EXPECT_FALSE(gunzip(slurp(o.output)).empty());  // the gzip file stays

  o.output = dir / "short.gz";
  // Seven characters are one short of the minimum.
  auto shortpw = export_logs(o, passwords("1234567", "1234567"));
  ASSERT_FALSE(shortpw);
  EXPECT_EQ(shortpw.error().to_string(), "Encryption error: Password must be at least 8 characters");

  o.output = dir / "latin1.gz";
  // Four \xe9 bytes become eight bytes (see PasswordBytes), which meets the minimum of 8.
  const std::string latin(password_from_bytes("\xe9\xe9\xe9\xe9\r")->view());
  auto sealed = export_logs(o, passwords(latin, latin));
  ASSERT_TRUE(sealed) << sealed.error().to_string();
  EXPECT_TRUE(sealed->encrypted);
  EXPECT_EQ(sealed->file_size, slurp(o.output).size());
  EXPECT_NE(to_text(*sealed).find("  Encrypted:        yes (AES-256-GCM)\n"), std::string::npos);
}

TEST(PasswordBytes, EditingRules) {
  // DEL and backspace each remove the previous character and do nothing on an empty password; the
  // line feed ends input.
  EXPECT_EQ(password_from_bytes("\x7f" "ab\x08" "c\n")->view(), "ac");
  // Other control bytes are dropped, and a carriage return also ends input.
  EXPECT_EQ(password_from_bytes("a\x03\x1b" "b\r")->view(), "ab");
  // A backspace removes the whole converted character, not one byte of it.
  EXPECT_EQ(password_from_bytes("\xe9\x08x\r")->view(), "x");
  EXPECT_EQ(password_from_bytes("\xe9\r")->view(), "\xc3\xa9");
  // Input with no line end yields no password.
  EXPECT_FALSE(password_from_bytes("no end"));
}

TEST(ExportReportText, Lines) {
  // Fields in order: output, read, exported, filtered, size in bytes, encrypted.
  ExportReport r{"out.gz", 5, 3, 2, 120, false};
  EXPECT_EQ(to_text(r),
            "Export complete:\n  Entries read:     5\n  Entries exported: 3\n  Entries filtered: 2\n"
            "  Output:           out.gz\n  Size:             120 bytes\n");
}

TEST(ExportDispatch, LogFileLocation) {
  Cli cli;
  cli.data_dir = "/some/dir";
  // Without an explicit log file the log is vorn.log in the data directory; an explicit one wins.
  EXPECT_EQ(export_log_file(cli), fs::path("/some/dir/vorn.log"));
  cli.log_file = "/x/y.log";
  EXPECT_EQ(export_log_file(cli), fs::path("/x/y.log"));
}

TEST_F(ExportTest, DispatchChecksFiltersInOrderBeforeWriting) {
  write_log(line("2024-01-01T00:00:00Z", "info", "system") + "\n");
  Cli cli;
  cli.log_file = dir / "vorn.log";
  ExportCommand cmd;
  cmd.output = dir / "o.gz";
  cmd.level = "loud";
  cmd.since = "never";
  // Both the level and since are invalid, but the level is checked first and its error is returned
  // before any output file exists.
  auto r = run_logs_export(cmd, cli, stdout, passwords("", ""));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ExportError::Kind::InvalidLevel);
  EXPECT_FALSE(fs::exists(dir / "o.gz"));

  cmd.level.reset();
  cmd.since.reset();
  std::FILE* out = std::tmpfile();
  ASSERT_TRUE(run_logs_export(cmd, cli, out, passwords("", "")));
  std::rewind(out);
  char buf[512] = {};
  const auto n = std::fread(buf, 1, sizeof buf, out);
  std::fclose(out);
  const std::string printed(buf, n);
  EXPECT_TRUE(printed.starts_with("Export complete:\n"));
  // The report is followed by one extra blank line.
  EXPECT_TRUE(printed.ends_with(" bytes\n\n"));
}

}  // namespace

namespace {

// Two lowercase hex digits per byte, high nibble first: "A" (0x41) becomes "41". This lets
// password bytes outside ASCII pass through the shell command unchanged.
std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// An independent Argon2id + AES-256-GCM + gunzip opens what we wrote.
TEST_F(ExportTest, EncryptedExportOpensWithNodePeer) {
  const std::string entry = line("2024-01-01T00:00:00Z", "info", "system", "caf\xc3\xa9");
  write_log(entry + "\n");
  auto o = options();
  o.encrypt = true;
  const std::string password(password_from_bytes("correct horse \xe9\n")->view());
  auto gz_only = export_logs(ExportOptions{o.log_file, dir / "plain.gz", {}, {}, {}, {}, false});
  ASSERT_TRUE(gz_only);
  auto sealed = export_logs(o, passwords(password, password));
  ASSERT_TRUE(sealed) << sealed.error().to_string();
  // The encrypted file is exactly 44 bytes larger than a plain gzip export of the same log.
  EXPECT_EQ(sealed->file_size, gz_only->file_size + 28 + 16);

  const auto out_file = dir / "opened.txt";
  // The peer reads the encrypted file and the hex password and writes the decrypted text, which
  // must be exactly the original line.
  const std::string cmd = "cd '" VORN_PEERS_DIR "' && node entry_open_export.js '" + o.output.string() + "' " +
                          hex(password) + " > '" + out_file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(out_file), entry + "\n");

  const std::string wrong = "cd '" VORN_PEERS_DIR "' && node entry_open_export.js '" + o.output.string() + "' " +
                            hex("wrong password") + " > /dev/null 2>&1";
  // A wrong password must make the peer exit with a non-zero status.
  EXPECT_NE(std::system(wrong.c_str()), 0);
}

}  // namespace

namespace {

// Lowers this process's file-size limit for one scope; writes past it fail
// (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The current limits are saved so the destructor can restore them; the hard maximum stays
    // unchanged, which lets the soft limit be raised again.
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped{bytes, saved_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace

TEST_F(ExportTest, AFailedWriteLeavesNoFileAndTheNextExportToThatPathWorks) {
  // Messages that do not compress, so the export is far above the limit below.
  std::string log;
  // A xorshift step makes each message 64 hex digits of pseudo-random text, so 3000 lines stay far
  // above 16 KiB after gzip.
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 3000; ++i) {
    std::string message;
    for (int k = 0; k < 4; ++k) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      message += fmt::format("{:016x}", x);
    }
    log += line("2024-01-01T00:00:00Z", "info", "system", message.c_str()) + "\n";
  }
  write_log(log);
  {
    FileSizeLimit limit(16 * 1024);
    auto full = export_logs(options());
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().kind, ExportError::Kind::Io) << full.error().to_string();
  }
  // Neither a truncated export nor a temporary file stays behind.
  std::vector<std::string> left;
  // Only the log may remain.
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"vorn.log"});

  // The same path works once the limit is lifted, so the failed attempt left nothing that blocks
  // it.
  auto again = export_logs(options());
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ(again->entries_exported, 3000u);
  EXPECT_EQ(gunzip(slurp(options().output)), log);
  // An existing file is still never replaced.
  auto over = export_logs(options());
  // A third export to the now existing file is refused with file_exists, and the file keeps the
  // second export's content.
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().io, std::errc::file_exists);
  // The refusal names the file and what to do about it.
  EXPECT_EQ(over.error().debug(),
            "\"" + options().output.string() + ": the file exists; choose another name with "
            "`vorn logs export -o <OUTPUT>` or move it away\"");
  EXPECT_EQ(gunzip(slurp(options().output)), log);
}
