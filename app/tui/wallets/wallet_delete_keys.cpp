// The delete question: it shows what the wallet holds, read through the
// daemon as it opens; a wallet that holds anything, or could not be read, has
// its name typed under it; the answer tells the daemon just what it showed.
// A delete refused while what the wallet holds is no longer that opens the
// question again on the new reading.
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {

using vorn_config::KeyCode;
using zere_zover::DaemonAction;

namespace {

void close_question(WalletState& w) {
  w.deleting.reset();
  w.delete_question.clear();
  w.view = WalletView::List;
}

// The question opens for wallet `id`; `held` is what it shows, none until read.
void open_question_on(WalletsTab& tab, const vorn_codec::Uuid& id, std::optional<HoldingsReading> held) {
  auto& w = tab.state;
  w.deleting = id;
  w.delete_question.clear();
  w.delete_question.holdings = std::move(held);
  ++w.delete_question.reading;
  tab.status().clear();  // the list's line, which the question shows, as it opens
  w.view = WalletView::DeleteConfirm;
}

// A delete the daemon refused: what the wallet holds is read again, and when
// it is no longer what the question showed, the question opens again on it,
// saying nothing was deleted. Any other refusal stays said on the list, and a
// dialog opened meanwhile keeps its place.
void ask_again_if_changed(const WalletUses& uses, const vorn_codec::Uuid& id, HoldingsReading shown) {
  read_wallet_holdings(uses, id_text(id),
                       [id, shown = std::move(shown)](WalletsTab& a, const WalletUses& now, HoldingsReading held) {
                         if (same_holdings(held, shown)) return;
                         if (a.state.view != WalletView::List || now.shell.wallet(id) == nullptr) return;
                         std::string note = !held ? "Nothing deleted: what it holds could not be read."
                                                  : "Nothing deleted: what it holds changed.";
                         note += delete_needs_name(held) ? " Read it, then type its name." : " Read it first.";
                         a.saying([&] {
                           open_question_on(a, id, std::move(held));
                           a.state.delete_question.note = std::move(note);
                         });
                       });
}

}  // namespace

void open_delete_question(WalletsTab& tab, const WalletUses& uses) {
  const auto* selected = tab.selected(uses);
  if (selected == nullptr) return;
  const vorn_codec::Uuid id = selected->id;
  open_question_on(tab, id, std::nullopt);
  // Shown once read, and read from then on: no key given before it came acts on it.
  read_wallet_holdings(uses, id_text(id),
                       [id, reading = tab.state.delete_question.reading](WalletsTab& a, const WalletUses&,
                                                                          HoldingsReading held) {
                         auto& q = a.state.delete_question;
                         if (a.state.view != WalletView::DeleteConfirm || a.state.deleting != id || q.reading != reading)
                           return;
                         q.holdings = std::move(held);
                         a.view_opened();
                       });
}

void handle_wallet_delete_confirm_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  auto& q = w.delete_question;
  const auto& keys = uses.shell.config().keybindings;
  // While its name is being typed the letters are the name's: Enter and Esc answer.
  const bool typing = q.asks_name();
  if (key.code == KeyCode::Escape || (!typing && keys.deny.matches(key))) return close_question(w);
  if (key.code != KeyCode::Enter && (typing || !keys.approve.matches(key))) {
    if (typing && !paste_into(uses, key, q.typed_name)) q.typed_name.handle_key(key);
    return;
  }
  if (!tab.answer_read()) return;
  // The wallet the question was opened for, never the row the list shows now.
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet) return;
  if (!q.holdings) return tab.status().warning("Nothing deleted: what it holds is still being read");
  if (typing && q.typed_name.value() != wallet->name)
    return tab.status().warning("Nothing deleted: type its name \"" + wallet->name + "\" exactly to delete it");
  const vorn_codec::Uuid id = wallet->id;
  const std::string name = wallet->name;
  const std::string address = wallet->public_address;
  HoldingsReading shown = *q.holdings;
  std::optional<std::string> typed;
  if (typing) typed = std::string(q.typed_name.value());
  DaemonAction asked{delete_as_shown(id_text(id), shown, std::move(typed))};
  // The question closes at once: a second Enter cannot ask for the same deletion again.
  close_question(w);
  uses.request(std::move(asked), [id, name, address, shown = std::move(shown)](WalletsTab& a, const WalletUses& now,
                                                                               DaemonReply reply) {
    auto& ws = a.state;
    if (!reply) {
      const std::string error = reply.error().to_string();
      now.shell.log_wallet_error(LogAction::Delete, id, name, address, "Failed to delete wallet: " + error);
      a.status().error("Delete failed: " + error);
      ask_again_if_changed(now, id, shown);
    } else {
      now.shell.log_wallet(LogAction::Delete, id, name, address, "Deleted wallet: " + name);
    }
    a.reload(now);
    if (ws.selected_wallet > 0 && ws.selected_wallet >= now.shell.wallets().size()) --ws.selected_wallet;
  });
}

}  // namespace vorn::tui
