// A wallet's delete as its question asks it once it showed all the wallet
// holds and had its name typed under it: the daemon deletes a wallet that
// holds anything only so. Built from the daemon's own readings through `call`
// (one client action in, its reply's data out).
#pragma once

#include <string>

#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn_test {

template <class Call>
zere_zover::DaemonAction wallet_delete_as_shown(Call&& call, const std::string& wallet) {
  using Action = zere_zover::DaemonAction;
  const vorn_json::Value details = call(Action{Action::WalletDetails{wallet}});
  const vorn_json::Value balance = call(Action{Action::WalletBalance{wallet}});
  const vorn_json::Value tokens = call(Action{Action::WalletTokenList{wallet}});
  Action::WalletDelete asked{wallet};
  const vorn_json::Value* lamports = balance.find("balance_lamports");
  if (lamports != nullptr && lamports->is_number()) asked.shown_lamports = lamports->as_uint();
  asked.shown_tokens.emplace();
  if (tokens.is_array())
    for (const auto& t : tokens.items())
      if (t.find("amount")->as_uint() > 0) (*asked.shown_tokens)[t.find("mint")->as_string()] = t.find("balance")->as_string();
  if (const vorn_json::Value* name = details.find("name"); name != nullptr && name->is_string())
    asked.typed_name = name->as_string();
  return Action{asked};
}

}  // namespace vorn_test
