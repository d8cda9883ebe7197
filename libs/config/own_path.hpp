// The installation's directories (data, configuration) and the files in them
// (vorn.db and its journals, vorn.log, config.toml) belong to the user who runs
// vorn, as a socket directory does: one that another user owns, or that other
// users may write, is refused with a text that names the path, its owner and
// mode, and a fix that harms nothing. So is a place another user could swap for
// one of theirs (a directory on the way that they may change: steady_path.hpp).
// What is missing passes when the directory it would be made in is steady: it
// is created private later. Checking never changes anything: only the process
// that writes a file narrows its mode (narrow_own_file).
#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vorn_config {

// How to choose another place, for the texts below: the root option, its
// value as its help names it, and the environment variable that stands for it
// (none when no variable does).
struct OtherPlace {
  std::string_view option;
  std::string_view value;
  std::string_view variable;
};
inline constexpr OtherPlace kOtherDataDir{"--data-dir", "<DATA_DIR>", "VORN_DATA_DIR"};
inline constexpr OtherPlace kOtherConfigDir{"--config-dir", "<CONFIG_DIR>", "VORN_CONFIG_DIR"};
inline constexpr OtherPlace kOtherLogFile{"--log-file", "<LOG_FILE>", "VORN_LOG_FILE"};
// For the log the settings name: the option chooses another.
inline constexpr OtherPlace kOtherSettingsLog{"--log-file", "<LOG_FILE>", {}};

// What follows "choose another with": the whole command, then the variable
// ("`vorn --data-dir <DATA_DIR> daemon` or VORN_DATA_DIR").
std::string ways_to_choose(const OtherPlace& elsewhere);

// `what` names the place in the text ("data directory"); `elsewhere` says how
// to choose another. A symbolic link is the user's arrangement and is followed
// (the directory it leads to is judged), unless another user owns the link
// itself. Root is told to run vorn as the owner only of that user's own
// private directory.
std::expected<void, std::string> check_own_dir(const std::filesystem::path& dir, std::string_view what,
                                               const OtherPlace& elsewhere);

// A file is never reached through a symbolic link; the directories above it may be.
std::expected<void, std::string> check_own_file(const std::filesystem::path& file, std::string_view what,
                                                const OtherPlace& elsewhere);

// The refusal check_own_file gives for a file found at `file` with metadata
// `st` (from lstat, or from the descriptor it was opened as); none when it is
// the user's own. For a reader that judges what it opened.
std::optional<std::string> own_file_refusal(const std::filesystem::path& file, const struct stat& st,
                                            std::string_view what, const OtherPlace& elsewhere);

// Whether this user could move `entry` out of its directory (rename it): the
// directory lets them write, and is not sticky unless the entry or it is theirs.
bool user_can_move(const std::filesystem::path& entry);

// Why read_own_file read nothing: the system's error (ENOENT: not there), or
// the refusal of what it opened.
struct OwnFileReadError {
  std::error_code os_error;
  std::optional<std::string> refusal;
};

// The whole content of a file of the user's own, opened once (never through a
// symbolic link, never waiting on a pipe or terminal) and judged by that
// descriptor as check_own_file judges: what is read is what was judged. Only
// a regular file is read (EISDIR for a directory, EINVAL for anything else).
std::expected<std::string, OwnFileReadError> read_own_file(const std::filesystem::path& file, std::string_view what,
                                                           const OtherPlace& elsewhere);

// For the process that writes the file: a regular file of ours that others may
// read (not write) is narrowed to 0600 by its path, through no descriptor of it
// (closing one would drop the POSIX locks SQLite holds on the file).
void narrow_own_file(const std::filesystem::path& file);

// A name of one of this process's own descriptors (/dev/stderr leads to
// /proc/self/fd/2), through links of the user's or the system's: what the
// caller's shell opened for it.
bool names_own_descriptor(const std::filesystem::path& file);

// The number of that descriptor (/dev/stdin: 0), when the name leads to one.
std::optional<int> own_descriptor_number(const std::filesystem::path& file);

// The activity log may be a stream the user names rather than a file: a
// character device (/dev/null, a terminal; only root makes those), a pipe or
// socket of ours, also through a link of the user's or the system's, or one of
// the process's own descriptors (/dev/stderr, whatever the shell opened). It is
// used as it is: nothing is read back from it, nothing there is narrowed.
bool is_log_stream(const std::filesystem::path& file);

// check_own_file for the activity log ("activity log"), which must also lie
// where no other user can swap it (steady_path.hpp); a stream passes.
std::expected<void, std::string> check_log_file(const std::filesystem::path& file, const OtherPlace& elsewhere);

}  // namespace vorn_config
