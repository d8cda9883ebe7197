// The Wallets tab's state: the open dialog and every field the dialogs and
// their key handlers share. Secrets live only in wiping buffers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "config/solana.hpp"
#include "db/address_book_record.hpp"
#include "db/transaction_row.hpp"
#include "proto/daemon_records_read.hpp"
#include "term/text_input.hpp"
#include "tui/clock.hpp"
#include "tui/shared_data.hpp"
#include "tui/status_line.hpp"
#include "tui/wallets/wallet_holdings.hpp"
#include "wallet/keys.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// The dialog shown on the Wallets tab; List is the tab's top level.
enum class WalletView : std::uint8_t {
  List, SelectChainNetwork, Create, Import, SelectDerivation, ImportSeed, ImportPrivateKey, SelectProtection,
  EnterKeyFilePath, SetPassword, ConfirmPassword, EnterPassword, ShowSeed, Details, Receive, Transfer,
  TransferConfirm, TransferPassword, Airdrop, DeleteConfirm, ChangeProtectionCurrentPassword, ChangeProtectionSelect,
  ChangeProtectionNewPassword, ChangeProtectionKeyFile, ImportCheckingBalances, ImportSelectCandidate,
  ImportManualAccountIndex, Rename, TokenTransfer, TokenTransferConfirm, TokenTransferPassword, CloseEmptyTokens,
  CloseTokensPassword, TokenDetails, History, Swap, SwapQuote, SwapPassword,  // SwapPassword stays last
};
// Each view's facts are one row of the table in wallet_view_facts.cpp.
inline constexpr std::size_t kWalletViewCount = static_cast<std::size_t>(WalletView::SwapPassword) + 1;
std::string_view debug_name(WalletView v);  // the variant name

// One account found by the seed-phrase search; owns its keys (wiped when dropped).
struct DerivationCandidate {
  std::optional<std::uint64_t> balance;  // lamports; absent until queried
  std::string address;
  vorn_wallet::GeneratedWallet wallet;
  std::uint32_t account_index = 0;
  vorn_wallet::DerivationType derivation_type = vorn_wallet::DerivationType::Bip44;
};

// The creation and import dialogs: the chosen chain, network, protection and
// derivation, the secret being imported, and the seed search's candidates.
struct WalletCreation {
  bool create_mode = true;  // the chain and network dialog creates (true) or imports (false)
  std::size_t chain_network_row = 0;
  vorn_wallet::Network chain = vorn_wallet::Network::Solana;
  vorn_config::SolanaNetwork network = vorn_config::SolanaNetwork::Devnet;
  vorn_wallet::ProtectionLevel protection = vorn_wallet::ProtectionLevel::Password;
  vorn_wallet::DerivationType derivation_type = vorn_wallet::DerivationType::Bip44;
  std::uint32_t account_index = 0;
  std::optional<vorn_wallet::SecretString> temp_seed_phrase;  // empty text after a private-key import
  std::optional<vorn_wallet::SecretBytes> temp_private_key;   // 32 secret key bytes
  std::optional<std::string> temp_address;
  std::optional<std::string> pending_wallet_name;
  std::optional<std::string> key_file_path;
  bool finalizing = false;  // a created wallet is being handed to the daemon; a second Enter waits
  std::size_t seed_focus = 0;  // 0 entry, 1 automatic/manual row, 2 scheme row
  bool manual_derivation = false;
  std::vector<DerivationCandidate> derivation_candidates;
  std::size_t candidate_selected = 0;
  bool checking_balances = false;
  std::uint64_t search_generation = 0;  // a search result applies only to the search that is still open
  vorn_wallet::DerivationType manual_derivation_type = vorn_wallet::DerivationType::Bip44;
  vorn_term::TextInput account_index_input;
  std::size_t private_key_focus = 0;  // 0 entry, 1 show-key box
  bool mask_private_key = true;
  // Each dialog's own field; the phrase and the key text are cleared once read.
  vorn_term::TextInput name_input;         // Create: the new wallet's name
  vorn_term::TextInput seed_input;         // ImportSeed: the seed phrase
  vorn_term::TextInput private_key_input;  // ImportPrivateKey: the key as base58 or hex
  vorn_term::TextInput key_file_input;     // EnterKeyFilePath: the key file's path or HTTPS URL
  vorn_wallet::SecretString password;          // SetPassword
  vorn_wallet::SecretString password_confirm;  // ConfirmPassword
  StatusLine status;
};

