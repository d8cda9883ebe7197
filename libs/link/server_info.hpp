// Who the bridge says it is when an agent initialises.
#pragma once

#include <string_view>

namespace vorn_link {

// The MCP protocol revision the bridge names to agents when they initialise.
inline constexpr std::string_view kProtocolVersion = "2025-03-26";
// The server name agents see beside kServerVersion when they initialise.
inline constexpr std::string_view kServerName = "vorn-link";
// The bridge's own version as agents know it, apart from the executable's
// `vorn --version`: agents may match on it.
inline constexpr std::string_view kServerVersion = "0.1.5-dev";

// Usage guidance handed to the agent on initialise, with a sentence per tool naming the tool as
// agents call it, so an added or renamed tool needs its sentence changed here too; it also tells
// the agent that a short-lived key lets wallet operations within its scope skip approval in the
// TUI.
inline constexpr std::string_view kInstructions =
    "VORN: Human-in-the-loop authorization for AI agents with SLK support. Use 'wallet_list' to list wallets "
    "(requires TUI approval to select which wallets to expose). Use 'wallet_details' to get wallet name, address, "
    "and network. Use 'wallet_balance' to get SOL and token balances (triggers RPC refresh). Use 'wallet_receive' "
    "to get a wallet's receive address (use wallet ID from wallet_list). Use 'wallet_send' to send funds (use wallet "
    "ID from wallet_list). Use 'wallet_transactions' to get transaction history with optional filters. Use "
    "'wallet_token_list' to list SPL tokens. Use 'wallet_token_send' to send SPL tokens. Use 'wallet_swap' to swap "
    "tokens via DEX (Jupiter/Raydium). Provide input/output tokens as mint addresses or symbols. Use "
    "'address_book_list' to list saved contacts. Use 'address_book_add' to add a contact. Use 'request_slk' to "
    "request a Short Lived Key (SLK) for autonomous wallet operations. Use 'get_slk_info' to check an SLK's status, "
    "remaining budget, expiry, wallets, and permissions. Use 'slk_revoke' to revoke an active SLK (no approval "
    "needed). Use 'wallet_connect' to initiate WalletConnect pairing with a DApp URI (human approves session "
    "proposal in TUI). Use 'wallet_sessions' to list active WalletConnect sessions. Use 'wallet_disconnect' to "
    "disconnect a WalletConnect session. With SLK, wallet operations bypass TUI approval within the SLK's scope.";

}  // namespace vorn_link
