// A daemon process over its own data directory, driven through its client
// socket as the interfaces drive it, and what its database file holds after.
#pragma once

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "core/debug_text.hpp"
#include "core/shell_word.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"

namespace dadur::test {

struct DataDirDaemon {
  // `extra_env`: further NAME=value entries of the daemon's environment.
  DataDirDaemon(const std::filesystem::path& root, const std::string& name, const std::filesystem::path& data,
                const std::vector<std::string>& extra_env = {})
      : sockets(root / ("s-" + name)) {
    ProcessOptions options = data_dir_options(root, name, data);
    options.extra_env.insert(options.extra_env.end(), extra_env.begin(), extra_env.end());
    process.emplace(std::vector<std::string>{"daemon", "--socket-dir", sockets.string()}, options);
  }
  // The words after `vorn` of a command a refusal printed, run as they are
  // (with VORN_DATA_DIR still `data`): its socket directory comes from the
  // environment, as a shell's would give it.
  struct Printed {
    std::vector<std::string> words;
  };
  DataDirDaemon(const std::filesystem::path& root, const std::string& name, const std::filesystem::path& data,
                Printed printed)
      : sockets(root / ("s-" + name)) {
    ProcessOptions options = data_dir_options(root, name, data);
    options.extra_env.push_back("VORN_SOCKET_DIR=" + sockets.string());
    process.emplace(std::move(printed.words), options);
  }
  bool serving() {
    return eventually(
        [&] { return command_at(sockets / "vorn.sock", zere_zover::DaemonAction{Action::DaemonStatus{}}).has_value(); },
        std::chrono::seconds(60));
  }
  vorn_json::Value ok(zere_zover::DaemonAction action) { return ok_data_at(sockets / "vorn.sock", std::move(action)); }
  std::vector<std::string> wallet_names() {
    std::vector<std::string> names;
    const vorn_json::Value list = ok(Action{Action::WalletList{}});
    if (!list.is_array()) {
      ADD_FAILURE() << "no wallet list: " << vorn_json::to_compact(list);
      return names;
    }
    for (const auto& w : list.items()) {
      const vorn_json::Value* name = w.find("name");
      EXPECT_NE(name, nullptr) << vorn_json::to_compact(w);
      if (name != nullptr) names.push_back(name->as_string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void create_wallet(const std::string& name) { ok(Action{Action::WalletCreate{name, std::nullopt, "solana"}}); }
  // No chain answers here: what it holds is unread, so its name is typed.
  void delete_wallet(const std::string& name) { ok(Action{Action::WalletDelete{name, std::nullopt, std::nullopt, name}}); }
  // A contact with a note of `note_bytes` bytes (a long one grows the file).
  void add_contact(const std::string& name, std::size_t note_bytes) {
    ok(Action{Action::AddressBookAdd{name, unused_address(), std::nullopt, std::string(note_bytes, 'n')}});
  }
  // A valid address no contact of this process has yet: 30 zero bytes and two more.
  static std::string unused_address() {
    static constexpr std::string_view kDigits = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    static std::atomic<std::size_t> next{0};
    const std::size_t n = next++;
    return std::string(30, '1') + kDigits[5 + (n / 58) % 53] + kDigits[n % 58];
  }
  std::vector<std::string> contact_names() {
    std::vector<std::string> names;
    const vorn_json::Value list = ok(Action{Action::AddressBookList{}});
    for (const auto& c : list.items())
      if (const vorn_json::Value* name = c.find("name")) names.push_back(name->as_string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A clean stop (SIGTERM runs the daemon's shutdown).
  void stop() {
    ASSERT_EQ(::kill(process->pid(), SIGTERM), 0);
    ASSERT_EQ(process->wait_exit(std::chrono::seconds(60)), 0) << process->stderr_text();
  }
  void kill() {
    ASSERT_EQ(::kill(process->pid(), SIGKILL), 0);
    ASSERT_EQ(process->wait_exit(std::chrono::seconds(60)), -SIGKILL);
  }
  std::filesystem::path sockets;
  std::optional<VornProcess> process;
};

// PRAGMA integrity_check of a database file nobody serves.
inline std::string integrity_of(const std::filesystem::path& db) {
  auto conn = vorn_db::Connection::open(db);
  EXPECT_TRUE(conn);
  if (!conn) return "(not opened)";
  auto text = vorn_db::query_optional(*conn, "PRAGMA integrity_check", [](vorn_db::Statement&) {},
                                      [](const vorn_db::Statement& s) { return s.text_at(0); });
  EXPECT_TRUE(text && *text);
  return text && *text ? **text : "(no answer)";
}

inline std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The commands printed after the "Error: " line, each on its own line, as
// the human pastes them.
inline std::vector<std::string> commands_after_error(const std::string& err) {
  std::vector<std::string> commands;
  auto at = err.find("Error: ");
  if (at == std::string::npos) return commands;
  at = err.find('\n', at);
  while (at != std::string::npos && at + 1 < err.size()) {
    const auto end = err.find('\n', at + 1);
    commands.push_back(err.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    at = end;
  }
  return commands;
}

// Runs each command as printed, in order; false at the first that fails.
inline bool run_as_printed(const std::vector<std::string>& commands) {
  for (const auto& command : commands) {
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "failed: " << command;
      return false;
    }
  }
  return !commands.empty();
}

// The command a refusal's text gives to copy, between `intro` and `outro`.
inline std::string command_in(const std::string& text, const std::string& intro, const std::string& outro) {
  const auto start = text.find(intro);
  if (start == std::string::npos) return {};
  const auto end = text.find(outro, start + intro.size());
  if (end == std::string::npos) return {};
  return text.substr(start + intro.size(), end - start - intro.size());
}

// The words of `command` as printed ("vorn --data-dir <COPY> daemon"), after
// its first, which must be `vorn`, each `placeholder` replaced by `value`.
inline std::vector<std::string> words_after_vorn(const std::string& command, const std::string& placeholder,
                                                 const std::string& value) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word == placeholder ? value : word);
  EXPECT_FALSE(words.empty() || words.front() != "vorn") << command;
  if (!words.empty()) words.erase(words.begin());
  return words;
}

// The database's own data directory `data`: a start there is refused for the
// write-ahead log beside vorn.db, naming both files, changing and deleting
// nothing; with the log and its index set aside by the command the text
// gives (as the README's restore steps say), the daemon then serves exactly
// `names`, from a whole file, and the log is still there, set aside.
inline void expect_log_refused_then_served(const std::filesystem::path& root, const std::filesystem::path& data,
                                           const std::vector<std::string>& names) {
  const auto db = data / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal"), shm = std::filesystem::path(db.string() + "-shm");
  const std::string before = file_bytes(db), log_before = file_bytes(wal);
  std::vector<std::string> set_aside;
  {
    DataDirDaemon refused(root, "refused", data);
    ASSERT_EQ(refused.process->wait_exit(std::chrono::seconds(60)), 1) << "served the log over the file";
    const std::string err = refused.process->stderr_text();
    // The error line is the message's debug form: a quote in a path comes out escaped there.
    const std::string said = vorn_core::debug_quote("the write-ahead log " + wal.string() +
                                                    " was not written on the database now in " + db.string());
    EXPECT_NE(err.find(said.substr(1, said.size() - 2)), std::string::npos) << err;
    EXPECT_NE(err.find("nothing was changed, and both are kept as they are"), std::string::npos) << err;
    set_aside = commands_after_error(err);
    ASSERT_EQ(set_aside.size(), 2u) << err;
    EXPECT_TRUE(set_aside[0].starts_with("mkdir ")) << err;
    EXPECT_TRUE(set_aside[1].starts_with("mv " + vorn_core::shell_word(wal.string()) +
                                         (std::filesystem::exists(shm) ? " " + vorn_core::shell_word(shm.string()) : "") +
                                         " "))
        << err;
  }
  EXPECT_TRUE(file_bytes(db) == before) << "the refused start changed the file";
  EXPECT_TRUE(file_bytes(wal) == log_before) << "the refused start changed the log";
  ASSERT_TRUE(run_as_printed(set_aside));
  EXPECT_FALSE(std::filesystem::exists(wal));
  // The log is kept where the commands put it, whole: the one new folder beside the file.
  std::optional<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(data))
    if (entry.is_directory() && entry.path().filename().string().starts_with("vorn.db-log-set-aside-")) aside = entry.path();
  ASSERT_TRUE(aside.has_value());
  EXPECT_TRUE(file_bytes(*aside / wal.filename()) == log_before) << *aside;
  DataDirDaemon after(root, "after", data);
  ASSERT_TRUE(after.serving()) << after.process->stderr_text();
  EXPECT_EQ(after.wallet_names(), names);
  after.stop();
  EXPECT_EQ(integrity_of(db), "ok");
}

}  // namespace dadur::test
