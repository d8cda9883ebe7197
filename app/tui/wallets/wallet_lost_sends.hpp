// What became of the wallet's sends, as the daemon keeps them: each wallet's
// view shows its kept sends (that may still land, and how those said may have
// landed ended), each by its own signature, read again when the daemon
// settles one, when it is back and now and then while any is shown. A send
// whose answer was lost before its signature came is shown apart: by the one
// kept send the daemon lists under the id of the command that asked for it,
// or, once the daemon is back and lists none under it, as not known.
#pragma once

#include <optional>
#include <string>

#include "codec/uuid.hpp"
#include "proto/daemon_messages.hpp"
#include "tui/clock.hpp"
#include "tui/wallets/wallets_tab.hpp"

namespace vorn::tui {

struct MoneyOutcome;

// A send of the wallet whose answer was lost (`outcome.reply_lost`): `what`
// names it ("transfer", "token transfer", "swap"), `said` says it ("transfer
// of 0.07 SOL to <recipient>"). Said "may have landed" by how the answer was
// lost, logged, and kept until its own kept send tells how it ended. After a
// wait that ran out the daemon is still there: its kept sends are read at once.
void tell_lost_answer(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id, std::string what,
                      std::string said, const MoneyOutcome& outcome);

// Asks the daemon for the wallet's kept sends; its view shows them once read.
void read_kept_sends(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id);

// The daemon is back: the kept sends of the wallets that show any (or had a
// lost one, or whose details are open) are read again, and each lost send is
// said by its own kept send, or as not known when the daemon lists none.
void look_up_lost_sends(WalletsTab& tab, const WalletUses& uses);

// A SendSettled event: its text is said (as a lost send's, when it names
// that send's command) and logged, the wallet's balance and kept sends read again.
void show_settled_send(WalletsTab& tab, const WalletUses& uses, const zere_zover::DaemonEvent& event);

// Kept sends shown for a while are read again (the daemon stops listing a
// settled one after a time); lost ones are shown as long as a kept one is.
void tend_kept_sends(WalletsTab& tab, const WalletUses& uses, Instant now);

}  // namespace vorn::tui