// The seed display and the protection change: the secrets shown to the human
// and the passwords and key file being chosen. Every secret wipes itself.
struct WalletSecrets {
  std::optional<vorn_wallet::SecretString> revealed_seed_phrase;
  std::optional<vorn_wallet::SecretString> revealed_private_key;
  vorn_wallet::SecretString current_password;
  vorn_wallet::SecretString new_password;
  vorn_wallet::SecretString new_password_confirm;
  std::size_t new_password_focus = 0;  // 0 new password, 1 its confirmation
  vorn_term::TextInput key_file_input;
  std::size_t protection_selected = 0;  // 0 cleartext, 1 password, 2 key file
  std::optional<vorn_wallet::ProtectionLevel> target_protection;
  std::optional<vorn_codec::Uuid> wallet;  // whose seed is shown or whose protection changes
  vorn_wallet::SecretString password;      // EnterPassword and ChangeProtectionCurrentPassword: the unlock typed
  StatusLine status;
};

// The Details view: the selected row and its inline edit, and the selection
// and scroll of the wallet's token table.
struct WalletDetails {
  std::size_t row = 0;  // 0 to 5
  bool editing = false;  // an inline field of the Details view is being edited
  vorn_term::TextInput input;
  std::optional<std::size_t> token_selection;
  std::size_t token_scroll = 0;
  std::optional<vorn_codec::Uuid> wallet;  // the wallet shown, apart from the list's selection
  StatusLine status;  // also the token dialogs' opened from it
};

// The SOL and token transfer dialogs, and the empty token accounts about to be
// closed.
struct WalletTransfer {
  vorn_term::TextInput recipient;
  vorn_term::TextInput amount;
  std::size_t focus = 0;  // 0 recipient, 1 amount
  std::vector<vorn_db::AddressBookRow> suggestions;  // contacts matching the recipient typed
  bool show_suggestions = false;
  std::size_t selected_suggestion = 0;
  std::optional<vorn_wallet::TokenBalance> token;  // absent for a SOL transfer
  std::vector<std::string> empty_token_accounts;
  std::optional<vorn_codec::Uuid> wallet;  // the sending wallet
  vorn_wallet::SecretString password;      // the transfers' and the closing's unlock
  StatusLine status;  // the SOL and token transfers' line
  // The earlier send of this same payment that may still land, which the
  // daemon held it for: confirming again sends it despite that one.
  std::optional<std::string> held_for;
  std::string held_text;  // what the daemon said of that hold, shown in the review while it stands
};

// The Rename dialog: the new name and the wallet it is for.
struct WalletRename {
  vorn_term::TextInput name;
  std::optional<vorn_codec::Uuid> wallet;
  StatusLine status;
};

// The Airdrop dialog: the amount of SOL asked for.
struct WalletAirdrop {
  vorn_term::TextInput amount;
  StatusLine status;
};

// The delete question: what the wallet holds as it shows it (read when it
// opens, and again when a delete was refused for what it held), and the name
// typed under it.
struct WalletDeleteQuestion {
  std::optional<HoldingsReading> holdings;  // none while it is being read
  std::uint64_t reading = 0;                // the reading it waits for; an earlier opening's is dropped
  vorn_term::TextInput typed_name;          // asked only of a wallet that holds anything or could not be read
  // Said inside it while it is open: why an earlier answer deleted nothing.
  std::optional<std::string> note;
  bool asks_name() const { return holdings && delete_needs_name(*holdings); }
  // Emptied for the next opening; the reading count goes on.
  void clear() {
    holdings.reset();
    typed_name.reset();
    note.reset();
  }
};

// The History view: one wallet's transactions, newest first.
struct WalletHistory {
  std::vector<vorn_db::TransactionRow> rows;
  bool loading = false;
  std::size_t selected = 0;
  std::optional<vorn_codec::Uuid> wallet_id;  // whose rows these are
  std::optional<std::string> address;
};

struct WalletState {
  // ---- The list (the wallets themselves are shared: SharedData) ----
  WalletView view = WalletView::List;
  std::size_t selected_wallet = 0;  // in the shared list
  std::optional<WalletView> return_view;  // where Esc in Create goes

  StatusLine status;  // the list's status line; each dialog record below has its own

