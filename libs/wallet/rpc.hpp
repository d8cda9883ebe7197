// SolanaRpc: the blocking client of one Solana JSON-RPC endpoint, with the retry
// policy for reads, SOL transfers, airdrops, token accounts and transfers, and
// transaction history. Every failure is WalletError::Rpc.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "wallet/history.hpp"
#include "wallet/http_client.hpp"
#include "wallet/solana_tx.hpp"
#include "wallet/versioned_tx.hpp"
#include "wallet/wallet_error.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_wallet {

enum class Commitment { Processed, Confirmed, Finalized };
std::string_view commitment_text(Commitment c);  // "processed", "confirmed", "finalized"

// The fee reserved by calculate_max_sendable (the cluster is not asked).
inline constexpr std::uint64_t kTransferFeeLamports = 5'000;

struct MaxSendable {
  std::uint64_t max_sendable = 0;
  std::uint64_t rent_minimum = 0;
  std::uint64_t fee = 0;
  friend bool operator==(const MaxSendable&, const MaxSendable&) = default;
};

// An account as getAccountInfo gives it, data decoded (and decompressed).
struct AccountInfo {
  Pubkey owner;
  std::uint64_t lamports = 0;
  ByteVec data;
};

// The fields of an initialized token account under either token program,
// read as its program reads it: exactly 165 bytes, or under Token-2022 longer
// and marked as an account, never of a multisig's size; none for any other
// account (a mint, a multisig, an uninitialized account, a program's own data).
struct TokenAccountFields {
  Pubkey mint;
  Pubkey owner;
  std::uint64_t amount = 0;
  // Who besides the owner may move or close it.
  std::optional<Pubkey> delegate;
  std::uint64_t delegated_amount = 0;
  std::optional<Pubkey> close_authority;
  // Frozen by its mint's freeze authority: neither moved nor closed until thawed.
  bool frozen = false;
};
std::optional<TokenAccountFields> read_token_account(const AccountInfo& account);

// A token transfer worked out before anything is signed: the accounts it
// touches, and the rent the sender pays when the recipient's associated
// account does not exist yet (that account then belongs to the recipient).
struct TokenSendPlan {
  Pubkey sender;
  Pubkey recipient;
  Pubkey mint;
  Pubkey token_program;
  Pubkey source;
  Pubkey destination;
  bool creates_account = false;
  std::uint64_t account_rent = 0;  // lamports, when creates_account
};

// A transaction signed and ready to leave, with what must be kept before it
// does: the signature that names it on the chain, and the last block height
// at which its blockhash can still land (none when the node did not say).
struct SignedSend {
  std::string encoded;    // base64 wire form
  std::string signature;  // base58
  std::optional<std::uint64_t> last_valid_block_height;
  bool versioned = false;  // a swap's transaction: sent once, then waited for as any send
  // The slot the blockhash bound was read at: the transaction lands after it.
  std::optional<std::uint64_t> read_at_slot = std::nullopt;
};

