// The parse result of one agent command line, `vorn link <group> <command> ...`.
// Values stay as typed: amounts, addresses, tokens and URIs are plain text that
// the daemon judges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "link/run_mcp.hpp"
#include "proto/slk_grant_input.hpp"

namespace vorn_link::cli {

struct WalletCommand {
  struct List {
    std::optional<std::string> slk;
    bool operator==(const List&) const = default;
  };
  struct Receive {
    std::string wallet;
    std::optional<std::string> slk;
    bool operator==(const Receive&) const = default;
  };
  struct Send {
    std::string wallet;
    std::string recipient;
    std::string amount;
    std::optional<std::string> slk;
    bool operator==(const Send&) const = default;
  };
  struct Details {
    std::string wallet;
    std::optional<std::string> slk;
    bool operator==(const Details&) const = default;
  };
  struct Balance {
    std::string wallet;
    std::optional<std::string> slk;
    bool operator==(const Balance&) const = default;
  };
  struct Transactions {
    std::string wallet;
    std::optional<std::string> direction;
    std::optional<std::string> min_amount;
    std::optional<std::string> max_amount;
    std::optional<std::string> counterparty;
    std::optional<std::string> token_mint;
    std::optional<std::int64_t> after;
    std::optional<std::int64_t> before;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;
    std::optional<std::string> slk;
    bool operator==(const Transactions&) const = default;
  };
  struct TokenList {
    std::string wallet;
    std::optional<std::string> slk;
    bool operator==(const TokenList&) const = default;
  };
  struct TokenSend {
    std::string wallet;
    std::string mint;
    std::string recipient;
    std::string amount;
    std::optional<std::string> slk;
    bool operator==(const TokenSend&) const = default;
  };
  struct Swap {
    std::string wallet;
    std::string input_mint;
    std::string output_mint;
    std::string amount;
    std::optional<std::uint16_t> slippage_bps;
    std::optional<std::string> platform;
    std::optional<std::string> slk;
    bool operator==(const Swap&) const = default;
  };

  std::variant<List, Receive, Send, Details, Balance, Transactions, TokenList, TokenSend, Swap> kind;
  bool operator==(const WalletCommand&) const = default;
};

struct SlkCommand {
  // The grant as the flags give it; the command line has no per-mint limits.
  struct Request : zere_zover::SlkGrantInput {
    std::string name;
    std::vector<std::string> wallets;
    std::uint64_t duration = 0;
    bool operator==(const Request&) const = default;
  };
  // The token argument; none when it comes from outside the command line
  // (VORN_SLK, VORN_SLK_FD, VORN_SLK_FILE).
  struct Info {
    std::optional<std::string> token;
    bool operator==(const Info&) const = default;
  };
  struct Revoke {
    std::optional<std::string> token;
    bool operator==(const Revoke&) const = default;
  };

  std::variant<Request, Info, Revoke> kind;
  bool operator==(const SlkCommand&) const = default;
};

struct AddressBookCommand {
  struct List {
    std::optional<std::string> slk;
    bool operator==(const List&) const = default;
  };
  struct Add {
    std::string name;
    std::string address;
    std::string network = "solana";
    std::optional<std::string> memo;
    std::optional<std::string> slk;
    bool operator==(const Add&) const = default;
  };

  std::variant<List, Add> kind;
  bool operator==(const AddressBookCommand&) const = default;
};

// WalletConnect pairings as the agent sees them (not the daemon actor's commands).
struct WcCommand {
  struct Connect {
    std::string uri;
    bool operator==(const Connect&) const = default;
  };
  struct Sessions {
    bool operator==(const Sessions&) const = default;
  };
  struct Disconnect {
    std::string session;
    bool operator==(const Disconnect&) const = default;
  };

  std::variant<Connect, Sessions, Disconnect> kind;
  bool operator==(const WcCommand&) const = default;
};

struct Command {
  // The bridge itself; never run as a one-shot command.
  struct Serve {
    TransportMode mode = TransportMode::Stdio;
    std::string bind{kDefaultHttpBind};
    bool operator==(const Serve&) const = default;
  };

  std::variant<Serve, WalletCommand, SlkCommand, AddressBookCommand, WcCommand> kind;
  bool operator==(const Command&) const = default;
};

}  // namespace vorn_link::cli
