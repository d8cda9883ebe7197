// The wallet service's one operation layer, used by the daemon's agent
// executor and its client dispatcher alike.
//
// Locking. The state's reader-writer lock guards only what changes while the
// daemon runs: `config`, `pending_requests` and the two command senders.
// Everything an operation works with is either fixed at start (the store
// handles, which share the one pool that serialises statements itself; the
// blocking pool; the tunables) or synchronises itself (the unlocked-wallet
// cache has its own mutex). So an operation takes one short read guard to copy
// what it needs (Operations::open), releases it, and then does its database,
// Argon2id and chain work with no guard held. Nothing here waits on the network
// or the blocking pool while a guard is held.
//
// Writes. Some operations that read for the caller also write: the client's
// balance action stores the balance it read (`store_balance`); every request
// that runs under a key records its id (`claim_keyed_request_id`) and its use
// (`slk_usage` and the key's amounts, slk_enforcement.hpp); an approved
// request records its signature (`record_signature`); every transaction the
// wallet signs is kept with its signature before it leaves (`send_kept`,
// send_db.hpp) and settled from the chain later (`settle_send`); `unlock_wallet` writes
// the unlocked-wallet cache. The state's in-memory fields are written only by
// the approval table (approval.hpp) and the settings and relay actions, each
// under the write guard.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "codec/uuid.hpp"
#include "config/wallet_config.hpp"
#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "db/address_book_db.hpp"
#include "db/request_db.hpp"
#include "db/send_db.hpp"
#include "db/slk_db.hpp"
#include "db/transaction_db.hpp"
#include "db/wallet_db.hpp"
#include "json/value.hpp"
#include "service/blocking_pool.hpp"
#include "service/proof_pauses.hpp"
#include "service/hold_seen.hpp"
#include "service/key_changes.hpp"
#include "service/payment_turns.hpp"
#include "service/swap_gate.hpp"
#include "service/service_error.hpp"
#include "service/service_options.hpp"
#include "service/slk_ops.hpp"
#include "service/state_handle.hpp"
#include "service/unlocked_wallets.hpp"
#include "service/wallet_ops.hpp"
#include "service/wallet_rpc.hpp"
#include "wallet/keys.hpp"
#include "wallet/rpc.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_service {

template <class T>
using Op = boost::asio::awaitable<std::expected<T, ServiceError>>;

using KeyScope = vorn_db::SlkScope;

// The shortest id prefix that names a wallet: the short id agents are shown.
inline constexpr std::size_t kMinWalletIdPrefix = 4;

// The wallet a query names: the one wallet of that name, or the one wallet
// whose id starts with the query (at least kMinWalletIdPrefix characters). An
// empty query, a name two wallets carry, or an id prefix that fits two
// wallets, names none.
std::optional<vorn_wallet::Wallet> pick_wallet(std::vector<vorn_wallet::Wallet>& wallets, std::string_view query);
// How many wallets carry exactly this name.
std::size_t wallets_named(const std::vector<vorn_wallet::Wallet>& wallets, std::string_view name);
// The refusal of a name that more than one wallet carries.
ServiceError ambiguous_wallet_name(std::string_view name, std::size_t count);

// What a keyed request needs to know before it runs.
struct KeyAndWallet {
  std::optional<vorn_db::KeyWithScope> key;
  std::optional<vorn_wallet::Wallet> wallet;
};

class Operations {
 public:
  // Copies what the operations need under a short read guard.
  static boost::asio::awaitable<Operations> open(StateHandle state);
  // From a state the caller already holds a guard on; nothing is kept of the guard.
  explicit Operations(const ServiceState& state);

  // ---- Endpoint ----
  WalletRpc endpoint(const vorn_wallet::Wallet& wallet) const;
  // The cluster the wallet's transfers go to, and whether that is the configured default.
  EffectiveNetwork network_of(const vorn_wallet::Wallet& wallet) const;
  // The one way a Solana RPC client is built from the service's settings.
  vorn_wallet::SolanaRpc rpc_client(const vorn_wallet::Wallet& wallet) const;

