// Token listings, metadata, transfers and account closing against the litesvm peer.
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "rpc_peer.hpp"
#include "wallet/pda.hpp"
#include "wallet/rpc.hpp"
#include "wallet/solana_instructions.hpp"
#include "wallet/token_metadata.hpp"
#include "wallet/token_mint.hpp"

namespace vorn_wallet {

// Lets gtest print a TokenBalance in failure messages. Absent symbol or name print as "-", and
// decimals are widened to int so a small byte value prints as a number rather than as a character.
void PrintTo(const TokenBalance& b, std::ostream* os) {
  *os << "{" << b.mint << " " << b.token_account << " " << b.amount << " " << b.amount_ui << " "
      << int(b.decimals) << " " << b.symbol.value_or("-") << " " << b.name.value_or("-") << "}";
}

namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;

// Mint address the wallet is expected to name from its own table. The listing test plants this
// mint directly and expects "USDC" and "USD Coin" without any metadata account read.
constexpr const char* kUsdcTokenMint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

// Builds the 82-byte data of a token-program mint with everything zero except two bytes. Byte 44
// holds the decimals and byte 45 is set to 1, the initialized flag.
ByteVec mint_layout(std::uint8_t decimals) {
  ByteVec d(82, 0);
  d[44] = decimals;
  d[45] = 1;
  return d;
}

// Builds a 165-byte token account: the mint key in bytes 0–31, the owner in 32–63, and the amount
// as a little-endian u64 in 64–71. For example, an amount of 7 puts 7 in byte 64 and zeros in
// 65–71. Byte 108 set to 1 marks the account initialized.
ByteVec token_account_layout(const Pubkey& mint, const Pubkey& owner, std::uint64_t amount) {
  ByteVec d(165, 0);
  std::copy(mint.bytes.begin(), mint.bytes.end(), d.begin());
  std::copy(owner.bytes.begin(), owner.bytes.end(), d.begin() + 32);
  for (int i = 0; i < 8; ++i) d[64 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(amount >> (8 * i));
  d[108] = 1;
  return d;
}

// Fixture shared by the tests that talk to the local RPC peer. The helpers drive the peer through
// named control calls and read the field each reply carries.
class TokenTest : public ::testing::Test {
 protected:
  // The peer is one shared process, so faults and encoding left by an earlier test would leak.
  // Each test therefore starts with no faults and with token accounts served as jsonParsed.
  void SetUp() override {
    ASSERT_TRUE(peer().ok()) << "rpc_server.js did not start";
    peer().control("clearFaults");
    peer().control("tokenAccountEncoding", fields({{"encoding", "jsonParsed"}}));
  }
  static RpcPeer& peer() { return RpcPeer::shared(); }

  // A 20 ms confirm poll keeps the sending tests from waiting long for confirmation on localnet.
  SolanaRpc client() {
    RpcTuning tuning;
    tuning.confirm_poll = std::chrono::milliseconds(20);
    return SolanaRpc(peer().rpc_url(), "localnet", Commitment::Confirmed, tuning);
  }
  // program "spl" selects the token program and "2022" selects Token-2022. The peer's reply names
  // the new mint.
  std::string create_mint(int decimals, const char* program = "spl") {
    return peer().control("createMint", fields({{"decimals", decimals}, {"program", program}})).find("mint")->as_string();
  }
  // Returns the token account that received the amount. An amount of 0 still creates the account,
  // which is how the tests make empty accounts.
  std::string mint_to(const std::string& mint, const std::string& owner, std::uint64_t amount) {
    return peer().control("mintTo", fields({{"mint", mint}, {"owner", owner}, {"amount", amount}})).find("account")->as_string();
  }
  std::string ata(const std::string& mint, const std::string& owner) {
    return peer().control("ata", fields({{"mint", mint}, {"owner", owner}})).find("account")->as_string();
  }
  // The peer reports the amount as a decimal string. A missing or non-string amount reads as 0
  // instead of failing.
  std::uint64_t token_balance(const std::string& account) {
    const Value reply = peer().control("tokenBalance", fields({{"account", account}}));
    const Value* a = reply.find("amount");
    return a && a->is_string() ? std::stoull(a->as_string()) : 0;
  }
  bool exists(const std::string& address) {
    return peer().control("accountExists", fields({{"address", address}})).find("exists")->as_bool();
  }
  // A funded owner with two token accounts of new mints: one empty, one holding 10.
  struct Holder {
    Keypair key;
    std::string address, empty, full;
  };
  // Funds the owner with 1'000'000'000 lamports so it can pay fees. It then gives the owner two
  // accounts on two fresh 6-decimal mints, holding 0 and 10 base units.
  Holder holder_of_two_accounts(const SolanaRpc& rpc) {
    Holder h{test::random_keypair(), {}, {}, {}};
    h.address = h.key.pubkey().to_base58();
    if (!rpc.request_airdrop(h.address, 1'000'000'000)) vorn_test::stop_test("the airdrop failed");
    h.empty = mint_to(create_mint(6), h.address, 0);
    h.full = mint_to(create_mint(6), h.address, 10);
    return h;
  }
  // Writes an account straight into the peer's state, with its data sent as base64. This bypasses
  // any program, so the tests can shape data the token programs never wrote.
  void set_account(const Pubkey& address, const Pubkey& owner, const ByteVec& data) {
    peer().control("setAccount", fields({{"address", address.to_base58()},
                                         {"owner", owner.to_base58()},
                                         {"data", vorn_codec::base64_encode(data)}}));
  }
  // getAccountInfo requests for `address` since the last clearLog.
  int account_reads(const std::string& address) {
    int n = 0;
    const Value log = peer().control("log");
    for (const auto& e : log.find("log")->items()) {
      const Value* m = e.find("rpcMethod");
      const Value* p = e.find("params");
      // A logged request counts only when its method is getAccountInfo and its first parameter
      // equals the address. Reads of other accounts, and other methods, are ignored.
      if (m && m->is_string() && m->as_string() == "getAccountInfo" && p && p->is_array() &&
          p->items()[0].as_string() == address) {
        ++n;
      }
    }
    return n;
  }
  // Returns the parsed type of each instruction in the peer's most recent transaction, in order.
  // Instructions the peer could not parse show as "?".
  std::vector<std::string> last_instruction_types() {
    std::vector<std::string> out;
    const Value last = peer().control("lastTransaction");
    for (const auto& ix : last.find("instructions")->items()) {
      const Value* parsed = ix.find("parsed");
      out.push_back(parsed ? parsed->find("type")->as_string() : "?");
    }
    return out;
  }
};

// Lists one owner's holdings across both token programs and checks decimals, names, metadata
// caching, and the three account encodings.
TEST_F(TokenTest, ListsBothProgramsWithNamesAndDecimals) {
  SolanaRpc rpc = client();
  const std::string owner = test::random_keypair().pubkey().to_base58();
  const std::string t22 = create_mint(3, "2022");
  const std::string named = create_mint(6);
  const std::string empty = create_mint(0);
  peer().control("setMetadata", fields({{"mint", named}, {"name", "Test Token"}, {"symbol", "TST"}}));
  // Minting to the owner creates the account, so this Token-2022 account exists before the others.
  const std::string t22_account = mint_to(t22, owner, 42'000);  // Token-2022 first on chain
  const std::string named_account = mint_to(named, owner, 1'500'000);
  const std::string empty_account = mint_to(empty, owner, 0);
  // A well-known mint, planted directly.
  const Pubkey usdc = *parse_pubkey(kUsdcTokenMint);
  const Pubkey usdc_account = test::random_keypair().pubkey();
  set_account(usdc, token_program_id(), mint_layout(6));
  set_account(usdc_account, token_program_id(), token_account_layout(usdc, *parse_pubkey(owner), 7));

  peer().control("clearLog");
  auto list = rpc.get_token_accounts(owner);
  ASSERT_TRUE(list) << list.error().to_string();
  // Four accounts: the Token-2022 one, the named one, the empty one, and the planted USDC one.
  ASSERT_EQ(list->size(), 4u);
  // SPL Token accounts come before the Token-2022 account.
  EXPECT_EQ(list->back(), make_token_balance(t22, t22_account, 42'000, 3, std::nullopt, std::nullopt));
  // Copies every balance except the Token-2022 one that sits last. The lookup below then searches
  // only the token-program accounts, whose relative order is not asserted.
  const std::vector<TokenBalance> spl(list->begin(), list->end() - 1);
  auto find = [&](const std::string& account) {
    return *std::find_if(spl.begin(), spl.end(), [&](const TokenBalance& b) { return b.token_account == account; });
  };
  EXPECT_EQ(find(named_account), make_token_balance(named, named_account, 1'500'000, 6, "TST", "Test Token"));
  // 1'500'000 base units at 6 decimals render as "1.500000", with all six decimal places kept.
  EXPECT_EQ(find(named_account).amount_ui, "1.500000");
  EXPECT_EQ(find(empty_account), make_token_balance(empty, empty_account, 0, 0, std::nullopt, std::nullopt));
  EXPECT_EQ(find(usdc_account.to_base58()).symbol, "USDC");
  EXPECT_EQ(find(usdc_account.to_base58()).name, "USD Coin");
  EXPECT_EQ(account_reads(metadata_address(usdc).to_base58()), 0);  // the table answered

  // Read metadata is cached; a mint without a metadata account is asked again.
  const std::string named_meta = metadata_address(*parse_pubkey(named)).to_base58();
  const std::string empty_meta = metadata_address(*parse_pubkey(empty)).to_base58();
  // The first listing read each metadata address once. The named mint's read found an account, and
  // the empty mint's read found none.
  EXPECT_EQ(account_reads(named_meta), 1);
  EXPECT_EQ(account_reads(empty_meta), 1);
  peer().control("clearLog");
  // A second listing must give equal balances. The named mint's metadata comes from the cache with
  // no read, while the empty mint, having no metadata account, is read again.
  auto again = rpc.get_token_accounts(owner);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *list);
  EXPECT_EQ(account_reads(named_meta), 0);
  EXPECT_EQ(account_reads(empty_meta), 1);

  // The base64 and zstd forms give the same holdings (decimals from the mint account).
  for (const char* encoding : {"base64", "base64+zstd"}) {
    // Switches how the peer encodes token accounts. In these forms decimals are not in the account
    // data, so the listing must read them from the mint.
    peer().control("tokenAccountEncoding", fields({{"encoding", encoding}}));
    auto other = rpc.get_token_accounts(owner);
    ASSERT_TRUE(other) << encoding;
    EXPECT_EQ(*other, *list) << encoding;
  }
}

// A symbol of only spaces makes the whole metadata absent, and that absence is cached.
TEST_F(TokenTest, MetadataWithAnEmptySymbolIsCachedAsAbsent) {
  SolanaRpc rpc = client();
  const std::string mint = create_mint(2);
  peer().control("setMetadata", fields({{"mint", mint}, {"name", "Nameless"}, {"symbol", "   "}}));
  const std::string meta = metadata_address(*parse_pubkey(mint)).to_base58();
  peer().control("clearLog");
  // Both calls give nullopt, yet the metadata address is read only once, so the second answer came
  // from the cache.
  EXPECT_EQ(rpc.get_token_metadata(mint), std::nullopt);
  EXPECT_EQ(rpc.get_token_metadata(mint), std::nullopt);
  EXPECT_EQ(account_reads(meta), 1);
  // A string that is not a valid key gives nullopt, not an error.
  EXPECT_EQ(rpc.get_token_metadata("not a mint"), std::nullopt);
}

// An owner with no token accounts, and a listing whose RPC calls fail, both give an empty list
// rather than an error. An unparsable owner address is the one error case.
TEST_F(TokenTest, OwnerWithoutAccountsOrFailingQueriesGivesAnEmptyList) {
  SolanaRpc rpc = client();
  const std::string owner = test::random_keypair().pubkey().to_base58();
  EXPECT_TRUE(rpc.get_token_accounts(owner).value().empty());
  // Queues two HTTP 500 replies on the RPC route. The listing after this still returns an empty
  // list.
  peer().control("faults", fields({{"route", "rpc"},
                                   {"faults", Value::array({fields({{"status", 500}}), fields({{"status", 500}})})}}));
  EXPECT_TRUE(rpc.get_token_accounts(owner).value().empty());
  EXPECT_EQ(rpc.get_token_accounts("xyz").error().text, "Invalid wallet address: String is the wrong size");
}

// The first transfer to a new recipient creates the recipient's associated account. Later
// transfers only move tokens.
TEST_F(TokenTest, SendCreatesTheRecipientAccountThenReusesIt) {
  SolanaRpc rpc = client();
  Keypair sender = test::random_keypair();
  const std::string from = sender.pubkey().to_base58();
  const std::string to = test::random_keypair().pubkey().to_base58();
  ASSERT_TRUE(rpc.request_airdrop(from, 1'000'000'000));
  const std::string mint = create_mint(6);
  const std::string source = mint_to(mint, from, 5'000'000);
  EXPECT_EQ(rpc.get_mint_decimals(mint).value(), 6);
  // The sender already holds an account of this mint, so decimals come from it. The recipient has
  // none yet, so decimals are read from the mint itself.
  EXPECT_EQ(rpc.get_token_decimals(from, mint).value(), 6);  // from the wallet's account
  EXPECT_EQ(rpc.get_token_decimals(to, mint).value(), 6);    // from the mint account
  // Passing the sender's wallet address as the mint fails, because that account is not an
  // initialized mint.
  EXPECT_EQ(rpc.get_token_decimals(to, from).error().text, "Not an initialized mint: " + from);

  auto first = rpc.send_spl_token(sender, to, mint, 1'250'000, 6);
  ASSERT_TRUE(first) << first.error().to_string();
  // The recipient's associated account is created in the same transaction, before the
  // transferChecked.
  EXPECT_EQ(last_instruction_types(), (std::vector<std::string>{"create", "transferChecked"}));
  EXPECT_EQ(token_balance(ata(mint, to)), 1'250'000u);

  auto second = rpc.send_spl_token(sender, to, mint, 1'250'000, 6);
  ASSERT_TRUE(second) << second.error().to_string();
  EXPECT_EQ(last_instruction_types(), (std::vector<std::string>{"transferChecked"}));
  EXPECT_EQ(token_balance(ata(mint, to)), 2'500'000u);
  // 5'000'000 minted minus two transfers of 1'250'000 leaves 2'500'000 in the source.
  EXPECT_EQ(token_balance(source), 2'500'000u);

  // The token program refuses decimals other than the mint's.
  auto wrong = rpc.send_spl_token(sender, to, mint, 1, 9);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().text.starts_with("Transaction simulation failed: Error processing Instruction 0: "))
      << wrong.error().text;
  EXPECT_EQ(token_balance(source), 2'500'000u);
}

// A Token-2022 mint sends through Token-2022 and targets the associated address derived with that
// program's id.
TEST_F(TokenTest, Token2022MintsUseTheirOwnProgramAndAccounts) {
  SolanaRpc rpc = client();
  Keypair sender = test::random_keypair();
  const std::string from = sender.pubkey().to_base58();
  const std::string to = test::random_keypair().pubkey().to_base58();
  ASSERT_TRUE(rpc.request_airdrop(from, 1'000'000'000));
  const std::string mint = create_mint(3, "2022");
  mint_to(mint, from, 9'000);
  // The recipient's account is made beforehand with 0 tokens, so the send only transfers.
  const std::string dest = mint_to(mint, to, 0);
  EXPECT_EQ(rpc.get_mint_decimals(mint).value(), 3);

  ASSERT_TRUE(rpc.send_spl_token(sender, to, mint, 4'000, 3));
  EXPECT_EQ(last_instruction_types(), (std::vector<std::string>{"transferChecked"}));
  // The account the peer made is the one derived from recipient, mint and the Token-2022 program
  // id.
  EXPECT_EQ(dest, associated_token_address(*parse_pubkey(to), *parse_pubkey(mint), token_2022_program_id()).to_base58());
  EXPECT_EQ(token_balance(dest), 4'000u);
  EXPECT_EQ(rpc.detect_program_owner(*parse_pubkey(dest)), token_2022_program_id());
}

// An occupied associated address whose owner is not a token program is refused before any
// transaction is built. Bad recipient or mint strings fail while parsing.
TEST_F(TokenTest, RecipientAddressHeldByAnotherProgramIsRefused) {
  SolanaRpc rpc = client();
  Keypair sender = test::random_keypair();
  const Pubkey to = test::random_keypair().pubkey();
  const std::string mint = create_mint(6);
  const Pubkey squatted = associated_token_address(to, *parse_pubkey(mint), token_program_id());
  // Puts an empty system-owned account at the exact address the recipient's associated token
  // account would use.
  set_account(squatted, system_program_id(), {});
  peer().control("clearLog");
  // The sender is never funded. The refusal comes from a single read of the squatted address.
  auto sent = rpc.send_spl_token(sender, to.to_base58(), mint, 1, 6);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text, "Recipient ATA exists but is not a token account: " + squatted.to_base58());
  EXPECT_EQ(account_reads(squatted.to_base58()), 1);

  EXPECT_EQ(rpc.send_spl_token(sender, "??", mint, 1, 6).error().text,
            "Invalid recipient address: Invalid Base58 string");
  EXPECT_EQ(rpc.send_spl_token(sender, to.to_base58(), "1111", 1, 6).error().text,
            "Invalid mint address: String is the wrong size");
}

// Closing returns an empty account's lamports to the given recipient. The token program refuses to
// close an account that still holds tokens.
TEST_F(TokenTest, ClosesAnEmptyAccountAndRefusesAFullOne) {
  SolanaRpc rpc = client();
  // owner is the Keypair that signs. me, empty and full are base58 addresses.
  const auto [owner, me, empty, full] = holder_of_two_accounts(rpc);
  const std::uint64_t before = peer().balance(me);

  auto closed = rpc.close_token_account(owner, empty, me);
  ASSERT_TRUE(closed) << closed.error().to_string();
  EXPECT_FALSE(exists(empty));
  // The test expects the closed account's 2'039'280 lamports to reach me, less one transaction
  // fee.
  EXPECT_EQ(peer().balance(me), before + 2'039'280 - kTransferFeeLamports);

  auto refused = rpc.close_token_account(owner, full, me);
  ASSERT_FALSE(refused);
  // The full account holds 10 units, so the close fails in simulation and nothing is spent.
  EXPECT_EQ(refused.error().text, "Transaction simulation failed: Error processing Instruction 0: custom program error: 0xb");
  // The token account and recipient are checked as addresses. "0" fails base58 decoding, and ""
  // decodes to the wrong length.
  EXPECT_EQ(rpc.close_token_account(owner, "0", me).error().text, "Invalid token account address: Invalid Base58 string");
  EXPECT_EQ(rpc.close_token_account(owner, full, "").error().text, "Invalid recipient address: String is the wrong size");
}

// A node shown a signed close could land it before the wallet kept it: the
// close is simulated on its unsigned message, then signed, and not sent
// (send_signed sends it, once the send is kept). One the simulation refuses
// is never signed.
TEST_F(TokenTest, AClosingIsSimulatedUnsignedThenSignedAndNotSent) {
  SolanaRpc rpc = client();
  const auto [owner, me, empty, full] = holder_of_two_accounts(rpc);

  peer().control("clearLog");
  // The refused close reports NotSent and no signature, since the simulation rejected it before
  // signing.
  auto refused = rpc.sign_close_token_account(owner, full, me);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Transaction simulation failed: Error processing Instruction 0: custom program error: 0xb");
  EXPECT_EQ(refused.error().delivery, WalletError::Delivery::NotSent);
  EXPECT_EQ(refused.error().signature, std::nullopt);

  peer().control("clearLog");
  auto signed_close = rpc.sign_close_token_account(owner, empty, me);
  ASSERT_TRUE(signed_close) << signed_close.error().to_string();
  EXPECT_TRUE(signed_close->last_valid_block_height.has_value());
  const std::vector<Transaction> shown = test::logged_transactions(peer(), "simulateTransaction");
  ASSERT_EQ(shown.size(), 1u);
  // The simulated transaction carries only the all-zero default signature, so no valid signature
  // left the wallet before the close was kept.
  EXPECT_EQ(shown[0].signatures, std::vector<Signature>{Signature{}});
  EXPECT_TRUE(test::logged_transactions(peer(), "sendTransaction").empty());
  // sign_close_token_account never sends: no sendTransaction was logged and the account still
  // exists.
  EXPECT_TRUE(exists(empty));

  // send_signed sends the exact message that was simulated. Its first signature is the one
  // sign_close_token_account returned, and the account is then gone.
  auto sent = rpc.send_signed(*signed_close);
  ASSERT_TRUE(sent) << sent.error().to_string();
  EXPECT_EQ(*sent, signed_close->signature);
  const std::vector<Transaction> sent_txs = test::logged_transactions(peer(), "sendTransaction");
  ASSERT_EQ(sent_txs.size(), 1u);
  EXPECT_EQ(sent_txs[0].message, shown[0].message);
  EXPECT_EQ(sent_txs[0].signatures[0].to_base58(), signed_close->signature);
  EXPECT_FALSE(exists(empty));
}

// A new associated account is as large as the token program itself makes it:
// its own GetAccountDataSize, asked of the peer, for mints whose confidential
// extensions give an account nothing at creation.
TEST_F(TokenTest, AnAccountIsSizedAsTheTokenProgramSizesIt) {
  // Each case lists the Token-2022 mint extensions, as type and length, that the peer builds a
  // mint with.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> extensions;  // type, length
  } cases[] = {
      {"transfer fee", {{1, 108}}},
      {"confidential transfers", {{4, 65}}},
      {"confidential transfer fee", {{16, 129}}},
      {"all three", {{1, 108}, {4, 65}, {16, 129}}},
  };
  SolanaRpc rpc = client();
  for (const auto& c : cases) {
    std::vector<Value> list;
    for (auto [type, length] : c.extensions) list.push_back(Value::array({Value(type), Value(length)}));
    // The peer creates a mint with these extensions. It replies with the mint address and the size
    // the token program reports for a new account of that mint.
    const Value made = peer().control("programAccountSize", fields({{"extensions", Value::array(std::move(list))}}));
    auto mint = parse_pubkey(made.find("mint")->as_string());
    ASSERT_TRUE(mint.has_value()) << c.what;
    auto account = rpc.get_account(*mint);
    ASSERT_TRUE(account.has_value()) << c.what << ": " << account.error();
    // The wallet's own size calculation, from the mint account read over RPC, must match the
    // program's answer.
    EXPECT_EQ(associated_account_size(*account), made.find("size")->as_uint()) << c.what;
  }
}

// A token account, and a mint, are only what their program reads as one: a
// multisig shaped to look like either, an uninitialized account or one of
// the wrong size under the token program is neither; a frozen account is
// read as frozen.
TEST(TokenAccountReading, OnlyWhatTheProgramReadsAsOne) {
  const Pubkey& spl = token_program_id();
  const Pubkey& t22 = token_2022_program_id();
  const Pubkey owner = pubkey_from_constant("9zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
  // Builds account data of a given program, size and state. The owner key goes in bytes 32–63,
  // byte 45 is set to 1, and byte 108 holds the state. When longer than 165 bytes, byte 165 holds
  // the kind, and the cases use 2 for an account and 1 for a mint.
  auto image = [&](const Pubkey& program, std::size_t size, std::uint8_t state, std::uint8_t kind) {
    AccountInfo a{program, 1'000'000, ByteVec(size, 0)};
    std::copy(owner.bytes.begin(), owner.bytes.end(), a.data.begin() + 32);
    a.data[45] = 1;
    a.data[108] = state;
    if (size > 165) a.data[165] = kind;
    return a;
  };
  struct Case {
    const char* what;
    AccountInfo account;
    bool token_account;
    bool frozen;
    bool mint;
  } cases[] = {
      {"an initialized account", image(spl, 165, 1, 0), true, false, false},
      {"a frozen account", image(spl, 165, 2, 0), true, true, false},
      {"an uninitialized account", image(spl, 165, 0, 0), false, false, false},
      {"a state no program writes", image(spl, 165, 3, 0), false, false, false},
      {"a longer account under the token program", image(spl, 182, 1, 2), false, false, false},
      {"a Token-2022 account with extensions", image(t22, 182, 1, 2), true, false, false},
      {"a Token-2022 multisig marked as an account", image(t22, 355, 1, 2), false, false, false},
      {"a Token-2022 multisig marked as a mint", image(t22, 355, 1, 1), false, false, false},
      {"a Token-2022 mint with extensions", image(t22, 170, 0, 1), false, false, true},
  };
  for (auto& c : cases) {
    // For the mint case, bytes 32–63, which image filled with the owner key, are zeroed before
    // reading.
    if (c.mint) std::fill(c.account.data.begin() + 32, c.account.data.begin() + 64, 0);
    auto read = read_token_account(c.account);
    EXPECT_EQ(read.has_value(), c.token_account) << c.what;
    if (read) {
      EXPECT_EQ(read->frozen, c.frozen) << c.what;
    }
    EXPECT_EQ(read_mint_authorities(c.account).has_value(), c.mint) << c.what;
  }
}

// Reads a u32 little-endian length, then that many bytes as text. Surrounding spaces and NULs are
// trimmed, and invalid UTF-8 bytes are replaced.
TEST(ReadBorshString, ReadsLengthPrefixedText) {
  const ByteVec three = {1, 0, 0};
  std::size_t offset = 0;
  // Three bytes cannot hold the 4-byte length, so nothing is read and the offset stays at 0.
  EXPECT_EQ(read_borsh_string(three, offset), std::nullopt);
  EXPECT_EQ(offset, 0u);

  const ByteVec short_body = {10, 0, 0, 0, 'a', 'b', 'c', 'd'};
  offset = 0;
  // The length is read, moving the offset to 4, but only 4 of the 10 promised bytes follow, so the
  // string fails.
  EXPECT_EQ(read_borsh_string(short_body, offset), std::nullopt);
  EXPECT_EQ(offset, 4u);

  // A 32-byte body holding " Wrapped Thing " and zero padding, followed by a 3-byte string whose
  // middle byte 0xFF is not valid UTF-8.
  ByteVec padded = {32, 0, 0, 0};
  for (char c : std::string(" Wrapped Thing ")) padded.push_back(static_cast<std::uint8_t>(c));
  padded.resize(4 + 32, 0);
  padded.insert(padded.end(), {3, 0, 0, 0, 'W', 0xFF, 'T'});
  offset = 0;
  EXPECT_EQ(read_borsh_string(padded, offset), "Wrapped Thing");
  // The offset moves past the whole 32-byte body, 4 + 32 = 36, whatever was trimmed.
  EXPECT_EQ(offset, 36u);
  // 0xFF becomes the replacement character U+FFFD, encoded as EF BF BD. The offset then ends at 36
  // + 4 + 3, the buffer's size.
  EXPECT_EQ(read_borsh_string(padded, offset), "W\xEF\xBF\xBDT");
  EXPECT_EQ(offset, padded.size());
}

// zstd_decompress restores compressed data, but fails on truncated input and on output over a size
// cap. decode_account_data accepts only a [text, encoding] pair in base64 or base64+zstd.
TEST(AccountData, DecodesBase64AndZstdForms) {
  ByteVec raw(300);
  // A 300-byte repeating pattern of 0 to 6, compressed at level 3, gives a frame well under its
  // input size.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i % 7);
  std::vector<std::uint8_t> packed(ZSTD_compressBound(raw.size()));
  packed.resize(ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 3));

  EXPECT_EQ(zstd_decompress(packed), raw);
  EXPECT_EQ(zstd_decompress(std::span(packed).first(packed.size() - 3)), std::nullopt);  // cut short
  // The cap of 100 is below the 300 bytes the frame decodes to, so decompression is refused.
  EXPECT_EQ(zstd_decompress(packed, 100), std::nullopt);                               // over the cap

  auto form = [](std::string text, std::string encoding) {
    return Value::array({Value(std::move(text)), Value(std::move(encoding))});
  };
  EXPECT_EQ(decode_account_data(form(vorn_codec::base64_encode(packed), "base64+zstd")), raw);
  EXPECT_EQ(decode_account_data(form(vorn_codec::base64_encode(raw), "base64")), raw);
  // base58 is not an accepted encoding, "!!" is not valid base64, and a plain string is not the
  // [text, encoding] pair, so all three give nullopt.
  EXPECT_EQ(decode_account_data(form("abc", "base58")), std::nullopt);
  EXPECT_EQ(decode_account_data(form("!!", "base64")), std::nullopt);
  EXPECT_EQ(decode_account_data(Value("plain")), std::nullopt);
}

}  // namespace
// A new associated account's size follows the mint: the token program's 165
// bytes; Token-2022's immutable owner (170), plus each account extension the
// mint's own extensions require; an extension of unknown size is an error.
TEST(TokenAccountSize, FollowsTheMintsExtensions) {
  // Builds mint data of 82 bytes. With extensions, the data is zero-padded to 165 bytes, followed
  // by a byte of 1 and one entry per extension. Each entry is a little-endian u16 type, a
  // little-endian u16 length, and that many zero bytes. For example, {1, 108} gives 166 + 4 + 108
  // = 278 bytes.
  auto mint = [](const Pubkey& program, std::vector<std::pair<std::uint16_t, std::uint16_t>> extensions) {
    AccountInfo a{program, 1'000'000, ByteVec(82, 0)};
    if (extensions.empty()) return a;
    a.data.resize(165, 0);
    a.data.push_back(1);  // a mint
    for (auto [type, length] : extensions) {
      for (std::uint16_t v : {type, length}) {
        a.data.push_back(static_cast<std::uint8_t>(v & 0xff));
        a.data.push_back(static_cast<std::uint8_t>(v >> 8));
      }
      a.data.resize(a.data.size() + length, 0);
    }
    return a;
  };
  const Pubkey& t22 = token_2022_program_id();
  struct Case {
    const char* what;
    AccountInfo mint;
    std::size_t size;
  } cases[] = {
      {"token program", mint(token_program_id(), {}), 165},
      {"Token-2022 without extensions", mint(t22, {}), 170},
      {"transfer fee", mint(t22, {{1, 108}}), 182},
      {"transfer fee and hook, metadata pointer", mint(t22, {{18, 64}, {1, 108}, {14, 64}}), 187},
      {"non-transferable, pausable", mint(t22, {{9, 0}, {26, 33}}), 178},
      {"mint-only extensions", mint(t22, {{3, 32}, {12, 32}, {10, 52}}), 170},
  };
  for (const auto& c : cases) EXPECT_EQ(associated_account_size(c.mint), c.size) << c.what;
  // Extension type 99 has no known account size, so the calculation returns an error naming it.
  EXPECT_EQ(associated_account_size(mint(t22, {{1, 108}, {99, 4}})).error(),
            "it carries Token-2022 extension 99, whose token accounts' size is not known");
  // A 165-byte Token-2022 account with no mint marker byte is refused as not a mint.
  EXPECT_EQ(associated_account_size(AccountInfo{t22, 1, ByteVec(165, 0)}).error(), "it is not a mint");
}

}  // namespace vorn_wallet
