// What one agent command sends: its request, whether it may carry a key token,
// and which answer it expects.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "link/cli_command.hpp"
#include "proto/mcp_request.hpp"

namespace vorn_link::cli {

struct Outgoing {
  zere_zover::McpRequest request;
  // The wallet and address-book commands go through the keyed client call: with
  // a token (an empty one too) as an envelope, else bare.
  bool keyed = false;
  std::optional<std::string> slk;
  std::string_view expected;  // the reply "type" the command renders
};

// A fresh version-4 UUID in its hyphenated lower-case form.
std::string new_request_id();

// Values are copied as typed. A key token `slk info` and `slk revoke` were not
// given comes from outside the command line (ambient_key_token). The error is
// the line to show: for `serve`, which is not a one-shot command, and for a
// token given nowhere.
std::expected<Outgoing, std::string> build_request(const Command& command, std::string request_id);

}  // namespace vorn_link::cli