  // ---- Wallet lifecycle ----
  Op<std::vector<vorn_wallet::Wallet>> list_wallets() const;
  // Name equal to the query, or hyphenated id beginning with it (as pick_wallet);
  // a name that several wallets carry is refused as ambiguous.
  Op<std::optional<vorn_wallet::Wallet>> find_wallet(std::string query) const;
  Op<vorn_wallet::Wallet> wallet_by_id(vorn_codec::Uuid id) const;
  Op<vorn_wallet::Wallet> create_wallet(std::string name, vorn_wallet::SecretString password,
                                        vorn_wallet::Network network) const;
  // The account `account` of scheme `derivation` of the phrase.
  Op<vorn_wallet::Wallet> import_wallet(std::string name, vorn_wallet::SecretString seed_phrase,
                                        vorn_wallet::SecretString password, vorn_wallet::Network network,
                                        vorn_wallet::DerivationType derivation, std::uint32_t account) const;
  Op<vorn_wallet::Wallet> import_wallet_from_private_key(std::string name, vorn_wallet::SecretString private_key,
                                                         vorn_wallet::SecretString password,
                                                         vorn_wallet::Network network) const;
  Op<void> delete_wallet(vorn_codec::Uuid id) const;
  Op<void> rename_wallet(vorn_codec::Uuid id, std::string name) const;
  Op<void> set_wallet_pinned(vorn_codec::Uuid id, bool pinned) const;
  // The balance cached with the wallet record.
  Op<void> store_balance(vorn_codec::Uuid id, std::uint64_t lamports) const;
  // Argon2id on the blocking pool, then the secrets go into the cache.
  Op<void> unlock_wallet(vorn_codec::Uuid id, vorn_wallet::SecretString password) const;
  bool is_wallet_unlocked(const vorn_codec::Uuid& id) const { return unlocked_.is_unlocked(id); }
  // A cleartext wallet is never locked: when it is not in the unlocked cache
  // its secrets are opened without a password and put there. True when the
  // wallet can sign now; false for a protected wallet that is locked.
  Op<bool> unlock_if_cleartext(const vorn_wallet::Wallet& wallet) const;
  Op<ExportedSecrets> export_wallet_seed(vorn_codec::Uuid id, vorn_wallet::SecretString password) const;
  Op<void> update_wallet_settings(vorn_codec::Uuid id, std::optional<std::string> custom_cluster,
                                  std::optional<std::string> custom_rpc_url,
                                  std::optional<std::uint64_t> auto_refresh_secs) const;
  Op<void> change_wallet_protection(vorn_codec::Uuid id, std::string level, vorn_wallet::SecretString old_password,
                                    vorn_wallet::SecretString new_password,
                                    std::optional<std::string> key_file_path) const;

  // ---- Chain work (blocking pool, no guard) ----
  // The one balance read: lamports on the chain.
  Op<std::uint64_t> get_sol_balance(const vorn_wallet::Wallet& wallet) const;
  Op<std::uint64_t> get_sol_balance(vorn_codec::Uuid wallet_id) const;
  Op<std::vector<vorn_wallet::TokenBalance>> get_token_balances(vorn_codec::Uuid wallet_id) const;
  // History objects: the cached rows, or, when none is cached, the chain's entries.
  Op<std::vector<vorn_json::Value>> get_transactions(vorn_codec::Uuid wallet_id,
                                                     std::optional<std::uint32_t> limit) const;

  // Everything a transfer needs, checked before anything is charged or sent:
  // the wallet is unlocked and its key readable, the recipient (and mint) are
  // addresses, the amount is exact in the right decimals.
  struct PreparedTransfer {
    vorn_wallet::Wallet wallet;
    std::shared_ptr<const vorn_wallet::Keypair> keypair;
    std::string recipient;
    std::optional<std::string> mint;  // token transfers
    std::uint64_t raw_amount = 0;
    std::uint8_t decimals = 9;
    // A token transfer as it will be built; its account_rent is SOL the wallet
    // pays for the recipient's new account.
    std::optional<vorn_wallet::TokenSendPlan> token_plan;
    // The payment's turn (take_turn), from the hold's check until the send is kept.
    PaymentTurn turn;
  };
  Op<PreparedTransfer> prepare_sol_send(vorn_codec::Uuid wallet_id, std::string recipient, std::uint64_t lamports) const;
  // Asks the chain for the mint's decimals and whether the recipient's token
  // account exists; refuses a recipient no key can sign for.
  Op<PreparedTransfer> prepare_token_send(vorn_codec::Uuid wallet_id, std::string mint, std::string recipient,
                                          std::string amount) const;
  // Waits for the payment's turn (payment_turns.hpp) and puts it in the
  // transfer, which keeps it until its send is kept. Fails only when the
  // daemon stops meanwhile.
  Op<void> take_turn(PreparedTransfer& transfer) const;
  // A transfer that failed, and how far it got: whether it may be on the chain.
  // One that may have landed says so, with the signature to look it up by.
  struct SendFailure {
    ServiceError error;
    vorn_wallet::WalletError::Delivery delivery = vorn_wallet::WalletError::Delivery::NotSent;
    std::optional<std::string> signature = std::nullopt;  // once the transaction was handed over
    // Not sent because it signed to a transaction already kept, as another
    // send: that send's signature.
    std::optional<std::string> same_as = std::nullopt;
  };
  // The signed transaction is kept (see send_kept) before it leaves; `request_id`
  // names the agent request it runs, none for the human's own send, which
  // `command_id` names: the client command that asked for it. No signed byte
  // reaches a node before it is kept (it is simulated unsigned). Signed again
  // on a newer blockhash (a few times at most) only while it signs to a
  // transaction the wallet itself already kept: that one is another send,
  // never this one's. Nothing a node answers makes it sign again.
  boost::asio::awaitable<std::expected<std::string, SendFailure>> send_prepared(
      PreparedTransfer transfer, std::optional<std::string> request_id = std::nullopt,
      std::optional<std::string> command_id = std::nullopt) const;

