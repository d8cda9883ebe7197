#include "tui/wallets/wallet_lost_sends.hpp"

#include <algorithm>

#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_refresh.hpp"

namespace vorn::tui {
namespace {

using zere_zover::DaemonAction;

const std::string* text_member(const vorn_json::Value& object, std::string_view key) {
  const vorn_json::Value* member = object.is_object() ? object.find(key) : nullptr;
  return member && member->is_string() ? &member->as_string() : nullptr;
}

// What a kept send's record says: its state ("unsure", "landed", "failed") and text.
void say_kept(WalletsTab& tab, const WalletUses& uses, const std::string& state, const std::string& text) {
  if (state == "landed")
    tab.status().success(text);
  else
    tab.status().warning(text);
  uses.shell.log_info(text);
}

// The wallet's kept sends answered: each lost send to a recipient they name is
// said as the newest of them says; one settled is forgotten.
void apply_kept_sends(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                      const DaemonReply& reply) {
  refresh_balance_after_job(tab, uses, wallet_id);
  if (!reply) return;  // asked again at the next reconnection
  const vorn_json::Value* kept = reply->is_object() ? reply->find("kept_sends") : nullptr;
  if (!kept || !kept->is_array()) return;
  std::erase_if(tab.lost_sends, [&](const WalletsTab::LostSend& lost) {
    if (lost.wallet_id != wallet_id) return false;
    const vorn_json::Value* newest = nullptr;
    for (const auto& send : kept->items()) {
      const std::string* recipient = text_member(send, "recipient");
      if (recipient && *recipient == lost.recipient) newest = &send;
    }
    if (!newest) return false;
    const std::string* state = text_member(*newest, "state");
    const std::string* text = text_member(*newest, "text");
    if (!state || !text) return false;
    say_kept(tab, uses, *state, *text);
    return *state != "unsure";  // an unsure one is said again when it settles
  });
}

}  // namespace

void WalletsTab::on_reconnected(const Uses& uses) {
  reload(uses);
  look_up_lost_sends(*this, uses);
}

void WalletsTab::on_event(const zere_zover::DaemonEvent& event, const Uses& uses) { show_settled_send(*this, uses, event); }

void remember_lost_send(WalletsTab& tab, const vorn_codec::Uuid& wallet_id, std::string recipient) {
  tab.lost_sends.push_back({wallet_id, std::move(recipient)});
}

void look_up_lost_sends(WalletsTab& tab, const WalletUses& uses) {
  std::vector<vorn_codec::Uuid> wallets;
  for (const auto& lost : tab.lost_sends)
    if (std::find(wallets.begin(), wallets.end(), lost.wallet_id) == wallets.end()) wallets.push_back(lost.wallet_id);
  for (const auto& wallet_id : wallets) {
    uses.request(DaemonAction{DaemonAction::WalletDetails{id_text(wallet_id)}},
                 [wallet_id](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                   apply_kept_sends(a, now, wallet_id, reply);
                 });
  }
}

void show_settled_send(WalletsTab& tab, const WalletUses& uses, const zere_zover::DaemonEvent& event) {
  if (event.event != zere_zover::DaemonEventType::SendSettled) return;
  const std::string* wallet = text_member(event.data, "wallet_id");
  const std::string* state = text_member(event.data, "state");
  const std::string* text = text_member(event.data, "text");
  if (!wallet || !state || !text) return;
  auto wallet_id = vorn_codec::parse_uuid(*wallet);
  if (!wallet_id) return;
  say_kept(tab, uses, *state, *text);
  refresh_balance_after_job(tab, uses, *wallet_id);
  // A lost send it answers is known now.
  const std::string* recipient = text_member(event.data, "recipient");
  std::erase_if(tab.lost_sends, [&](const WalletsTab::LostSend& lost) {
    return lost.wallet_id == *wallet_id && recipient && lost.recipient == *recipient;
  });
}

}  // namespace vorn::tui
