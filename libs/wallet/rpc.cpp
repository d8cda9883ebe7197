/*
 * Talks JSON-RPC to a Solana node. Every request goes through call, which wraps the method and
 * params in a 2.0 envelope with a process-wide rising id, POSTs it with http_send, and turns a
 * node's error object into text beginning with kNodeErrorPrefix. Reading methods build on call.
 * Sending first simulates, then signs, then sends and polls getSignatureStatuses until the
 * client's commitment is reached, a landed failure is seen, or confirm_timeout passes. Inside the
 * class failures are strings; at the public edge they become WalletError, which after a send
 * carries the signature and a Delivery state. Readings tied to a slot are repeated a few times
 * while the node lags.
 */
#include "wallet/rpc.hpp"

#include <atomic>
#include <thread>

#include "codec/bytes.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "wallet/solana_instructions.hpp"

namespace vorn_wallet {
namespace {

using vorn_json::Value;

// Atomic, so clients in different threads take distinct ids; ids start at 1 and only rise.
std::atomic<std::uint64_t> g_request_id{1};

// Every WalletError this class returns is of the rpc kind, made here or directly.
WalletError rpc_error(std::string text) { return WalletError::rpc(std::move(text)); }

// How a failure text begins when the node itself answered with an error.
constexpr std::string_view kNodeErrorPrefix = "RPC response error";
// The node's name for a transaction the chain holds already.
constexpr std::string_view kAlreadyProcessed = "AlreadyProcessed";

// Builds a params array in place, e.g. array_of({text, config}) for a method taking an address and
// a config object.
Value array_of(std::initializer_list<Value> items) { return Value::array(std::vector<Value>(items)); }

// Gives null for a non-object, so lookups can be chained over malformed replies; every caller
// checks for null.
const Value* member(const Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

// Only a value of kind UInt counts; any other kind, or a null pointer, gives nullopt.
std::optional<std::uint64_t> as_u64(const Value* v) {
  if (v && v->kind() == vorn_json::Kind::UInt) return v->as_uint();
  return std::nullopt;
}

// Maps the unit variants of an instruction error to readable text. An unknown name is returned as
// it stands, so a variant not listed still reads.
std::string fieldless_instruction_error(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> texts[] = {
      {"GenericError", "generic instruction error"},
      {"InvalidArgument", "invalid program argument"},
      {"InvalidInstructionData", "invalid instruction data"},
      {"InvalidAccountData", "invalid account data for instruction"},
      {"AccountDataTooSmall", "account data too small for instruction"},
      {"InsufficientFunds", "insufficient funds for instruction"},
      {"IncorrectProgramId", "incorrect program id for instruction"},
      {"MissingRequiredSignature", "missing required signature for instruction"},
      {"AccountAlreadyInitialized", "instruction requires an uninitialized account"},
      {"UninitializedAccount", "instruction requires an initialized account"},
      {"UnbalancedInstruction", "sum of account balances before and after instruction do not match"},
      {"ModifiedProgramId", "instruction illegally modified the program id of an account"},
      {"ExternalAccountLamportSpend", "instruction spent from the balance of an account it does not own"},
      {"ExternalAccountDataModified", "instruction modified data of an account it does not own"},
      {"ReadonlyLamportChange", "instruction changed the balance of a read-only account"},
      {"ReadonlyDataModified", "instruction modified data of a read-only account"},
      {"NotEnoughAccountKeys", "insufficient account keys for instruction"},
      {"AccountNotExecutable", "instruction expected an executable account"},
      {"InvalidSeeds", "Provided seeds do not result in a valid address"},
      {"IllegalOwner", "Provided owner is not allowed"},
      {"AccountNotRentExempt", "An account does not have enough lamports to be rent-exempt"},
      {"InvalidAccountOwner", "Invalid account owner"},
      {"ArithmeticOverflow", "Program arithmetic overflowed"},
      {"ComputationalBudgetExceeded", "Computational budget exceeded"},
      {"PrivilegeEscalation", "Cross-program invocation with unauthorized signer or writable account"},
  };
  for (const auto& [n, text] : texts) {
    if (n == name) return std::string(text);
  }
  return std::string(name);
}

std::string instruction_error_text(const Value& e) {
  // Three shapes are read: a bare variant name, an object with Custom holding a program code, and
  // BorshIoError with a text; anything else is printed as compact JSON. For example,
  // {"Custom":6001} gives "custom program error: 0x1771".
  if (e.is_string()) return fieldless_instruction_error(e.as_string());
  if (const Value* custom = member(e, "Custom"); custom && custom->kind() == vorn_json::Kind::UInt) {
    // 32 bytes are enough: a 64-bit value is at most 16 hex digits, plus "0x" and the terminator.
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(custom->as_uint()));
    return std::string("custom program error: ") + buf;
  }
  if (const Value* borsh = member(e, "BorshIoError"); borsh && borsh->is_string()) {
    return "Failed to serialize or deserialize account data: " + borsh->as_string();
  }
  return vorn_json::to_compact(e);
}

std::string fieldless_transaction_error(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> texts[] = {
      {"AccountInUse", "Account in use"},
      {"AccountLoadedTwice", "Account loaded twice"},
      {"AccountNotFound", "Attempt to debit an account but found no record of a prior credit."},
      {"ProgramAccountNotFound", "Attempt to load a program that does not exist"},
      {"InsufficientFundsForFee", "Insufficient funds for fee"},
      {"InvalidAccountForFee", "This account may not be used to pay transaction fees"},
      {"AlreadyProcessed", "This transaction has already been processed"},
      {"BlockhashNotFound", "Blockhash not found"},
      {"MissingSignatureForFee", "Transaction requires a fee but has no signature present"},
      {"InvalidAccountIndex", "Transaction contains an invalid account reference"},
      {"SignatureFailure", "Transaction did not pass signature verification"},
      {"InvalidProgramForExecution", "This program may not be used for executing instructions"},
      {"SanitizeFailure", "Transaction failed to sanitize accounts offsets correctly"},
      {"UnsupportedVersion", "Transaction version is unsupported"},
      {"InvalidWritableAccount", "Transaction loads a writable account that cannot be written"},
      {"TooManyAccountLocks", "Transaction locked too many accounts"},
  };
  // As with instruction errors, an unknown name comes back as it was sent.
  for (const auto& [n, text] : texts) {
    if (n == name) return std::string(text);
  }
  return std::string(name);
}

// A node's refusal that says the chain has the transaction already: another
// copy of the same bytes reached it first. Such a send is on the chain or on
// its way, never "not sent"; its status says how it ended.
bool chain_already_has(std::string_view node_error) {
  // Only texts built from the node's error object count; a transport failure that happens to
  // mention the name does not.
  if (!node_error.starts_with(kNodeErrorPrefix)) return false;
  // Both the variant name and its readable text are searched, since the node's message may hold
  // either.
  return node_error.find(kAlreadyProcessed) != std::string_view::npos ||
         node_error.find(fieldless_transaction_error(kAlreadyProcessed)) != std::string_view::npos;
}

bool reaches(const Value* status, Commitment wanted) {
  // A present entry with no readable level is taken as reaching Processed only.
  if (!status || !status->is_string()) return wanted == Commitment::Processed;
  const std::string& s = status->as_string();
  switch (wanted) {
    case Commitment::Processed: return true;
    case Commitment::Confirmed: return s == "confirmed" || s == "finalized";
    case Commitment::Finalized: return s == "finalized";
  }
  return false;
}

// One entry of a getSignatureStatuses reply, read at `wanted`: landed or
// failed only once the node says the commitment is reached; seen below it, or
// at a level not known here, it may still be dropped.
SolanaRpc::SignatureStatus read_status(const Value& entry, Commitment wanted) {
  using Level = SolanaRpc::SignatureStatus::Level;
  // A null or other non-object entry, such as one for a signature the node does not know, reads as
  // Unknown.
  if (!entry.is_object()) return {Level::Unknown, {}};
  const std::optional<std::uint64_t> slot = as_u64(entry.find("slot"));
  // The commitment is checked before err, so an error seen below the wanted level is still
  // reported as Processed and waited on, not settled as failed.
  if (!reaches(entry.find("confirmationStatus"), wanted)) return {Level::Processed, {}, slot};
  if (const Value* err = entry.find("err"); err && !err->is_null())
    return {Level::Failed, transaction_error_text(*err), slot};
  return {Level::Confirmed, {}, slot};
}

}  // namespace

std::string_view commitment_text(Commitment c) {
  switch (c) {
    case Commitment::Processed: return "processed";
    case Commitment::Confirmed: return "confirmed";
    case Commitment::Finalized: return "finalized";
  }
  // Reached only for a value outside the enumerators.
  return "confirmed";
}

// How a reading that came from before the slot asked is worded.
constexpr std::string_view kLaggingAnswer = "a lagging answer: the node read it at slot ";

bool is_behind_min_context_slot(std::string_view text) {
  // Matches both the node's own refusal, recognised by its prefix and code, and the text
  // lagging_answer_text builds when a reply's slot is too old, so both kinds of lag are retried
  // the same way.
  return text.find(std::string(kNodeErrorPrefix) + " -32016") != std::string_view::npos ||
         text.find(kLaggingAnswer) != std::string_view::npos;
}

std::string lagging_answer_text(std::uint64_t answered_at, std::uint64_t asked) {
  // For answered_at 100 and asked 105 the text ends "slot 100, before the slot 105 asked", which
  // is_behind_min_context_slot recognises.
  return std::string(kLaggingAnswer) + std::to_string(answered_at) + ", before the slot " + std::to_string(asked) +
         " asked";
}

std::string not_recent_blockhash_text(const Hash& blockhash) {
  return "its blockhash " + blockhash.to_base58() +
         " is not one of the chain's recent blockhashes (a durable nonce's value, or one that expired)";
}

bool is_retryable_rpc_error(std::string_view text) {
  // A plain substring test over the whole text: any message holding one of these words or numbers
  // counts, including a node error whose message happens to contain one.
  for (std::string_view marker : {"timeout", "429", "502", "503", "connection"}) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

std::string transaction_error_text(const Value& err) {
  // Example: {"InstructionError":[1,{"Custom":6001}]} reads "Error processing Instruction 1:
  // custom program error: 0x1771".
  if (err.is_string()) return fieldless_transaction_error(err.as_string());
  // Only a two-item array is read as index plus inner error; other shapes fall through to the
  // compact JSON at the end.
  if (const Value* ie = member(err, "InstructionError"); ie && ie->is_array() && ie->items().size() == 2) {
    const auto index = as_u64(&ie->items()[0]);
    return "Error processing Instruction " + (index ? std::to_string(*index) : std::string("?")) + ": " +
           instruction_error_text(ie->items()[1]);
  }
  if (const Value* rent = member(err, "InsufficientFundsForRent")) {
    const auto index = as_u64(member(*rent, "account_index"));
    return "Transaction results in an account (" + (index ? std::to_string(*index) : std::string("?")) +
           ") with insufficient funds for rent";
  }
  if (const Value* dup = member(err, "DuplicateInstruction")) {
    // DuplicateInstruction holds its index directly, not inside an object as
    // InsufficientFundsForRent does.
    const auto index = as_u64(dup);
    return "Transaction contains a duplicate instruction (" + (index ? std::to_string(*index) : std::string("?")) +
           ") that is not allowed";
  }
  return vorn_json::to_compact(err);
}

SolanaRpc::SolanaRpc(std::string rpc_url, std::string network, Commitment commitment, RpcTuning tuning)
    : url_(std::move(rpc_url)), network_(std::move(network)), commitment_(commitment), tuning_(std::move(tuning)) {}

// The slot wait goes through sleep_for, so a test's sleep hook also covers it.
void SolanaRpc::wait_a_slot() const { sleep_for(kSlotTime); }

void SolanaRpc::sleep_for(std::chrono::milliseconds d) const {
  // When set, the tuning's sleep hook replaces real sleeping everywhere in the class, so retry and
  // poll loops in tests need not wait.
  if (tuning_.sleep) {
    tuning_.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

Value SolanaRpc::commitment_config() const {
  Value config = Value::object();
  config.set("commitment", std::string(commitment_text(commitment_)));
  return config;
}

std::expected<Value, std::string> SolanaRpc::call(std::string_view method, Value params) const {
  Value body = Value::object();
  body.set("jsonrpc", "2.0");
  // fetch_add returns the old value, so the first request sends id 1.
  body.set("id", g_request_id.fetch_add(1));
  body.set("method", std::string(method));
  body.set("params", std::move(params));

  HttpRequest request;
  request.method = "POST";
  request.url = url_;
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = vorn_json::to_compact(body);
  // Every request posts to url_ with the tuning's HTTP options, so their time-outs and abandon
  // flag apply to each one.
  auto reply = http_send(request, tuning_.http);
  // Only HttpError's message is kept; its kind is dropped, so later retry decisions rest on the
  // text alone.
  if (!reply) return std::unexpected(reply.error().message);

  auto parsed = vorn_json::parse(reply->body);
  if (!parsed) return std::unexpected("invalid JSON-RPC reply: " + parsed.error().to_string());
  // A present, non-null error wins over any result. From whichever of code and message exist it
  // builds text such as "RPC response error -32002: ...".
  if (const Value* error = member(*parsed, "error"); error && !error->is_null()) {
    std::string text(kNodeErrorPrefix);
    if (const Value* code = member(*error, "code"); code && code->is_number()) {
      text += " " + vorn_json::to_compact(*code);
    }
    if (const Value* message = member(*error, "message"); message && message->is_string()) {
      text += ": " + message->as_string();
    }
    return std::unexpected(std::move(text));
  }
  const Value* result = member(*parsed, "result");
  // A reply with neither error nor result is invalid. A JSON null result is still returned as a
  // value.
  if (!result) return std::unexpected(std::string("invalid JSON-RPC reply: no result"));
  return *result;
}

std::expected<SolanaRpc::LatestBlockhash, std::string> SolanaRpc::latest_blockhash(
    std::optional<std::uint64_t> min_context_slot) const {
  Value config = commitment_config();
  // minContextSlot asks the node not to answer from a state older than that slot.
  if (min_context_slot) config.set("minContextSlot", *min_context_slot);
  auto r = call("getLatestBlockhash", array_of({std::move(config)}));
  if (!r) return std::unexpected(std::move(r.error()));
  const Value* value = member(*r, "value");
  const Value* hash = value ? member(*value, "blockhash") : nullptr;
  if (!hash || !hash->is_string()) return std::unexpected(std::string("invalid getLatestBlockhash reply"));
  auto parsed = parse_hash(hash->as_string());
  if (!parsed) return std::unexpected("invalid blockhash: " + parsed.error());
  const Value* context = member(*r, "context");
  const auto slot = context ? as_u64(member(*context, "slot")) : std::nullopt;
  // A node that ignores the slot asked (a cache, a backend behind) answers
  // with a bound from before it, which may end before the transaction can.
  if (min_context_slot && (!slot || *slot < *min_context_slot))
    return std::unexpected(slot ? lagging_answer_text(*slot, *min_context_slot)
                                : std::string("invalid getLatestBlockhash reply: no context slot"));
  // lastValidBlockHeight may be absent; callers that need the bound check it themselves.
  return LatestBlockhash{*parsed, as_u64(member(*value, "lastValidBlockHeight")), slot};
}

std::expected<SolanaRpc::RecentBlockhash, std::string> SolanaRpc::recent_blockhash(const Hash& blockhash) const {
  auto r = call("isBlockhashValid", array_of({blockhash.to_base58(), commitment_config()}));
  if (!r) return std::unexpected(std::move(r.error()));
  const Value* value = member(*r, "value");
  const Value* context = member(*r, "context");
  const auto slot = context ? as_u64(member(*context, "slot")) : std::nullopt;
  // The context slot is required: blockhash_bound uses it as the earliest slot for its next
  // reading.
  if (!value || !value->is_bool() || !slot) return std::unexpected(std::string("invalid isBlockhashValid reply"));
  return RecentBlockhash{value->as_bool(), *slot};
}

std::expected<SolanaRpc::BlockhashBound, std::string> SolanaRpc::blockhash_bound(const Hash& blockhash) const {
  auto recent = recent_blockhash(blockhash);
  if (!recent) return std::unexpected("cannot read whether its blockhash is a recent one: " + recent.error());
  // A blockhash the node no longer holds as recent is refused outright, with text that names it.
  if (!recent->recent) return std::unexpected(not_recent_blockhash_text(blockhash));
  // The newest blockhash read no earlier than the slot that held the
  // transaction's: its height bounds every blockhash that slot held. A node
  // behind that slot is asked again, as a lagging node's readings are.
  std::string failure;
  // Up to kLaggingNodeReadings readings, a slot apart. Only lag is retried; any other failure or a
  // missing height stops the loop at once.
  for (int attempt = 0; attempt < kLaggingNodeReadings; ++attempt) {
    if (attempt > 0) wait_a_slot();
    auto latest = latest_blockhash(recent->slot);
    if (!latest) {
      failure = std::move(latest.error());
      if (is_behind_min_context_slot(failure)) continue;
      break;
    }
    if (!latest->last_valid_block_height) {
      failure = "the node did not say its last valid block height";
      break;
    }
    // read_at_slot is the reply's context slot, which latest_blockhash has already checked is at
    // or after the slot asked.
    return BlockhashBound{*latest->last_valid_block_height, latest->context_slot};
  }
  return std::unexpected("cannot read the newest blockhash: " + failure);
}

std::expected<Hash, std::string> SolanaRpc::get_latest_blockhash() const {
  auto latest = latest_blockhash();
  if (!latest) return std::unexpected(std::move(latest.error()));
  return latest->hash;
}

std::expected<std::uint64_t, std::string> SolanaRpc::get_block_height() const {
  auto r = call("getBlockHeight", array_of({commitment_config()}));
  if (!r) return std::unexpected(std::move(r.error()));
  auto height = as_u64(&*r);
  if (!height) return std::unexpected(std::string("invalid getBlockHeight reply"));
  return *height;
}

std::expected<SolanaRpc::SignatureStatus, std::string> SolanaRpc::signature_status(const std::string& signature) const {
  // A batch of one; the size check in signature_statuses makes sure statuses then holds exactly
  // one entry for front.
  auto read = signature_statuses(std::span(&signature, 1));
  if (!read) return std::unexpected(std::move(read.error()));
  return read->statuses.front();
}

std::expected<SolanaRpc::SignatureStatuses, std::string> SolanaRpc::signature_statuses(
    std::span<const std::string> signatures) const {
  // An empty list returns an empty reading without a request; its slot is zero.
  if (signatures.empty()) return SignatureStatuses{};
  if (signatures.size() > kMaxStatusBatch)
    return std::unexpected("at most " + std::to_string(kMaxStatusBatch) + " signatures per status reading");
  std::vector<Value> asked;
  asked.reserve(signatures.size());
  for (const std::string& s : signatures) asked.emplace_back(s);
  Value config = Value::object();
  // searchTransactionHistory lets the node look beyond its recent status cache for older
  // signatures.
  config.set("searchTransactionHistory", true);
  auto answer = call("getSignatureStatuses", array_of({Value::array(std::move(asked)), std::move(config)}));
  if (!answer) return std::unexpected(std::move(answer.error()));
  const Value* context = member(*answer, "context");
  const auto slot = context ? as_u64(member(*context, "slot")) : std::nullopt;
  const Value* list = member(*answer, "value");
  // Without the slot nothing tells how fresh the reading is.
  if (!slot || !list || !list->is_array() || list->items().size() != signatures.size())
    return std::unexpected(std::string("invalid getSignatureStatuses reply"));
  SignatureStatuses read{*slot, {}};
  read.statuses.reserve(signatures.size());
  for (const Value& entry : list->items()) read.statuses.push_back(read_status(entry, commitment_));
  return read;
}

std::expected<SolanaRpc::HeightAt, std::string> SolanaRpc::block_height_at_slot() const {
  // getEpochInfo gives the height and the absolute slot in one reply, so the two describe the same
  // moment.
  auto r = call("getEpochInfo", array_of({commitment_config()}));
  if (!r) return std::unexpected(std::move(r.error()));
  const auto height = as_u64(member(*r, "blockHeight"));
  const auto slot = as_u64(member(*r, "absoluteSlot"));
  if (!height || !slot) return std::unexpected(std::string("invalid getEpochInfo reply"));
  return HeightAt{*height, *slot};
}

namespace {
// Blocks are read at the client's commitment, but never below confirmed:
// nodes refuse a block reading at processed.
Value block_commitment(Commitment c) {
  Value config = Value::object();
  config.set("commitment", std::string(commitment_text(c == Commitment::Processed ? Commitment::Confirmed : c)));
  return config;
}
}  // namespace

std::expected<std::vector<std::uint64_t>, std::string> SolanaRpc::blocks(std::uint64_t first,
                                                                         std::uint64_t last) const {
  // last - first is computed only once last >= first is known, so it cannot wrap; first 10 and
  // last 10 asks for a single slot.
  if (last < first || last - first >= kMaxBlocksSpan)
    return std::unexpected("at most " + std::to_string(kMaxBlocksSpan) + " slots per block listing");
  auto r = call("getBlocks", array_of({first, last, block_commitment(commitment_)}));
  if (!r) return std::unexpected(std::move(r.error()));
  if (!r->is_array()) return std::unexpected(std::string("invalid getBlocks reply"));
  std::vector<std::uint64_t> listed;
  listed.reserve(r->items().size());
  for (const Value& entry : r->items()) {
    // Slots must rise strictly, which also refuses duplicates.
    const auto slot = as_u64(&entry);
    // Out of order or outside the range asked, a listing counts nothing.
    if (!slot || *slot < first || *slot > last || (!listed.empty() && *slot <= listed.back()))
      return std::unexpected(std::string("invalid getBlocks reply"));
    listed.push_back(*slot);
  }
  return listed;
}

std::expected<SolanaRpc::Block, std::string> SolanaRpc::block_at(std::uint64_t slot, bool signatures) const {
  Value config = block_commitment(commitment_);
  config.set("encoding", "json");
  // "none" skips the signature list. maxSupportedTransactionVersion 0 lets blocks holding
  // version-0 transactions be returned instead of refused.
  config.set("transactionDetails", signatures ? "signatures" : "none");
  config.set("rewards", false);
  config.set("maxSupportedTransactionVersion", static_cast<std::uint64_t>(0));
  auto r = call("getBlock", array_of({slot, std::move(config)}));
  if (!r) return std::unexpected(std::move(r.error()));
  const auto height = as_u64(member(*r, "blockHeight"));
  // A height is required for every block, whether or not signatures were asked for.
  if (!height) return std::unexpected("the node gave no block height for slot " + std::to_string(slot));
  Block block{*height, {}};
  if (!signatures) return block;
  const Value* listed = member(*r, "signatures");
  if (!listed || !listed->is_array()) return std::unexpected(std::string("invalid getBlock reply"));
  for (const Value& s : listed->items()) {
    if (!s.is_string()) return std::unexpected(std::string("invalid getBlock reply"));
    block.signatures.push_back(s.as_string());
  }
  return block;
}

std::expected<std::uint64_t, WalletError> SolanaRpc::get_balance(std::string_view address) const {
  // The address is parsed first, so a malformed one fails without any request being made.
  auto key = parse_pubkey(address);
  if (!key) return std::unexpected(rpc_error("Invalid address: " + key.error()));
  const std::string text = key->to_base58();
  // with_rpc_retry decides which failures are retried, judged by their text, and pauses through
  // sleep_for.
  auto r = with_rpc_retry<std::uint64_t>(
      [&]() -> std::expected<std::uint64_t, std::string> {
        auto v = call("getBalance", array_of({text, commitment_config()}));
        if (!v) return std::unexpected("RPC error: " + v.error());
        auto lamports = as_u64(member(*v, "value"));
        if (!lamports) return std::unexpected(std::string("RPC error: invalid getBalance reply"));
        return *lamports;
      },
      [this](std::chrono::milliseconds d) { sleep_for(d); });
  if (!r) return std::unexpected(rpc_error(std::move(r.error())));
  return *r;
}

std::expected<std::uint64_t, WalletError> SolanaRpc::get_rent_exemption_minimum(std::size_t data_len) const {
  auto r = with_rpc_retry<std::uint64_t>(
      [&]() -> std::expected<std::uint64_t, std::string> {
        auto v = call("getMinimumBalanceForRentExemption",
                      array_of({static_cast<std::uint64_t>(data_len), commitment_config()}));
        if (!v) return std::unexpected("Failed to get rent exemption: " + v.error());
        // The result is a bare number, not an object with a value member as getBalance returns.
        auto lamports = as_u64(&*v);
        if (!lamports) return std::unexpected(std::string("Failed to get rent exemption: invalid reply"));
        return *lamports;
      },
      [this](std::chrono::milliseconds d) { sleep_for(d); });
  if (!r) return std::unexpected(rpc_error(std::move(r.error())));
  return *r;
}

std::expected<MaxSendable, WalletError> SolanaRpc::calculate_max_sendable(std::string_view address) const {
  auto balance = get_balance(address);
  if (!balance) return std::unexpected(std::move(balance.error()));
  // A zero-length account gives the smallest rent minimum, which stays reserved so the account
  // stays rent-exempt.
  auto rent = get_rent_exemption_minimum(0);
  if (!rent) return std::unexpected(std::move(rent.error()));
  // Saturates instead of overflowing. With a balance of 1,000,000 and a reserve of 900,000,
  // 100,000 is sendable; a balance at or below the reserve gives 0.
  const std::uint64_t reserve = *rent > UINT64_MAX - kTransferFeeLamports ? UINT64_MAX : *rent + kTransferFeeLamports;
  return MaxSendable{*balance > reserve ? *balance - reserve : 0, *rent, kTransferFeeLamports};
}

std::expected<void, WalletError> SolanaRpc::simulate_unsigned(const std::string& encoded,
                                                              std::optional<std::uint64_t> min_slot) const {
  std::string lagging;
  // Up to kLaggingNodeReadings tries, a slot apart. Only lag, whether the node reports it or the
  // reply's slot shows it, is retried.
  for (int attempt = 0; attempt < kLaggingNodeReadings; ++attempt) {
    if (attempt > 0) wait_a_slot();
    Value config = Value::object();
    config.set("encoding", "base64");
    config.set("commitment", std::string(commitment_text(commitment_)));
    // The transaction is simulated with empty signature slots, so verification is off.
    // replaceRecentBlockhash false keeps the blockhash that will be signed.
    config.set("sigVerify", false);
    config.set("replaceRecentBlockhash", false);
    if (min_slot) config.set("minContextSlot", *min_slot);
    auto sim = call("simulateTransaction", array_of({encoded, std::move(config)}));
    if (!sim && is_behind_min_context_slot(sim.error())) {
      lagging = std::move(sim.error());
      continue;
    }
    if (!sim) return std::unexpected(rpc_error("Simulation RPC error: " + sim.error()));
    const Value* value = member(*sim, "value");
    // Any answer that is not an object is a failure, not a pass.
    if (!value || !value->is_object()) return std::unexpected(rpc_error("Simulation RPC error: invalid reply"));
    const Value* context = member(*sim, "context");
    const auto slot = context ? as_u64(member(*context, "slot")) : std::nullopt;
    // Run on a state from before the blockhash's slot, it says nothing of
    // the state the transaction meets.
    if (min_slot && slot && *slot < *min_slot) {
      // The lag text is kept so that, if every try lags, the last one is reported.
      lagging = lagging_answer_text(*slot, *min_slot);
      continue;
    }
    // Whatever it says (even that the chain has these bytes already), the
    // node has seen no signature: its answer decides only whether to sign.
    if (const Value* err = value->find("err"); err && !err->is_null())
      return std::unexpected(rpc_error("Transaction simulation failed: " + transaction_error_text(*err)));
    return {};
  }
  // Reached only when every try lagged.
  return std::unexpected(rpc_error("Simulation RPC error: " + lagging));
}

std::expected<SignedSend, WalletError> SolanaRpc::simulate_then_sign(std::span<const Instruction> instructions,
                                                                     const Keypair& payer) const {
  // Read first: its context slot becomes the simulation's minimum slot, and its last valid height
  // becomes the send's bound.
  auto blockhash = latest_blockhash();
  if (!blockhash) return std::unexpected(rpc_error("Failed to get blockhash: " + blockhash.error()));
  // What leaves is bounded in time by a height the wallet read: without it, a
  // send the chain never took could never be settled as not landed.
  if (!blockhash->last_valid_block_height)
    return std::unexpected(rpc_error("Failed to get blockhash: the node did not say its last valid block height"));
  auto message = compile_message(instructions, payer.pubkey(), blockhash->hash);
  if (!message) return std::unexpected(std::move(message.error()));
  // One default signature per required signer gives the unsigned bytes the same layout as the
  // signed ones.
  const Transaction unsigned_tx{std::vector<Signature>(message->header.num_required_signatures), *message};
  if (auto simulated = simulate_unsigned(transaction_to_base64(unsigned_tx), blockhash->context_slot); !simulated)
    return std::unexpected(std::move(simulated.error()));
  // The payer is the only signer passed.
  const Keypair* signers[] = {&payer};
  auto tx = sign_transaction(std::move(*message), signers);
  if (!tx) return std::unexpected(std::move(tx.error()));
  if (tx->signatures.empty()) return std::unexpected(rpc_error("Transaction has no signature"));
  // The first signature is the fee payer's and serves as the transaction's id. versioned false
  // sends send_signed down the legacy path.
  return SignedSend{transaction_to_base64(*tx), tx->signatures.front().to_base58(),
                    blockhash->last_valid_block_height, false, blockhash->context_slot};
}

std::expected<std::string, WalletError> SolanaRpc::send_lamports(const Keypair& from, std::string_view to,
                                                                 std::uint64_t lamports) const {
  // This is sign_lamports then send_signed. A caller may call the two apart to hold on to the
  // SignedSend before anything leaves.
  auto signed_send = sign_lamports(from, to, lamports);
  if (!signed_send) return std::unexpected(std::move(signed_send.error()));
  return send_signed(*signed_send);
}

std::expected<SignedSend, WalletError> SolanaRpc::sign_lamports(const Keypair& from, std::string_view to,
                                                                std::uint64_t lamports) const {
  auto recipient = parse_pubkey(to);
  if (!recipient) return std::unexpected(rpc_error("Invalid recipient address: " + recipient.error()));
  // The transfer is debited from the signer's own key, which also pays the fee.
  const Instruction transfer = system_transfer(from.pubkey(), *recipient, lamports);
  return simulate_then_sign(std::span(&transfer, 1), from);
}

std::expected<std::string, WalletError> SolanaRpc::send_signed(const SignedSend& signed_send) const {
  // The flag picks the swap path, whose failure texts differ; both paths end in
  // wait_for_commitment.
  if (signed_send.versioned) return send_versioned_signed(signed_send);
  return send_and_confirm(signed_send.encoded, signed_send.signature);
}

std::expected<std::string, WalletError> SolanaRpc::send_and_confirm(const std::string& tx_base64,
                                                                    const std::string& signature) const {
  using Delivery = WalletError::Delivery;
  // The signature is known before the transaction leaves: a failure after it
  // was handed over carries it.
  auto failed = [&signature](std::string text, Delivery delivery) {
    WalletError e = rpc_error("Transaction failed: " + std::move(text));
    e.delivery = delivery;
    e.signature = signature;
    return std::unexpected(std::move(e));
  };
  Value config = Value::object();
  config.set("encoding", "base64");
  // Preflight runs at the client's commitment, the same one the blockhash was read at.
  config.set("preflightCommitment", std::string(commitment_text(commitment_)));
  auto sent = call("sendTransaction", array_of({tx_base64, std::move(config)}));
  // The node holds the signed bytes whatever it answers: a refusal may still be
  // broadcast, so only the chain can say it never landed. One that says the
  // chain has it already is waited for as any send.
  if (!sent && chain_already_has(sent.error())) return wait_for_commitment(signature, failed);
  if (!sent) return failed(sent.error(), Delivery::Unknown);
  // A non-string result means the outcome is unknown, not that the transaction was not sent.
  if (!sent->is_string()) return failed("invalid sendTransaction reply", Delivery::Unknown);

  return wait_for_commitment(signature, failed);
}

std::expected<std::string, WalletError> SolanaRpc::wait_for_commitment(
    const std::string& signature, const std::function<std::unexpected<WalletError>(std::string, WalletError::Delivery)>& failed)
    const {
  using Delivery = WalletError::Delivery;
  using Level = SignatureStatus::Level;
  // The deadline is fixed once. The first status read happens at once, with no sleep before it.
  const auto deadline = std::chrono::steady_clock::now() + tuning_.confirm_timeout;
  for (;;) {
    // No config is sent here, unlike signature_statuses, so the node's defaults apply.
    auto statuses = call("getSignatureStatuses", array_of({array_of({signature})}));
    // A failed status request ends the wait at once with Unknown delivery; it is not retried.
    if (!statuses) return failed(std::move(statuses.error()), Delivery::Unknown);
    const Value* list = member(*statuses, "value");
    // An empty or malformed list is treated like a signature not yet seen and polled again.
    if (list && list->is_array() && !list->items().empty()) {
      const SignatureStatus status = read_status(list->items()[0], commitment_);
      switch (status.level) {
        // Failed is reported only once the wanted commitment holds, so the failure is known to
        // have landed.
        case Level::Failed: return failed(status.error, Delivery::Landed);
        case Level::Confirmed: return signature;
        case Level::Processed:
        case Level::Unknown: break;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // For a confirm_timeout of 60,500 ms the text says "within 60 s": integer division drops the
      // part below a second.
      return failed("unable to confirm transaction " + signature + " within " +
                        std::to_string(tuning_.confirm_timeout.count() / 1000) + " s",
                    Delivery::Unknown);
    }
    sleep_for(tuning_.confirm_poll);
  }
}

std::expected<std::string, WalletError> SolanaRpc::request_airdrop(std::string_view address,
                                                                   std::uint64_t lamports) const {
  auto key = parse_pubkey(address);
  if (!key) return std::unexpected(rpc_error("Invalid address: " + key.error()));
  const std::string text = key->to_base58();
  // One sleeper is shared by both retried steps, so a test hook replaces every pause.
  const auto sleeper = [this](std::chrono::milliseconds d) { sleep_for(d); };

  auto signature = with_rpc_retry<std::string>(
      [&]() -> std::expected<std::string, std::string> {
        auto v = call("requestAirdrop", array_of({text, lamports, commitment_config()}));
        if (!v) return std::unexpected("Airdrop request failed: " + v.error());
        if (!v->is_string()) return std::unexpected(std::string("Airdrop request failed: invalid reply"));
        return v->as_string();
      },
      sleeper);
  if (!signature) return std::unexpected(rpc_error(std::move(signature.error())));

  // Success means the node answered the status request; its entries are not examined.
  auto status = with_rpc_retry<bool>(
      [&]() -> std::expected<bool, std::string> {
        auto v = call("getSignatureStatuses", array_of({array_of({*signature})}));
        if (!v) return std::unexpected("Airdrop confirmation failed: " + v.error());
        return true;
      },
      sleeper);
  if (!status) return std::unexpected(rpc_error(std::move(status.error())));
  return *signature;
}

std::expected<std::string, WalletError> SolanaRpc::send_versioned_transaction(VersionedTransaction tx,
                                                                              const Keypair& keypair) const {
  // Signing and sending are split the same way as for transfers, through sign_versioned and
  // send_versioned_signed.
  auto signed_send = sign_versioned(std::move(tx), keypair);
  if (!signed_send) return std::unexpected(std::move(signed_send.error()));
  return send_versioned_signed(*signed_send);
}

std::expected<SignedSend, WalletError> SolanaRpc::sign_versioned(VersionedTransaction tx, const Keypair& keypair) const {
  // Signing changes tx in place; the signed bytes are returned only if blockhash_bound then
  // succeeds.
  auto signed_slot = sign_own_slot(tx, keypair);
  if (!signed_slot) return std::unexpected(std::move(signed_slot.error()));
  // The swap service chose the blockhash: what the wallet signs leaves only
  // with a bound the wallet read itself, or the send could be settled as
  // never landed while it still can.
  auto bound = blockhash_bound(tx.message.recent_blockhash);
  if (!bound)
    return std::unexpected(rpc_error("Not signed: the transaction cannot be bounded in time: " + bound.error()));
  // Serialized after signing, so the encoded form carries the signature.
  const ByteVec bytes = serialize_versioned_transaction(tx);
  // signatures[0] is the fee payer's slot, the transaction's id. versioned true routes send_signed
  // to send_versioned_signed.
  return SignedSend{vorn_codec::base64_encode(bytes), tx.signatures[0].to_base58(), bound->last_valid_block_height,
                    true, bound->read_at_slot};
}

std::expected<std::string, WalletError> SolanaRpc::send_versioned_signed(const SignedSend& signed_send) const {
  using Delivery = WalletError::Delivery;
  // Once handed over, a failure carries the signature to look the swap up by:
  // the fee payer's, the transaction's id.
  auto failed = [&signature = signed_send.signature](std::string text, Delivery delivery) {
    WalletError e = rpc_error(std::move(text));
    e.delivery = delivery;
    e.signature = signature;
    return std::unexpected(std::move(e));
  };
  // Preflighted at the commitment its blockhash was read at, as a transfer is.
  Value config = Value::object();
  config.set("encoding", "base64");
  config.set("preflightCommitment", std::string(commitment_text(commitment_)));
  auto sent = call("sendTransaction", array_of({signed_send.encoded, std::move(config)}));
  // Answered once the chain holds it at the commitment, as any send: a swap
  // that failed on the chain, or whose blockhash ran out, paid no output.
  auto on_chain = [&failed](std::string text, Delivery delivery) {
    // A landed failure reads "Swap transaction failed", and any other outcome, such as a timeout
    // or a failed status read, reads "Swap confirmation failed".
    const bool landed = delivery == Delivery::Landed;
    return failed((landed ? "Swap transaction failed: " : "Swap confirmation failed: ") + std::move(text), delivery);
  };
  // A refusal saying the chain already holds the bytes is waited on like an accepted send.
  if (!sent && chain_already_has(sent.error())) return wait_for_commitment(signed_send.signature, on_chain);
  // Refused or not, the node holds the signed bytes: only the chain settles it.
  if (!sent) return failed("Swap transaction failed: " + sent.error(), Delivery::Unknown);
  // As with transfers, a non-string reply leaves delivery unknown.
  if (!sent->is_string()) return failed("Swap transaction failed: invalid reply", Delivery::Unknown);
  return wait_for_commitment(signed_send.signature, on_chain);
}

}  // namespace vorn_wallet