using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct RpcTuning {
  HttpOptions http;                                   // 30 s per request by default
  std::chrono::milliseconds confirm_poll{400};        // between signature-status queries
  std::chrono::milliseconds confirm_timeout{60'000};  // a send that never confirms fails after this
  Sleeper sleep;                                      // retry and poll sleeps; empty = really sleep
};

class SolanaRpc {
 public:
  SolanaRpc(std::string rpc_url, std::string network, Commitment commitment = Commitment::Confirmed,
            RpcTuning tuning = {});

  const std::string& url() const { return url_; }
  const std::string& network() const { return network_; }
  Commitment commitment() const { return commitment_; }

  // ---- SOL ----
  std::expected<std::uint64_t, WalletError> get_balance(std::string_view address) const;
  std::expected<std::uint64_t, WalletError> get_rent_exemption_minimum(std::size_t data_len) const;
  std::expected<MaxSendable, WalletError> calculate_max_sendable(std::string_view address) const;
  std::expected<std::string, WalletError> send_lamports(const Keypair& from, std::string_view to,
                                                        std::uint64_t lamports) const;
  // The transfer simulated unsigned, then signed; not sent (send_signed sends it).
  std::expected<SignedSend, WalletError> sign_lamports(const Keypair& from, std::string_view to,
                                                       std::uint64_t lamports) const;
  // Sends a signed transaction once and waits for it as its kind does; a
  // failure says whether it may be on the chain.
  std::expected<std::string, WalletError> send_signed(const SignedSend& signed_send) const;
  std::expected<std::string, WalletError> request_airdrop(std::string_view address, std::uint64_t lamports) const;
  // Signs slot 0 with `keypair` and sends once.
  std::expected<std::string, WalletError> send_versioned_transaction(VersionedTransaction tx,
                                                                     const Keypair& keypair) const;
  // Signs slot 0 with `keypair`, not sent. Its block height bound is the
  // newest blockhash's, read once the node showed the transaction's own
  // blockhash among its recent ones: built before, it cannot outlive it. A
  // transaction that cannot be bounded so (built on a durable nonce's value,
  // or the reading failed) is refused.
  std::expected<SignedSend, WalletError> sign_versioned(VersionedTransaction tx, const Keypair& keypair) const;

  // ---- Tokens ----
  // SPL Token accounts first, then Token-2022, each in reply order; failures shrink the list.
  std::expected<std::vector<TokenBalance>, WalletError> get_token_accounts(std::string_view owner) const;
  // (symbol, name) from the token metadata account; cached per process.
  std::optional<std::pair<std::string, std::string>> get_token_metadata(std::string_view mint) const;
  // The token program that owns `address`, if it is one of the two.
  std::optional<Pubkey> detect_program_owner(const Pubkey& address) const;
  // Decimals of an initialised mint account.
  std::expected<std::uint8_t, WalletError> get_mint_decimals(std::string_view mint) const;
  // The mint's own decimals for a send: from the owner's token accounts of that
  // mint, else from the mint account. Never a guess.
  std::expected<std::uint8_t, WalletError> get_token_decimals(std::string_view owner, std::string_view mint) const;
  // Refuses a recipient that no key can sign for (off the ed25519 curve: a
  // token account, a program-derived address), whose tokens could never move again.
  std::expected<TokenSendPlan, WalletError> plan_token_send(const Pubkey& sender, std::string_view to,
                                                            std::string_view mint) const;
  std::expected<std::string, WalletError> send_planned_token(const Keypair& from, const TokenSendPlan& plan,
                                                             std::uint64_t amount, std::uint8_t decimals) const;
  std::expected<SignedSend, WalletError> sign_planned_token(const Keypair& from, const TokenSendPlan& plan,
                                                            std::uint64_t amount, std::uint8_t decimals) const;
  std::expected<std::string, WalletError> send_spl_token(const Keypair& from, std::string_view to,
                                                         std::string_view mint, std::uint64_t amount,
                                                         std::uint8_t decimals) const;
  std::expected<std::string, WalletError> close_token_account(const Keypair& owner, std::string_view token_account,
                                                              std::string_view destination) const;
  // The close simulated unsigned, then signed; not sent (send_signed sends it).
  std::expected<SignedSend, WalletError> sign_close_token_account(const Keypair& owner, std::string_view token_account,
                                                                  std::string_view destination) const;

  // ---- History ----
  std::expected<std::vector<TransactionRecord>, WalletError> get_signatures_for_address(
      std::string_view address, std::size_t limit, std::optional<std::string_view> until = std::nullopt) const;

  // Waits about a slot: the pause before a reading the node answered from
  // too early is asked again.
  void wait_a_slot() const;

  // ---- Plain calls (the error is the transport's or the node's text) ----
  std::expected<vorn_json::Value, std::string> call(std::string_view method, vorn_json::Value params) const;
  std::expected<AccountInfo, std::string> get_account(const Pubkey& address) const;
  std::expected<Hash, std::string> get_latest_blockhash() const;
  // The newest blockhash with the last block height at which it can land,
  // read at `min_context_slot` or later when one is given: an answer from an
  // older slot is a lagging one (is_behind_min_context_slot says so), as is
  // one that names no slot.
  struct LatestBlockhash {
    Hash hash;
    std::optional<std::uint64_t> last_valid_block_height;
    std::optional<std::uint64_t> context_slot;  // the slot the node read it at
  };
  std::expected<LatestBlockhash, std::string> latest_blockhash(
      std::optional<std::uint64_t> min_context_slot = std::nullopt) const;
  // Whether the node holds `blockhash` among its recent ones (a durable
  // nonce's value never is), at the client's commitment, and the slot it
  // read that at.
  struct RecentBlockhash {
    bool recent = false;
    std::uint64_t slot = 0;
  };
  std::expected<RecentBlockhash, std::string> recent_blockhash(const Hash& blockhash) const;
  // The chain's current block height (at the client's commitment).
  std::expected<std::uint64_t, std::string> get_block_height() const;
  // What the chain says of one transaction, its history searched: unknown to
  // it, seen but only processed (it may still be dropped), confirmed, or
  // failed with the runtime's error in words.
  struct SignatureStatus {
    enum class Level { Unknown, Processed, Confirmed, Failed };
    Level level = Level::Unknown;
    std::string error;  // for Failed
    std::optional<std::uint64_t> slot = std::nullopt;  // the slot it landed at, when the node said
  };
  std::expected<SignatureStatus, std::string> signature_status(const std::string& signature) const;

  // The most signatures one getSignatureStatuses call takes.
  static constexpr std::size_t kMaxStatusBatch = 256;
  // Statuses of up to kMaxStatusBatch signatures in one call, history
  // searched, in their order, with the slot the node read them at. Confirmed
  // and Failed only at the client's commitment; a status seen below it, or at
  // a level this client does not know, is Processed.
  struct SignatureStatuses {
    std::uint64_t context_slot = 0;
    std::vector<SignatureStatus> statuses;
  };
  std::expected<SignatureStatuses, std::string> signature_statuses(std::span<const std::string> signatures) const;
  // The chain's block height at the client's commitment, with the slot at
  // which it was that height (getEpochInfo: both from one reading).
  struct HeightAt {
    std::uint64_t height = 0;
    std::uint64_t slot = 0;
  };
  std::expected<HeightAt, std::string> block_height_at_slot() const;
  // The most slots one getBlocks call spans on public nodes.
  static constexpr std::uint64_t kMaxBlocksSpan = 500'000;
  // The slots from `first` to `last` (both included, at most kMaxBlocksSpan
  // apart) that hold a block the node has, in order (getBlocks).
  std::expected<std::vector<std::uint64_t>, std::string> blocks(std::uint64_t first, std::uint64_t last) const;
  // The block at `slot` (getBlock, no transaction read): its height, and with
  // `signatures` the signatures of its transactions; an error when the node
  // holds no block there.
  struct Block {
    std::uint64_t height = 0;
    std::vector<std::string> signatures;
  };
  std::expected<Block, std::string> block_at(std::uint64_t slot, bool signatures) const;

 private:
  vorn_json::Value commitment_config() const;
  void sleep_for(std::chrono::milliseconds d) const;
  // Sends and polls the signature until it reaches the commitment level; a
  // failure says whether the transaction may be on the chain.
  std::expected<std::string, WalletError> send_and_confirm(const std::string& tx_base64,
                                                           const std::string& signature) const;
  // Polls the signature until it reaches the commitment (its signature), fails
  // on the chain (Delivery::Landed) or the wait ends (Delivery::Unknown).
  std::expected<std::string, WalletError> wait_for_commitment(
      const std::string& signature,
      const std::function<std::unexpected<WalletError>(std::string, WalletError::Delivery)>& failed) const;
  // Builds on a fresh blockhash, simulates the unsigned message and only then
  // signs: a node shown signed bytes could land them before the send is kept,
  // and nothing a simulation answers is a reason to sign the payment again.
  // Nothing is sent.
  std::expected<SignedSend, WalletError> simulate_then_sign(std::span<const Instruction> instructions,
                                                            const Keypair& payer) const;
  // Runs a transaction whose signatures are empty on a state at `min_slot` or
  // later (signature checks off, its own blockhash kept); asked again while
  // the node answers from before that slot.
  std::expected<void, WalletError> simulate_unsigned(const std::string& encoded,
                                                     std::optional<std::uint64_t> min_slot) const;
  std::expected<std::string, WalletError> send_versioned_signed(const SignedSend& signed_send) const;
  // The last block height at which a transaction built on `blockhash` can
  // land, and the slot that was read at; an error when it cannot be known.
  struct BlockhashBound {
    std::uint64_t last_valid_block_height = 0;
    std::optional<std::uint64_t> read_at_slot;
  };
  std::expected<BlockhashBound, std::string> blockhash_bound(const Hash& blockhash) const;

  std::string url_;
  std::string network_;
  Commitment commitment_;
  RpcTuning tuning_;
};

// Display text of a transaction error as the node reports it
// ({"InstructionError":[0,{"Custom":1}]} -> "Error processing Instruction 0: custom program error: 0x1").
std::string transaction_error_text(const vorn_json::Value& err);

// True when an error text asks for another attempt: it contains "timeout",
// "429", "502", "503" or "connection" (case-sensitive).
bool is_retryable_rpc_error(std::string_view text);

// True when a reading asked for a context slot came from before it: the node
// refused it (-32016), or answered from an older slot (a cache, a lagging
// backend that ignores the slot asked). It may be there the next time.
bool is_behind_min_context_slot(std::string_view text);
// Why an answer read at `answered_at` does not do for a reading asked at
// `asked` or later.
std::string lagging_answer_text(std::uint64_t answered_at, std::uint64_t asked);
// How often a reading that must be of a given slot or later is asked in all
// while the node answers from before it, a slot apart.
inline constexpr int kLaggingNodeReadings = 3;
// About one slot of the cluster: a new blockhash, a node a little further on.
inline constexpr std::chrono::milliseconds kSlotTime{400};

// Why a transaction is not bounded by its blockhash: the node does not hold it
// among its recent ones.
std::string not_recent_blockhash_text(const Hash& blockhash);

// At most 3 attempts; 100 ms, then 200 ms between them; only retryable texts are retried.
template <class T>
std::expected<T, std::string> with_rpc_retry(const std::function<std::expected<T, std::string>()>& attempt,
                                             const std::function<void(std::chrono::milliseconds)>& sleep) {
  for (int i = 0;; ++i) {
    auto r = attempt();
    if (r || !is_retryable_rpc_error(r.error()) || i == 2) return r;
    sleep(std::chrono::milliseconds(100 << i));
  }
}

// Token account data decoded from an RPC "data" member: [text, "base64"] or
// [text, "base64+zstd"]; nothing for other forms.
std::optional<ByteVec> decode_account_data(const vorn_json::Value& data);
// zstd frame(s) -> bytes, at most `limit` bytes out.
std::optional<ByteVec> zstd_decompress(std::span<const std::uint8_t> compressed, std::size_t limit = kMaxReplyBytes);

}  // namespace vorn_wallet
