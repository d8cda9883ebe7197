// One handler per client action, each taking the state guard its action needs.
#pragma once

#include "daemon/dispatch_support.hpp"

namespace dadur::client_listener {

// Each use declares one overload of handle for one action, taking the client context, the request
// id by value and that action's alternative of DaemonAction, and returning an awaitable reply; a
// caller picks the handler by the static type of the action it holds. The list below therefore has
// one entry per action that gets a reply here, and an action with no entry has no handle overload.
// The macro is undefined at the end of the header so its name goes no further than these
// declarations.
#define VORN_DAEMON_HANDLER(Action) \
  Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::Action& action);

// Wallets
VORN_DAEMON_HANDLER(WalletList)
VORN_DAEMON_HANDLER(WalletDetails)
VORN_DAEMON_HANDLER(WalletCreate)
VORN_DAEMON_HANDLER(WalletImport)
VORN_DAEMON_HANDLER(WalletDelete)
VORN_DAEMON_HANDLER(WalletBalance)
VORN_DAEMON_HANDLER(WalletSend)
VORN_DAEMON_HANDLER(WalletTokenList)
VORN_DAEMON_HANDLER(WalletTokenSend)
VORN_DAEMON_HANDLER(WalletSwap)
VORN_DAEMON_HANDLER(WalletTransactions)
VORN_DAEMON_HANDLER(UnlockWallet)
VORN_DAEMON_HANDLER(WalletUpdateSettings)
VORN_DAEMON_HANDLER(WalletRename)
VORN_DAEMON_HANDLER(WalletExportSeed)
VORN_DAEMON_HANDLER(WalletChangeProtection)
VORN_DAEMON_HANDLER(WalletCloseTokenAccount)
VORN_DAEMON_HANDLER(WalletPin)
VORN_DAEMON_HANDLER(WalletAirdrop)
// Keys, requests, contacts
VORN_DAEMON_HANDLER(SlkCreate)
VORN_DAEMON_HANDLER(SlkList)
VORN_DAEMON_HANDLER(SlkDetails)
VORN_DAEMON_HANDLER(SlkRevoke)
VORN_DAEMON_HANDLER(SlkDelete)
VORN_DAEMON_HANDLER(SlkUsageHistory)
VORN_DAEMON_HANDLER(ApproveRequest)
VORN_DAEMON_HANDLER(DenyRequest)
VORN_DAEMON_HANDLER(DeleteRequest)
VORN_DAEMON_HANDLER(ListRequests)
VORN_DAEMON_HANDLER(AddressBookList)
VORN_DAEMON_HANDLER(AddressBookAdd)
VORN_DAEMON_HANDLER(AddressBookUpdate)
VORN_DAEMON_HANDLER(AddressBookDelete)
// Logs, settings, relay, daemon
VORN_DAEMON_HANDLER(GetLogs)
VORN_DAEMON_HANDLER(GetSettings)
VORN_DAEMON_HANDLER(UpdateSettings)
VORN_DAEMON_HANDLER(UpdateRpcOverrides)
VORN_DAEMON_HANDLER(RelayEnable)
VORN_DAEMON_HANDLER(RelayDisable)
VORN_DAEMON_HANDLER(RelayStatus)
VORN_DAEMON_HANDLER(DaemonStatus)
VORN_DAEMON_HANDLER(DaemonShutdown)
VORN_DAEMON_HANDLER(Subscribe)
// WalletConnect
VORN_DAEMON_HANDLER(WcConnect)
VORN_DAEMON_HANDLER(WcDisconnect)
VORN_DAEMON_HANDLER(WcApproveProposal)
VORN_DAEMON_HANDLER(WcRejectProposal)
VORN_DAEMON_HANDLER(WcSessionList)
VORN_DAEMON_HANDLER(WcProposalList)

#undef VORN_DAEMON_HANDLER

}  // namespace dadur::client_listener