  Op<std::string> send_sol(vorn_codec::Uuid wallet_id, std::string recipient, std::uint64_t lamports) const;
  // The amount text is read exactly with the mint's own decimals, asked of the chain.
  Op<std::string> send_token(vorn_codec::Uuid wallet_id, std::string mint, std::string recipient,
                             std::string amount) const;
  // The mint a swap's token text names: a mint as it stands, "SOL" as wrapped
  // SOL, a symbol through the token tables.
  Op<std::string> resolve_mint(std::string token) const;
  // A swap's transaction as the swap service built it, checked and ready to be signed.
  struct PreparedSwap {
    vorn_wallet::Wallet wallet;
    std::shared_ptr<const vorn_wallet::Keypair> keypair;
    vorn_wallet::VersionedTransaction tx;
    // Lamports of priority fee the swap service set: SOL spending under a key.
    std::uint64_t priority_fee = 0;
    // Lamports it costs besides the amount, the base fee and the rent of the
    // wallet's own accounts (the priority fee included), as the human is told.
    std::uint64_t besides = 0;
    // The wallet's one swap in flight, until this one's outcome is known.
    SwapGate::Hold in_flight;
  };
  // Who asked: under a key, the priority fee is the key's to count and nothing
  // else may leave; on the human's road (their own swap, or an agent's they
  // approved) the amount is the limit, and the swap may cost at most 0.005 SOL
  // besides it and the base fee.
  enum class SwapRoad { Keyed, Human };
  // The amount text is read exactly with the input mint's own decimals; token
  // symbols are resolved to mints first. Once no other swap of the wallet is in
  // flight, the transaction is simulated before it is signed, and refused
  // (SwapRefused) when it is not the wallet's to pay, grants another party
  // control of the wallet's accounts, takes more than the road allows, or
  // delivers less than the quote less the slippage.
  Op<PreparedSwap> prepare_swap(vorn_codec::Uuid wallet_id, std::optional<std::string> platform,
                                std::string input_mint, std::string output_mint, std::string amount,
                                std::optional<std::uint16_t> slippage_bps, SwapRoad road) const;
  // Signs the wallet's own slot and sends. One that may have landed says so,
  // with the signature to look it up by. The wallet's next swap waits, after
  // the answer, until the chain says how this one ended.
  boost::asio::awaitable<std::expected<std::string, SendFailure>> send_swap(
      PreparedSwap swap, std::optional<std::string> request_id = std::nullopt,
      std::optional<std::string> command_id = std::nullopt) const;
  // The human's own swap: its signature and what it cost besides its amount.
  // `command_id`: the client command that asked for it, kept with its send.
  struct SwapDone {
    std::string signature;
    std::uint64_t besides = 0;
  };
  Op<SwapDone> swap(vorn_codec::Uuid wallet_id, std::optional<std::string> platform, std::string input_mint,
                    std::string output_mint, std::string amount, std::optional<std::uint16_t> slippage_bps,
                    std::optional<std::string> command_id = std::nullopt) const;
  // Keeps `in_flight` until the chain says how the transaction `signature`
  // ended: it landed or failed, or its blockhash can no longer land (asked at
  // most for a bound).
  // Runs detached: it keeps its own copy of the operations.
  static boost::asio::awaitable<void> hold_until_settled(Operations self, vorn_wallet::Wallet wallet,
                                                         std::string signature, vorn_wallet::Hash blockhash,
                                                         SwapGate::Hold in_flight);

