// Sends whose answer was lost with the connection to the daemon, and sends the
// daemon settled: once it is back, or as soon as it settles one, the tab says
// how the send ended, as the daemon's kept sends record it, and reads the
// wallet's balance again.
#pragma once

#include <string>

#include "codec/uuid.hpp"
#include "proto/daemon_messages.hpp"
#include "tui/wallets/wallets_tab.hpp"

namespace vorn::tui {

// A send to `recipient` from the wallet whose answer was lost.
void remember_lost_send(WalletsTab& tab, const vorn_codec::Uuid& wallet_id, std::string recipient);

// The daemon is back: each wallet with a lost send is asked for its kept sends.
void look_up_lost_sends(WalletsTab& tab, const WalletUses& uses);

// A SendSettled event: its text is said and the wallet's balance read again.
void show_settled_send(WalletsTab& tab, const WalletUses& uses, const zere_zover::DaemonEvent& event);

}  // namespace vorn::tui
