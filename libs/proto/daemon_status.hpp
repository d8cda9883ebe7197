// The daemon's answer to DaemonStatus, apart from the other records: the
// interface asks for it at start and on every reconnection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/value.hpp"
#include "proto/reply_read_error.hpp"

namespace zere_zover {

struct DaemonStatusResponse {
  std::string status = "running";
  std::uint32_t pid = 0;
  std::string device_name;
  // What the human must know about the database ("N records could not be
  // read ..."); the member is left out when there is nothing.
  std::optional<std::string> storage_notice;
  // The database file the daemon serves: its path as the daemon opened it
  // (made absolute), for messages, and the file's device and inode, which an
  // interface that reads the database itself compares with the file it opened.
  std::string database;
  std::uint64_t database_device = 0;
  std::uint64_t database_inode = 0;
};

vorn_json::Value to_value(const DaemonStatusResponse& r);
// Strict as every reply reader (proto/daemon_records_read.hpp).
ReplyRead<DaemonStatusResponse> read_daemon_status(const vorn_json::Value& v);

}  // namespace zere_zover
