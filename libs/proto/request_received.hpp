// The data of a request_received event, as request_received_event writes it,
// and its reader, apart from the reply records: the interface's event loop
// reads it.
#pragma once

#include <string>

#include "json/value.hpp"
#include "proto/reply_read_error.hpp"

namespace zere_zover {

struct RequestReceivedData {
  std::string action;
  std::string description;
  std::string request_id;
};

// Strict as every reply reader (proto/daemon_records_read.hpp).
ReplyRead<RequestReceivedData> read_request_received(const vorn_json::Value& v);

}  // namespace zere_zover
