// What a tab may use of the interface around it: the activity log, the shared
// status line, the clipboard, the configuration, the long-work spinner, a
// read-only view of what the tabs share and a narrow call for each piece of it
// a tab loads (TabShell); the daemon through the port (TabUses::request) and
// blocking work off the UI task (TabUses::work), whose results reach the tab
// and this same narrow view, never the whole interface.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "config/keybindings.hpp"
#include "db/address_book_record.hpp"
#include "proto/daemon_action.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/log_entry.hpp"
#include "tui/log_family.hpp"
#include "tui/notice.hpp"
#include "tui/shared_data.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// How a copy is shown in the status line and the activity log: secrets (seed
// phrases, private keys, key tokens) only as "(hidden)".
enum class CopyPreview : std::uint8_t { Shown, Hidden };

// A wallet's network name: its own cluster, else the configured default.
inline std::string wallet_network(const vorn_wallet::Wallet& wallet, const vorn_config::Config& config) {
  if (wallet.custom_cluster && !wallet.custom_cluster->empty()) return *wallet.custom_cluster;
  return std::string(vorn_config::text_form(config.wallet.solana.network));
}

class TabShell : public LogFamily<TabShell> {
 public:
  virtual ~TabShell() = default;

  virtual const vorn_config::Config& config() const = 0;
  const vorn_config::Keybindings& keys() const { return config().keybindings; }

  // The activity log, and its entries as they stand (oldest first).
  virtual void log_entry(LogEntry entry) = 0;
  virtual const std::vector<LogEntry>& log_entries() const = 0;
  // Whether the activity log has the end of the send with this signature
  // (see ActivityLog::send_end_logged).
  virtual bool send_end_logged(std::string_view signature) const = 0;

  // The status bar's shared notice, 5, 10 or 15 s by kind, or until replaced when sticky.
  virtual void say(std::string text, Notice::Kind kind = Notice::Kind::Info, bool sticky = false) = 0;

  // The clipboard's text; a failure is said in the Wallets status line and logged.
  virtual std::optional<std::string> paste() = 0;
  // Puts `text` on the clipboard saying nothing; false when there is none or it failed.
  virtual bool copy_silently(std::string_view text) = 0;
  // Puts `text` on the clipboard; the outcome goes to the shown tab's status
  // line and the activity log, a secret only as "(hidden)". True when it got there.
  virtual bool copy(std::string_view text, CopyPreview preview = CopyPreview::Shown) = 0;

  // Long work in the status bar's spinner until `end_work` with the ticket.
  virtual std::uint64_t begin_work(std::string what) = 0;
  // The same for a daemon action that may wait for a connection: it shows as
  // queued until `work_sent`.
  virtual std::uint64_t begin_queued_work(std::string what) = 0;
  virtual void work_sent(std::uint64_t ticket) = 0;
  virtual void end_work(std::uint64_t ticket) = 0;

  // What the tabs share, as last loaded (read-only).
  virtual const SharedData& shared() const = 0;
  // The wallets as last loaded, the token lists loaded so far (by wallet) and the address book.
  const std::vector<vorn_wallet::Wallet>& wallets() const { return shared().wallets; }
  const std::map<vorn_codec::Uuid, std::vector<vorn_wallet::TokenBalance>>& token_lists() const {
    return shared().token_lists;
  }
  const std::vector<vorn_db::AddressBookRow>& contacts() const { return shared().contacts; }

