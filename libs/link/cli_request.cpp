/*
 * Turns a parsed Command into the request sent to the TUI, together with a flag, a token taken
 * from --slk and the reply tag that render_outcome must expect. Wallet and address-book requests
 * go through keyed, which sets the flag and carries the token; slk and wc requests go through
 * bare, which clears the flag and sends no token. `slk info` and `slk revoke` take the token from
 * their argument, else from ambient_key_token, and fail with kNoKeyTokenText when neither exists.
 * `serve` yields an error because it is not sent as one request.
 */
#include "link/cli_request.hpp"

#include <utility>

#include "codec/uuid.hpp"
#include "link/key_token.hpp"

namespace vorn_link::cli {
namespace {

using zere_zover::McpRequest;
using zere_zover::TxFilter;

// Sets the flag and carries the --slk token, which may be absent.
Outgoing keyed(McpRequest::Kind kind, std::optional<std::string> slk, std::string_view expected) {
  return Outgoing{McpRequest{std::move(kind)}, true, std::move(slk), expected};
}

// Clears the flag and never carries a token.
Outgoing bare(McpRequest::Kind kind, std::string_view expected) {
  return Outgoing{McpRequest{std::move(kind)}, false, std::nullopt, expected};
}

// No filter at all unless one of its options was given.
std::optional<TxFilter> history_filter(const WalletCommand::Transactions& t) {
  // Positional aggregate initialization, so this order must follow TxFilter's members; the
  // comparison with a default TxFilter then drops the filter when no option was given.
  TxFilter f{t.direction, t.min_amount, t.max_amount, t.counterparty, t.token_mint,
             t.after,     t.before,     t.limit,      t.offset};
  if (f == TxFilter{}) return std::nullopt;
  return f;
}

Outgoing wallet_request(const WalletCommand& c, std::string id) {
  using W = WalletCommand;
  using R = McpRequest;
  // The request id is copied into whichever request the alternative builds.
  return std::visit(
      [&](const auto& cmd) -> Outgoing {
        using T = std::decay_t<decltype(cmd)>;
        if constexpr (std::is_same_v<T, W::List>) {
          return keyed(R::WalletList{id}, cmd.slk, "wallet_list");
        } else if constexpr (std::is_same_v<T, W::Receive>) {
          return keyed(R::WalletReceive{id, cmd.wallet}, cmd.slk, "wallet_address");
        } else if constexpr (std::is_same_v<T, W::Send>) {
          return keyed(R::WalletSend{id, cmd.wallet, cmd.recipient, cmd.amount}, cmd.slk, "transaction_result");
        } else if constexpr (std::is_same_v<T, W::Details>) {
          return keyed(R::WalletDetails{id, cmd.wallet}, cmd.slk, "wallet_details");
        } else if constexpr (std::is_same_v<T, W::Balance>) {
          return keyed(R::WalletBalance{id, cmd.wallet}, cmd.slk, "wallet_balance");
        } else if constexpr (std::is_same_v<T, W::Transactions>) {
          return keyed(R::WalletTransactions{id, cmd.wallet, history_filter(cmd)}, cmd.slk, "wallet_transactions");
        } else if constexpr (std::is_same_v<T, W::TokenList>) {
          return keyed(R::WalletTokenList{id, cmd.wallet}, cmd.slk, "token_list");
        } else if constexpr (std::is_same_v<T, W::TokenSend>) {
          return keyed(R::WalletTokenSend{id, cmd.wallet, cmd.mint, cmd.recipient, cmd.amount}, cmd.slk,
                       "token_transaction_result");
        } else {
          // Swap is the only alternative left.
          return keyed(R::WalletSwap{id, cmd.wallet, cmd.input_mint, cmd.output_mint, cmd.amount, cmd.slippage_bps,
                                     cmd.platform},
                       cmd.slk, "swap_result");
        }
      },
      c.kind);
}

// The token argument, else the one given outside the command line.
std::expected<std::string, std::string> token_to_look_up(const std::optional<std::string>& argument) {
  // An explicit argument takes precedence over the ambient token.
  if (argument) return *argument;
  if (const auto& ambient = ambient_key_token()) return *ambient;
  return std::unexpected(std::string(kNoKeyTokenText));
}

std::expected<Outgoing, std::string> slk_request(const SlkCommand& c, std::string id) {
  if (const auto* info = std::get_if<SlkCommand::Info>(&c.kind)) {
    auto token = token_to_look_up(info->token);
    if (!token) return std::unexpected(token.error());
    return bare(McpRequest::GetSlkInfo{id, std::move(*token)}, "slk_info");
  }
  if (const auto* revoke = std::get_if<SlkCommand::Revoke>(&c.kind)) {
    auto token = token_to_look_up(revoke->token);
    if (!token) return std::unexpected(token.error());
    return bare(McpRequest::SlkRevoke{id, std::move(*token)}, "slk_revoked");
  }
  const auto& r = std::get<SlkCommand::Request>(c.kind);
  // The grant fields of the parsed request are read through this SlkGrantInput view.
  const zere_zover::SlkGrantInput& grant = r;
  // Sent bare: this request asks for a new key token rather than presenting one.
  McpRequest::RequestSlk out{grant, std::move(id), r.name, r.wallets, r.duration};
  return bare(std::move(out), "slk_created");
}

Outgoing address_book_request(const AddressBookCommand& c, std::string id) {
  if (const auto* list = std::get_if<AddressBookCommand::List>(&c.kind)) {
    return keyed(McpRequest::AddressBookList{id}, list->slk, "address_book_entries");
  }
  const auto& a = std::get<AddressBookCommand::Add>(c.kind);
  return keyed(McpRequest::AddressBookAdd{id, a.name, a.address, a.network, a.memo}, a.slk, "address_book_entry");
}

Outgoing wc_request(const WcCommand& c, std::string id) {
  if (const auto* connect = std::get_if<WcCommand::Connect>(&c.kind)) {
    return bare(McpRequest::WcConnect{id, connect->uri}, "wc_connect_result");
  }
  if (const auto* disconnect = std::get_if<WcCommand::Disconnect>(&c.kind)) {
    return bare(McpRequest::WcDisconnect{id, disconnect->session}, "wc_disconnect_result");
  }
  return bare(McpRequest::WcSessions{id}, "wc_session_list");
}

}  // namespace

// A fresh random UUID in text form for each request.
std::string new_request_id() { return vorn_codec::to_string(vorn_codec::uuid_v4()); }

std::expected<Outgoing, std::string> build_request(const Command& command, std::string request_id) {
  if (const auto* w = std::get_if<WalletCommand>(&command.kind)) return wallet_request(*w, std::move(request_id));
  if (const auto* s = std::get_if<SlkCommand>(&command.kind)) return slk_request(*s, std::move(request_id));
  if (const auto* a = std::get_if<AddressBookCommand>(&command.kind)) {
    return address_book_request(*a, std::move(request_id));
  }
  if (const auto* w = std::get_if<WcCommand>(&command.kind)) return wc_request(*w, std::move(request_id));
  // Only Serve remains, which runs as a server and has no single request to build.
  return std::unexpected(std::string("serve is not a one-shot command"));
}

}  // namespace vorn_link::cli