  // The token loads and balance refreshes under way (the token lists, the
  // refreshes out and the balances not current are shared: SharedData).
  std::set<vorn_codec::Uuid> tokens_loading;
  std::map<vorn_codec::Uuid, Instant> last_balance_refresh;
  // At most one refresh per wallet is out: one asked for after a money job
  // while another is out runs once that one has ended (an automatic one is skipped).
  std::set<vorn_codec::Uuid> balance_again;
  std::set<vorn_codec::Uuid> tokens_again;
  // Token figures the last refresh could not read from the chain: what is
  // shown is the last known one, marked as not current. A wallet's last figure
  // read from the chain says when ("HH:MM:SS UTC").
  std::set<vorn_codec::Uuid> tokens_not_current;
  std::map<vorn_codec::Uuid, std::string> balance_read_at;
  std::map<vorn_codec::Uuid, std::string> tokens_read_at;
  // " (not current, read 10:42:01 UTC)", " (not current)", or nothing for a figure read from the chain.
  std::string balance_note(const SharedData& shared, const vorn_codec::Uuid& id) const;
  std::string tokens_note(const vorn_codec::Uuid& id) const;

  // What became of the wallets' sends. The daemon's kept sends of each wallet
  // (that may still land, and how those said may have landed ended), as last
  // read and when; each tells its own outcome by its own signature.
  std::map<vorn_codec::Uuid, std::vector<zere_zover::KeptSend>> kept_sends;
  std::map<vorn_codec::Uuid, Instant> kept_sends_read_at;
  // Sends whose answer was lost with the connection before their signature
  // came. The one kept send the daemon lists under the id of the command
  // that asked for it is its own, and no other is: once the daemon is back
  // and lists none under it, the send was never kept and is shown as not
  // known (for as long as a kept send is), never as another send's outcome.
  struct LostSend {
    vorn_codec::Uuid wallet_id;
    std::string what;  // "transfer", "token transfer"
    std::string said;  // "transfer of 0.07 SOL to <recipient>"
    std::string unanswered;  // what was said when its answer did not come ("May have landed: ...")
    Instant at;
    std::optional<std::string> command_id;  // none when the failure named no command
    bool daemon_back = false;  // the daemon answered again since
    // Its own kept send as the daemon last said it: its signature, state and text.
    struct Own {
      std::string signature;
      zere_zover::KeptSendState state = zere_zover::KeptSendState::Unsure;
      std::string text;
    };
    std::optional<Own> own;
    bool not_known = false;  // the daemon, back, listed no send under its command
    // Whether a kept send listed under `command` is this send's own.
    bool asked_by(const std::optional<std::string>& command) const { return command_id && command == command_id; }
    // The send said with `outcome` ("Landed: the transfer ... (signature S)."):
    // how it ended first, where a narrow line still shows it, then which send
    // it was ("Landed: transfer of 0.07 SOL to R: the transfer ...").
    std::string line(std::string_view outcome) const;
  };
  std::vector<LostSend> lost_sends;
  // One line of the wallet's view: a kept send or a lost one, and how it reads.
  struct SendNote {
    std::string text;
    StatusKind kind = StatusKind::Warning;
  };
  // The wallet's kept sends, oldest first, then its lost ones (a kept send
  // that is a lost one's own is shown once, as that lost send).
  std::vector<SendNote> send_notes(const vorn_codec::Uuid& id) const;

  // ---- The dialogs' own state ----
  WalletCreation creation;  // the creation and import dialogs
  WalletSecrets secrets;    // the seed display and the protection change
  WalletDetails details;    // the Details view and its token table
  WalletTransfer transfer;  // the SOL and token transfers and the closing of empty token accounts
  WalletHistory history;
  WalletRename rename;
  WalletAirdrop airdrop;
  std::optional<vorn_codec::Uuid> deleting;  // the wallet the delete question was opened for
  WalletDeleteQuestion delete_question;
  std::optional<vorn_codec::Uuid> receiving;  // the wallet the Receive dialog shows

  // The selected wallet of `wallets` (the shared list), when the selection is
  // inside it: what the list's keys act on. A dialog acts on its own wallet
  // (dialog_wallet), never on the row the list shows now.
  const vorn_wallet::Wallet* selected(const std::vector<vorn_wallet::Wallet>& wallets) const {
    return selected_wallet < wallets.size() ? &wallets[selected_wallet] : nullptr;
  }
};

}  // namespace vorn::tui
