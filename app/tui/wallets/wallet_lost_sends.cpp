#include "tui/wallets/wallet_lost_sends.hpp"

#include <algorithm>
#include <chrono>

#include "core/landing.hpp"
#include "proto/daemon_records_read.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"

namespace vorn::tui {
namespace {

using zere_zover::DaemonAction;
using zere_zover::KeptSendState;

// Kept sends shown are read again this often: the daemon stops listing a
// settled one after a while, and the view follows it. One that may still land
// is read again sooner: a landing the daemon tells no event of (its answer
// went to a connection that was gone) is shown within seconds.
constexpr auto kKeptSendsReread = std::chrono::seconds(30);
constexpr auto kUnsureReread = std::chrono::seconds(5);
// A lost send is shown about as long as the daemon shows a settled one.
constexpr auto kLostShown = std::chrono::minutes(10);

// How a kept send ended, logged once whichever road told it first (the
// settling event, a reading of the kept sends, or the answer to the send this
// terminal asked for, which is awaited while its wallet has one on the way),
// and not again by a terminal started while the daemon still lists it.
void log_end_once(const WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                  KeptSendState state, const std::string& signature, const std::string& text) {
  if (state == KeptSendState::Unsure || tab.money.busy(wallet_id) || uses.shell.send_end_logged(signature)) return;
  uses.shell.log_transaction_end(state == KeptSendState::Landed, wallet_id, text, signature);
}

// A lost send's own kept send, as the daemon says it: said whenever what it
// says changes, and logged the first time, naming the send and its signature.
void tell_own_send(WalletsTab& tab, const WalletUses& uses, WalletState::LostSend& lost,
                   WalletState::LostSend::Own own) {
  if (lost.own && lost.own->state == own.state && lost.own->text == own.text) return;
  const bool first = !lost.own;
  const std::string text = lost.line(own.text);
  if (own.state == KeptSendState::Landed) {
    tab.status().success(text);
  } else {
    tab.status().warning(text);
  }
  if (first) {
    const auto* wallet = uses.shell.wallet(lost.wallet_id);
    uses.shell.log_entry(LogEntry::create(own.state == KeptSendState::Landed ? LogLevel::Info : LogLevel::Warn,
                                          LogCategory::Wallet, LogAction::Transfer, text)
                             .with_wallet(lost.wallet_id, wallet ? wallet->name : std::string())
                             .with_transaction(own.signature));
  }
  lost.own = std::move(own);
}

// The daemon, back, listed the wallet's kept sends: each lost send of the
// wallet is the one listed under its command, or, when none is, not known.
void tell_lost_sends(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                     const std::vector<zere_zover::KeptSend>& kept) {
  for (auto& lost : tab.state.lost_sends) {
    if (lost.wallet_id != wallet_id) continue;
    const auto own = std::find_if(kept.begin(), kept.end(),
                                  [&](const zere_zover::KeptSend& send) { return lost.asked_by(send.command_id); });
    if (own != kept.end()) {
      tell_own_send(tab, uses, lost, {own->signature, own->state, own->text});
      continue;
    }
    // A settled send is listed only for a while: what was said of it stands.
    if (!lost.daemon_back || lost.own || lost.not_known) continue;
    lost.not_known = true;
    const std::string text = lost.line(vorn_core::lost_send_not_known_text(lost.what));
    tab.status().warning(text);
    uses.shell.log_warn(text);
  }
}

void apply_kept_sends(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                      const DaemonReply& reply) {
  if (!reply) return;  // read again at the next reconnection
  auto kept = zere_zover::read_kept_sends(*reply);
  if (!kept) {
    uses.shell.log_system_error(LogAction::Load, "Failed to read the wallet's kept sends: " + kept.error().to_string());
    return;
  }
  for (const auto& send : *kept) log_end_once(tab, uses, wallet_id, send.state, send.signature, send.text);
  tell_lost_sends(tab, uses, wallet_id, *kept);
  auto& w = tab.state;
  w.kept_sends_read_at[wallet_id] = Clock::now();
  if (kept->empty()) {
    w.kept_sends.erase(wallet_id);
  } else {
    w.kept_sends[wallet_id] = std::move(*kept);
  }
}

}  // namespace

void WalletsTab::on_opened(const Uses& uses) {
  reload(uses);
  if (const auto* wallet = selected(uses)) read_kept_sends(*this, uses, wallet->id);
}

void WalletsTab::on_reconnected(const Uses& uses) {
  reload(uses);
  look_up_lost_sends(*this, uses);
}

void WalletsTab::on_event(const zere_zover::DaemonEvent& event, const Uses& uses) { show_settled_send(*this, uses, event); }

void tell_lost_answer(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id, std::string what,
                      std::string said, const MoneyOutcome& outcome) {
  // Not a failure: nobody knows yet whether it paid.
  const auto how = outcome.timed_out ? vorn_core::AnswerLost::NoAnswerInTime : vorn_core::AnswerLost::Closed;
  std::string text = vorn_core::reply_lost_send_text(what, how);
  WalletState::LostSend lost{wallet_id, std::move(what), std::move(said), text, Clock::now(), outcome.command_id,
                             false, std::nullopt, false};
  const auto* wallet = uses.shell.wallet(wallet_id);
  uses.shell.log_entry(LogEntry::create(LogLevel::Warn, LogCategory::Wallet, LogAction::Transfer, lost.line(text))
                           .with_wallet(wallet_id, wallet ? wallet->name : std::string()));
  tab.status().warning(std::move(text));
  tab.state.lost_sends.push_back(std::move(lost));
  if (outcome.timed_out) read_kept_sends(tab, uses, wallet_id);
}

void read_kept_sends(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id) {
  tab.state.kept_sends_read_at[wallet_id] = Clock::now();
  uses.request(DaemonAction{DaemonAction::WalletDetails{id_text(wallet_id)}},
               [wallet_id](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                 apply_kept_sends(a, now, wallet_id, reply);
               });
}

void look_up_lost_sends(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  std::vector<vorn_codec::Uuid> wallets;
  const auto ask = [&wallets](const vorn_codec::Uuid& id) {
    if (std::find(wallets.begin(), wallets.end(), id) == wallets.end()) wallets.push_back(id);
  };
  // What became of each lost send is said once its wallet's kept sends are read.
  for (auto& lost : w.lost_sends) {
    ask(lost.wallet_id);
    lost.daemon_back = true;
  }
  for (const auto& [id, sends] : w.kept_sends) ask(id);
  if (w.details.wallet && w.view != WalletView::List) ask(*w.details.wallet);
  for (const auto& id : wallets) {
    refresh_balance_after_job(tab, uses, id);
    read_kept_sends(tab, uses, id);
  }
}

void show_settled_send(WalletsTab& tab, const WalletUses& uses, const zere_zover::DaemonEvent& event) {
  if (event.event != zere_zover::DaemonEventType::SendSettled) return;
  auto settled = zere_zover::read_send_settled(event.data);
  if (!settled) {
    uses.shell.log_system_error(LogAction::Load, "Failed to read a settled send: " + settled.error().to_string());
    return;
  }
  auto wallet_id = vorn_codec::parse_uuid(settled->wallet_id);
  if (!wallet_id) return;
  // The send of a lost answer is said as that send.
  auto& lost_sends = tab.state.lost_sends;
  const auto lost = std::find_if(lost_sends.begin(), lost_sends.end(), [&](const WalletState::LostSend& l) {
    return l.wallet_id == *wallet_id && l.asked_by(settled->command_id);
  });
  if (lost != lost_sends.end()) {
    tell_own_send(tab, uses, *lost, {settled->signature, settled->state, settled->text});
  } else if (tab.money.busy(*wallet_id) || uses.shell.send_end_logged(settled->signature)) {
    // The wallet's own send on the way says how it ended with its answer;
    // an end this terminal told already is not said again over what followed.
  } else if (settled->state == KeptSendState::Landed) {
    tab.status().success(settled->text);
  } else {
    tab.status().warning(settled->text);
  }
  log_end_once(tab, uses, *wallet_id, settled->state, settled->signature, settled->text);
  refresh_balance_after_job(tab, uses, *wallet_id);
  read_kept_sends(tab, uses, *wallet_id);
}

void tend_kept_sends(WalletsTab& tab, const WalletUses& uses, Instant now) {
  auto& w = tab.state;
  std::erase_if(w.lost_sends, [now](const WalletState::LostSend& lost) { return now - lost.at >= kLostShown; });
  std::vector<vorn_codec::Uuid> due;
  for (const auto& [id, sends] : w.kept_sends) {
    const bool unsure = std::any_of(sends.begin(), sends.end(),
                                    [](const zere_zover::KeptSend& send) { return send.state == KeptSendState::Unsure; });
    const auto read = w.kept_sends_read_at.find(id);
    if (read == w.kept_sends_read_at.end() || now - read->second >= (unsure ? kUnsureReread : kKeptSendsReread))
      due.push_back(id);
  }
  for (const auto& id : due) read_kept_sends(tab, uses, id);
}

}  // namespace vorn::tui
