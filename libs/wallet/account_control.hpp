// Who controls the wallet's accounts once a transaction has run: read from an
// account's state before and after it, so that every way of granting control
// (an approval, a new authority, a new owner, an account created with another
// party's close authority, a freeze) shows the same way, whatever instruction
// made it. Accounts are read exactly as their programs define them.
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

// Whether the account is the wallet's, whoever else it lets act on it: its own
// account, a token account it owns, a nonce account whose authority it is, a
// stake account whose withdrawer it is. What it holds counts as the wallet's
// before a transaction.
bool owned_by_wallet(const Pubkey& wallet, const Pubkey& address, const AccountInfo& account);

// Whether the wallet alone can take the account's lamports back now: its own
// account; a token account it owns, initialized and not frozen, with no
// delegate and no close authority but its own; a nonce account whose authority
// it is; an undelegated stake account it alone authorizes, under no lockup but
// its own custody.
bool alone_controlled(const Pubkey& wallet, const Pubkey& address, const AccountInfo& account);

// Why the wallet does not alone control a token account it owns ("open to its
// delegate X"); none when it does.
std::optional<std::string> shared_control(const Pubkey& wallet, const TokenAccountFields& account);

// A token account the wallet owned before and owns after, whose only other
// party after is a delegate it already had (its allowance not raised), into
// which the transaction put no tokens: a delegate the transaction did not
// grant counts only for what it puts within its reach, so what the account
// holds stays the wallet's as much as it was.
bool only_an_earlier_delegate(const Pubkey& wallet, const std::optional<AccountInfo>& before,
                              const AccountInfo& after);

}  // namespace vorn_wallet