  // ---- The writes, each made by the one tab that loads that piece ----
  // The Wallets tab: the list as the daemon gave it, one wallet as the daemon
  // confirmed a change to it, a wallet's tokens, whether its balance refresh
  // is out and whether its figure was read from the chain; the SOL price.
  void set_wallets(std::vector<vorn_wallet::Wallet> wallets) { shared_data().wallets = std::move(wallets); }
  template <class Change>
  void change_wallet(const vorn_codec::Uuid& id, Change&& change) {
    for (auto& w : shared_data().wallets) {
      if (w.id == id) change(w);
    }
  }
  void set_token_list(const vorn_codec::Uuid& wallet_id, std::vector<vorn_wallet::TokenBalance> tokens) {
    shared_data().token_lists[wallet_id] = std::move(tokens);
  }
  void set_balance_refreshing(const vorn_codec::Uuid& wallet_id, bool out) {
    mark(shared_data().balance_refreshing, wallet_id, out);
  }
  void set_balance_current(const vorn_codec::Uuid& wallet_id, bool current) {
    mark(shared_data().balance_not_current, wallet_id, !current);
  }
  void set_sol_price(double usd) { shared_data().sol_price_usd = usd; }
  // The Contacts tab: the address book as the daemon gave it.
  void set_contacts(std::vector<vorn_db::AddressBookRow> contacts) { shared_data().contacts = std::move(contacts); }
  // The Keys tab: the keys as the daemon gave them.
  void set_slks(std::vector<vorn_core::Slk> slks) { shared_data().slks = std::move(slks); }
  // The Requests tab: how many requests wait for the human.
  void set_pending_requests(std::size_t count) { shared_data().pending_requests = count; }
  // The Logs tab: the warnings and errors logged so far are seen.
  void alerts_seen() { shared_data().unseen_alerts = 0; }

  // Asks for a wallet's token list; the Wallets tab loads it and tells its
  // arrival (or failure) with `tokens_loaded`, which the interface passes on
  // to the other tabs.
  virtual void load_tokens(const vorn_codec::Uuid& wallet_id) = 0;
  virtual void tokens_loaded(const vorn_codec::Uuid& wallet_id) = 0;
  // What the sidebar lists (wallets, tokens, keys) changed: its rows are built again.
  virtual void rebuild_sidebar() = 0;
  // Replaces the live configuration that every tab reads (the Settings tab's edits).
  virtual void apply_config(vorn_config::Config config) = 0;

  // The wallet of that id among `wallets()`, if any.
  const vorn_wallet::Wallet* wallet(const vorn_codec::Uuid& id) const { return shared().wallet(id); }
  std::string network_of(const vorn_wallet::Wallet& wallet) const { return wallet_network(wallet, config()); }

 protected:
  // The same data for the writes above; no tab reaches it but through them.
  virtual SharedData& shared_data() = 0;

 private:
  static void mark(std::set<vorn_codec::Uuid>& marks, const vorn_codec::Uuid& id, bool on) {
    if (on) {
      marks.insert(id);
    } else {
      marks.erase(id);
    }
  }
};

// What a tab of type `Tab` is handed with a key, an event or a reply.
template <class Tab>
struct TabUses {
  // Runs on the UI task with the daemon's reply, the tab and what it may use then.
  using Then = std::function<void(Tab&, const TabUses&, DaemonReply)>;
  // Runs on the UI task once the action has gone out to the daemon.
  using Sent = std::function<void(Tab&, const TabUses&)>;
  using Send = std::function<void(zere_zover::DaemonAction, Then, Lane, Sent)>;
  // Work handed off the UI task returns what to run back on it.
  using Finish = std::function<void(Tab&, const TabUses&)>;
  using Offload = std::function<void(std::function<Finish()>)>;

  TabShell& shell;
  Send send;
  Offload offload;

  void request(zere_zover::DaemonAction action, Then then, Lane lane = Lane::InOrder, Sent sent = {}) const {
    send(std::move(action), std::move(then), lane, std::move(sent));
  }

  // Runs `job` off the UI task, then `then(tab, uses, result)` on it.
  template <class T>
  void work(std::function<T()> job, std::function<void(Tab&, const TabUses&, T)> then) const {
    offload([job = std::move(job), then = std::move(then)]() -> Finish {
      // Held by a shared pointer: the result may be move-only, the Finish must be copyable.
      auto result = std::make_shared<T>(job());
      return [then, result](Tab& tab, const TabUses& uses) { then(tab, uses, std::move(*result)); };
    });
  }
};

}  // namespace vorn::tui
