// Why a daemon reply could not be read into the record it should carry.
#pragma once

#include <expected>
#include <string>

namespace zere_zover {

struct ReplyReadError {
  std::string record;   // what the reply should have been: "WalletResponse", "list of WalletResponse"
  std::string message;  // the reader's own text: "missing field `name`"

  // "The daemon's reply could not be read (WalletResponse: missing field `name`)"
  std::string to_string() const { return "The daemon's reply could not be read (" + record + ": " + message + ")"; }
  friend bool operator==(const ReplyReadError&, const ReplyReadError&) = default;
};

// A record read from a reply, or why it could not be.
template <class T>
using ReplyRead = std::expected<T, ReplyReadError>;

}  // namespace zere_zover