  // ---- Sends kept before they leave (send_keeping.cpp) ----
  // What a signed transaction pays, kept with its signature.
  struct SendFacts {
    std::optional<std::string> request_id;
    std::string kind = "transfer";  // "transfer", "swap" or "close"
    std::optional<std::string> recipient;
    std::optional<std::string> mint;
    std::optional<std::string> amount;  // raw units
    // The priority fee a swap pays whether or not it succeeds, SOL text in a
    // key budget's units: a key that ran it keeps it counted, whoever settles it.
    std::optional<std::string> priority_fee = std::nullopt;
    // The client command that asked for the human's own send.
    std::optional<std::string> command_id = std::nullopt;
  };
  // Keeps the transaction, then sends it once and keeps how that ended. One
  // that cannot be kept does not leave; nor does one already kept (another
  // send signed the same bytes: `same_as` names it, and nothing of it is
  // touched); one whose landing is not known stays "unsure" until settle_send
  // answers. `failure` and `what` word a failure ("transfer", "swap", "close"). The
  // payment's `turn`, if any, ends once the send is kept.
  boost::asio::awaitable<std::expected<std::string, SendFailure>> send_kept(
      const vorn_wallet::Wallet& wallet, const vorn_wallet::SolanaRpc& rpc, vorn_wallet::SignedSend signed_send,
      SendFacts facts, ServiceErrorKind failure, std::string_view what, PaymentTurn* turn = nullptr) const;
  // A kept send asked of the chain: landed (confirmed), failed on the chain, or
  // failed because its blockhash can no longer land and the chain does not
  // know it. The answer is kept with the send and its request; none while it
  // may still land.
  Op<std::optional<vorn_db::RequestOutcome>> settle_send(vorn_db::SendRecord send) const;
  // What settling told: the send, its outcome, and the stored request (one
  // the human saw) that took it, if any.
  struct SettledSend {
    std::string signature;
    std::optional<std::string> shown_request_id;
    vorn_db::RequestOutcome outcome;
  };
  // settle_send for many at once, as one pass of the settler: per endpoint the
  // chain's height is read once and the statuses in batches of up to 256. A
  // send is settled at the endpoint it went through, whatever became of its
  // wallet. A send the chain does not know past its bound is settled never
  // landed only where the node shows its blocks whole over the send's range;
  // a node that could not is asked again after a pause (proof_pauses.hpp).
  // Only what was settled is returned.
  Op<std::vector<SettledSend>> settle_sends(std::vector<vorn_db::SendRecord> sends) const;
  // A keyed send's end while its agent waited, in the one commit that also
  // finishes the key's use: landed or failed on the chain (its claim given
  // back but for `kept_fee`), or left unsure for the chain to settle.
  Op<void> finish_keyed_send(vorn_codec::Uuid slk_id, vorn_codec::Uuid usage_id, std::string outcome,
                             std::string signature, vorn_db::SendState state, std::optional<std::string> error,
                             std::optional<std::string> kept_fee) const;
  // The client of one endpoint, as rpc_client builds it for a wallet.
  vorn_wallet::SolanaRpc rpc_client_at(WalletRpc at) const;
  // The hold against paying twice, asked by every road: the newest earlier
  // transfer of the wallet paying `raw_amount` of `mint` (none: SOL) to
  // `recipient` that a new one would repeat. It holds while it may still land,
  // and for kLandedHold after it landed when its sender was told it may have
  // landed, or on the human's road whatever its sender was told. None:
  // nothing holds the new one.
  static constexpr std::chrono::minutes kLandedHold{10};
  // `sent_since` (a time text): a same payment sent since then holds the new
  // one also once it landed.
  Op<std::optional<vorn_db::SendRecord>> earlier_send_holding(vorn_codec::Uuid wallet_id, std::string recipient,
                                                              std::optional<std::string> mint,
                                                              std::uint64_t raw_amount, HoldRoad road,
                                                              std::optional<std::string> sent_since = std::nullopt) const;
  vorn_db::SendDb send_db() const { return vorn_db::SendDb(request_db_.pool()); }
  // Closes the wallet's token account, its rent back to the wallet: simulated
  // unsigned, then signed, kept as a send of kind "close" (the account as its
  // recipient, amount 0: nothing is paid to anyone), then sent by send_kept.
  // One whose answer was lost may have landed and says so, with its signature,
  // until the chain settles it. `command_id`: the client command that asked.
  boost::asio::awaitable<std::expected<std::string, SendFailure>> close_token_account(
      vorn_codec::Uuid wallet_id, std::string token_account,
      std::optional<std::string> command_id = std::nullopt) const;
  Op<std::string> airdrop(vorn_codec::Uuid wallet_id, std::uint64_t lamports) const;

