// Who controls the wallet's accounts once a transaction has run: read from an
// account's state before and after it, so that every way of granting control
// (an approval, a new authority, a new owner, an account created with another
// party's close authority) shows the same way, whatever instruction made it.
#pragma once

#include <optional>
#include <string>

#include "wallet/rpc.hpp"

namespace vorn_wallet {

// What the transaction would grant another party over this account, as a text
// ("make X a delegate of the wallet's token account Y"); none when the wallet
// still alone controls what it controlled, and alone controls a token account
// it came to own. `before` and `after` are none when the account does not exist.
std::optional<std::string> control_granted(const Pubkey& wallet, const Pubkey& address,
                                           const std::optional<AccountInfo>& before,
                                           const std::optional<AccountInfo>& after);

// Whether the account's lamports are the wallet's alone to move: its own
// account, a token account it owns with no delegate and no close authority but
// its own, a nonce account or a stake account whose authority it is.
bool lamports_held_by_wallet(const Pubkey& wallet, const Pubkey& address, const AccountInfo& account);

}  // namespace vorn_wallet