  // ---- Short-lived keys ----
  Op<vorn_core::Slk> create_slk(CreateSlkParams params) const;
  // Revoking or deleting a key that does not exist fails ("SLK not found").
  Op<void> revoke_slk(vorn_codec::Uuid id) const;
  Op<void> delete_slk(vorn_codec::Uuid id) const;
  Op<std::optional<vorn_core::Slk>> get_slk_by_token(std::string token) const;
  Op<std::vector<vorn_core::Slk>> list_slks() const;
  Op<std::vector<vorn_core::SlkUsage>> get_slk_usage_history(vorn_codec::Uuid slk_id) const;
  Op<KeyScope> key_scope(vorn_codec::Uuid slk_id) const;
  // The key a token names, with its scope, and the wallet `wallet_query` names
  // (as find_wallet), in one database read. No wallet when there is no key.
  Op<KeyAndWallet> find_key_and_wallet(std::string token, std::optional<std::string> wallet_query) const;

  // ---- Requests and contacts ----
  // A decision is taken once: a request that is not stored as pending fails.
  Op<void> approve_request(std::string request_id) const;
  Op<void> deny_request(std::string request_id) const;
  Op<void> delete_request(std::string request_id) const;
  Op<std::vector<vorn_db::StoredRequest>> list_requests() const;
  // Stores a request that waits for the human; a used id is refused (a keyed
  // request handed to the human keeps its own claim).
  Op<void> store_pending_request(std::string id, std::string action, std::string description,
                                 bool claimed_by_key = false) const;
  // Records the id of a request that runs under a key; a used id is refused.
  Op<void> claim_keyed_request_id(std::string id) const;
  // The signature of an approved request's transaction.
  Op<void> record_signature(std::string request_id, std::string signature) const;
  // An approved transfer that may have landed, asked of its wallet's network:
  // once the chain answers for the signature, what happened is kept as the
  // request's outcome and returned; none while the chain does not know it.
  Op<std::optional<vorn_db::RequestOutcome>> settle_unsure_outcome(std::string request_id, vorn_codec::Uuid wallet_id,
                                                                   std::string signature) const;
  Op<std::vector<vorn_db::AddressBookRow>> list_contacts() const;
  Op<std::int64_t> add_address_book_entry(std::string name, std::string address, std::string network,
                                          std::optional<std::string> memo) const;
  Op<void> update_address_book_entry(std::int64_t id, std::string name, std::string address, std::string network,
                                     std::optional<std::string> memo) const;
  Op<void> delete_address_book_entry(std::int64_t id) const;

  // Tells the listeners of the state's key feed that a key changed.
  void announce_key_change(const vorn_codec::Uuid& slk_id, KeyChangeKind kind) const {
    key_changes_->announce(KeyChange{slk_id, kind});
  }
  // The state's key feed itself, for a watcher that announces on its own.
  const std::shared_ptr<const KeyChangeFeed>& key_changes() const { return key_changes_; }

  // The stores, for the key enforcement, which keeps its own transaction.
  const vorn_db::SlkDb& slk_db() const { return slk_db_; }
  const vorn_db::RequestDb& request_db() const { return request_db_; }

 private:
  Op<vorn_wallet::Wallet> store_new_wallet(std::string name, vorn_wallet::GeneratedWallet keys,
                                           vorn_wallet::SecretString password, vorn_wallet::Network network) const;
  std::expected<vorn_wallet::Keypair, ServiceError> signing_keypair(const vorn_codec::Uuid& wallet_id) const;
  Op<vorn_wallet::WalletSecrets> open_secrets(vorn_codec::Uuid id, const vorn_wallet::SecretString& password) const;
  Op<void> decide_request(std::string request_id, vorn_db::RequestStatus status, ServiceErrorKind failure) const;

  vorn_db::RequestDb request_db_;
  vorn_db::WalletDb wallet_db_;
  vorn_db::SlkDb slk_db_;
  vorn_db::TransactionDb transaction_db_;
  vorn_db::AddressBookDb address_book_db_;
  vorn_config::WalletConfig wallet_config_;  // as the state held it at open
  std::shared_ptr<const ServiceOptions> options_;
  std::shared_ptr<BlockingPool> blocking_;
  mutable UnlockedWallets unlocked_;  // a handle to the state's cache, which locks itself
  std::shared_ptr<const KeyChangeFeed> key_changes_;
  std::shared_ptr<SwapGate> swap_gate_;
  std::shared_ptr<PaymentTurns> payment_turns_;
  std::shared_ptr<ProofPauses> proof_pauses_;
};

// Operations::store_pending_request on the request store alone, for a road
// that needs nothing else of the state.
Op<void> store_pending_request(const vorn_db::RequestDb& db, std::string id, std::string action,
                               std::string description, bool claimed_by_key = false);

}  // namespace vorn_service
