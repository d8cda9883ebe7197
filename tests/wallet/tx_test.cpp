/*
 * Checks the wallet's Solana encoding against outside references: compact-u16 lengths, key and
 * signature text, legacy and v0 transactions, program-derived and associated token addresses, and
 * the curve test. Most tests build random inputs, send a JSON description of them to a JavaScript
 * peer through node_peer::run_peer and compare its JSON answer item by item, so both sides must
 * keep the same case order. All random values come from one shared generator with a fixed seed, so
 * each input depends on every draw made before it, in this test and in any test that ran earlier.
 * The last test runs built transactions on a simulated bank in the peer and checks the balances it
 * reports.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/bytes.hpp"
#include "json/write.hpp"
#include "wallet/keys.hpp"
#include "wallet/pda.hpp"
#include "wallet/solana_instructions.hpp"
#include "wallet/solana_tx.hpp"
#include "wallet/versioned_tx.hpp"
#include "node_peer.hpp"

using namespace vorn_wallet;
using vorn_json::Value;

namespace {

// The generator lives for the whole process, so running a filtered subset of tests, or adding a
// draw anywhere, changes the values every later test sees.
std::mt19937_64& rng() {
  static std::mt19937_64 r(20240501);
  return r;
}

template <std::size_t N>
std::array<std::uint8_t, N> random_array() {
  // One full 64-bit draw per byte, keeping only its low 8 bits.
  std::array<std::uint8_t, N> a{};
  for (auto& b : a) b = static_cast<std::uint8_t>(rng()());
  return a;
}

Pubkey random_pubkey() { return Pubkey{random_array<32>()}; }

Keypair keypair_from(const std::array<std::uint8_t, 32>& secret) { return *Keypair::from_secret(secret); }

// Base64 of the serialized signed transaction is the form compared with the peer's output.
std::string b64(const Transaction& tx) { return transaction_to_base64(tx); }

}  // namespace

// Seven value bits per byte, low group first, with the high bit set while more bytes follow. For
// 16384 = 2^14 both low groups are zero with the flag, giving 0x80 0x80, and the third byte holds
// 1; for 65535 the third byte holds 65535 >> 14 = 3.
TEST(CompactU16, EncodesAndRefusesBadForms) {
  struct Case { std::uint16_t value; std::vector<std::uint8_t> bytes; };
  const Case cases[] = {{0, {0x00}}, {1, {0x01}}, {127, {0x7f}}, {128, {0x80, 0x01}}, {255, {0xff, 0x01}},
                        {16383, {0xff, 0x7f}}, {16384, {0x80, 0x80, 0x01}}, {65535, {0xff, 0xff, 0x03}}};
  for (const auto& c : cases) {
    ByteVec out;
    append_compact_u16(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    std::size_t off = 0;
    // The read must consume exactly the bytes the encoder wrote, leaving off at their end.
    EXPECT_EQ(read_compact_u16(c.bytes, off), c.value);
    EXPECT_EQ(off, c.bytes.size());
  }
  // Refused in order: no bytes, a flag with nothing after it, trailing zero groups that a shorter
  // form already covers, a third byte giving 4 << 14 = 65536, beyond u16, and third bytes that
  // carry the continuation flag.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {}, {0x80}, {0x80, 0x00}, {0x80, 0x80, 0x00}, {0xff, 0xff, 0x04}, {0xff, 0xff, 0x83}, {0xff, 0xff, 0xff}};
  for (const auto& b : bad) {
    std::size_t off = 0;
    EXPECT_EQ(read_compact_u16(b, off), std::nullopt) << vorn_codec::hex_encode(b);
    // A failed read leaves the offset where it was.
    EXPECT_EQ(off, 0u);
  }
}

TEST(SolanaKeys, TextForms) {
  EXPECT_EQ(parse_pubkey("11111111111111111111111111111111")->bytes, Pubkey{}.bytes);
  // None of these four characters is in the Base58 alphabet, while "1111" decodes cleanly to too
  // few bytes; error texts are compared verbatim, so rewording them breaks this test.
  EXPECT_EQ(parse_pubkey("0OIl").error(), "Invalid Base58 string");
  EXPECT_EQ(parse_pubkey("1111").error(), "String is the wrong size");
  EXPECT_EQ(parse_pubkey(std::string(45, '2')).error(), "String is the wrong size");
  EXPECT_EQ(token_program_id().to_base58(), "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
  EXPECT_EQ(parse_signature("abc").error(), "string decoded to wrong size for signature");
  // The '0' makes the text undecodable, a different error from decodable text of the wrong length.
  EXPECT_EQ(parse_signature("abc0").error(), "failed to decode string to signature");
  EXPECT_EQ(parse_hash("abcI").error(), "failed to decoded string to hash");
  Signature s{random_array<64>()};
  EXPECT_EQ(parse_signature(s.to_base58()), s);
}

// Twelve rounds of four transactions each: a SOL transfer, a token transfer with and without
// creating the recipient's account, and an account close, alternating the two token programs by
// round parity. The peer rebuilds each from the case's secret, blockhash and fields; Ed25519
// signing is deterministic, so equal Base64 also means equal signatures.
TEST(Transactions, ByteIdenticalToWeb3) {
  struct Built {
    Value peer_case;
    std::string ours;
  };
  std::vector<Built> built;
  for (int round = 0; round < 12; ++round) {
    const auto secret = random_array<32>();
    const Keypair payer = keypair_from(secret);
    const Hash blockhash{random_array<32>()};
    const Pubkey to = random_pubkey(), mint = random_pubkey(), account = random_pubkey();
    const Pubkey& program = round % 2 == 0 ? token_program_id() : token_2022_program_id();
    auto base = [&](const char* kind) {
      Value c = Value::object();
      c.set("kind", kind).set("secret", vorn_codec::hex_encode(secret)).set("blockhash", blockhash.to_base58());
      return c;
    };

    // Shifting 5 more bits each round spans amounts from a full 64-bit draw in round 0 down to at
    // most 9 bits, 511 lamports, in round 11.
    const std::uint64_t lamports = rng()() >> (round * 5);
    auto sol = build_signed_transaction(std::vector{system_transfer(payer.pubkey(), to, lamports)}, payer, blockhash);
    ASSERT_TRUE(sol);
    // Amounts go to the peer as decimal strings, since JavaScript numbers lose precision above
    // 2^53.
    built.push_back({base("sol").set("to", to.to_base58()).set("lamports", std::to_string(lamports)), b64(*sol)});

    for (bool create : {true, false}) {
      const std::uint64_t amount = rng()();
      // Decimals run from 0 to 11 with the round.
      const auto decimals = static_cast<std::uint8_t>(round);
      std::vector<Instruction> ixs;
      // Creating the account comes first, so the transfer after it has its destination.
      if (create) ixs.push_back(create_associated_token_account(payer.pubkey(), to, mint, program));
      ixs.push_back(token_transfer_checked(program, associated_token_address(payer.pubkey(), mint, program), mint,
                                           associated_token_address(to, mint, program), payer.pubkey(), amount,
                                           decimals));
      auto tx = build_signed_transaction(ixs, payer, blockhash);
      ASSERT_TRUE(tx);
      built.push_back({base("token")
                           .set("to", to.to_base58())
                           .set("mint", mint.to_base58())
                           .set("program", program.to_base58())
                           .set("amount", std::to_string(amount))
                           .set("decimals", decimals)
                           .set("create", create),
                       b64(*tx)});
    }

    auto close = build_signed_transaction(std::vector{token_close_account(program, account, to, payer.pubkey())},
                                          payer, blockhash);
    ASSERT_TRUE(close);
    built.push_back({base("close")
                         .set("account", account.to_base58())
                         .set("destination", to.to_base58())
                         .set("program", program.to_base58()),
                     b64(*close)});
  }

  Value cases = Value::array();
  for (const auto& b : built) cases.push(b.peer_case);
  Value in = Value::object();
  in.set("cases", std::move(cases));
  auto out = node_peer::run_peer("wallet_tx.js", vorn_json::to_compact(in));
  ASSERT_TRUE(out);
  // The peer answers one Base64 string per case, in input order; the size check keeps the index
  // loop in range.
  ASSERT_EQ(out->items().size(), built.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(built[i].ours, out->items()[i].as_string())
        << "case " << i << ": " << vorn_json::to_compact(built[i].peer_case);
  }
}

TEST(Transactions, SignedMessageLayout) {
  const Keypair payer = keypair_from(random_array<32>());
  const Pubkey to = random_pubkey(), mint = random_pubkey();
  const Hash blockhash{random_array<32>()};
  std::vector<Instruction> ixs = {
      create_associated_token_account(payer.pubkey(), to, mint, token_program_id()),
      token_transfer_checked(token_program_id(), associated_token_address(payer.pubkey(), mint, token_program_id()),
                             mint, associated_token_address(to, mint, token_program_id()), payer.pubkey(), 1, 6)};
  auto tx = build_signed_transaction(ixs, payer, blockhash);
  ASSERT_TRUE(tx);
  const Message& m = tx->message;
  EXPECT_EQ(m.header, (MessageHeader{1, 0, 5}));  // wallet, mint, system, token, ATA programs read-only
  // Eight keys: the payer, the two associated token accounts at 1 and 2, the recipient's wallet,
  // the mint and three programs; only the first three are writable.
  ASSERT_EQ(m.account_keys.size(), 8u);
  EXPECT_EQ(m.account_keys[0], payer.pubkey());
  EXPECT_TRUE(is_writable_index(m, 0) && is_signer_index(m, 0));
  EXPECT_TRUE(is_writable_index(m, 1) && is_writable_index(m, 2) && !is_writable_index(m, 3));
  // An index past the eight keys reads as not writable instead of failing.
  EXPECT_FALSE(is_writable_index(m, 8));
  ASSERT_EQ(tx->signatures.size(), 1u);
  const ByteVec bytes = serialize_message(m);
  // The signature covers the serialized message alone, not the signature section around it.
  EXPECT_TRUE(verify_signature(payer.pubkey(), bytes, tx->signatures[0]));
  EXPECT_EQ(transaction_signature_text(*tx), tx->signatures[0].to_base58());
  // Serializing and parsing back must give an equal transaction, and the message bytes must parse
  // to an equal message.
  auto back = parse_transaction(serialize_transaction(*tx));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *tx);
  EXPECT_EQ(*parse_message(bytes), m);

  // A keypair that is no signer of the message is refused, as is a missing one.
  const Keypair stranger = keypair_from(random_array<32>());
  const Keypair* wrong[] = {&payer, &stranger};
  EXPECT_FALSE(sign_transaction(m, wrong));
  const Keypair* none[] = {&stranger};
  EXPECT_FALSE(sign_transaction(m, none));
}

TEST(ProgramAddresses, MatchPeerForRandomInputs) {
  // Associated token addresses for 1,000 owner/mint pairs under both token programs,
  // program addresses for random seed lists, and the curve test for random points.
  std::vector<Pubkey> owners, mints;
  Value ata = Value::array(), pda = Value::array(), on_curve = Value::array();
  for (int i = 0; i < 1000; ++i) {
    owners.push_back(random_pubkey());
    mints.push_back(random_pubkey());
    // Two entries per pair, the first token program then the 2022 one, so the peer's answers for
    // pair i sit at 2i and 2i + 1.
    for (const Pubkey* program : {&token_program_id(), &token_2022_program_id()}) {
      Value a = Value::object();
      a.set("owner", owners.back().to_base58()).set("mint", mints.back().to_base58()).set("program", program->to_base58());
      ata.push(std::move(a));
    }
  }
  std::vector<std::vector<ByteVec>> seed_lists;
  std::vector<Pubkey> programs;
  for (int i = 0; i < 400; ++i) {
    // Zero to three seeds of 0 to 32 bytes each, inside the limits the next test probes, so every
    // search is expected to succeed.
    std::vector<ByteVec> seeds(rng()() % 4);
    Value hexes = Value::array();
    for (auto& s : seeds) {
      s.resize(rng()() % 33);
      for (auto& b : s) b = static_cast<std::uint8_t>(rng()());
      hexes.push(vorn_codec::hex_encode(s));
    }
    seed_lists.push_back(seeds);
    programs.push_back(random_pubkey());
    Value p = Value::object();
    p.set("seeds", std::move(hexes)).set("program", programs.back().to_base58());
    pda.push(std::move(p));
  }
  // Random points, then edge cases: y = 0, y = 1 (small order), y = p (taken mod p),
  // y = p - 1, all ones, and the same with the sign bit set.
  std::vector<std::array<std::uint8_t, 32>> points;
  for (int i = 0; i < 300; ++i) points.push_back(random_array<32>());
  // Little-endian: low byte 0xed, top byte 0x7f with the sign bit clear, 0xff between; lowering
  // the low byte by one below gives p - 1.
  std::array<std::uint8_t, 32> p{};
  p.fill(0xff);
  p[0] = 0xed;
  p[31] = 0x7f;
  std::array<std::uint8_t, 32> pm1 = p, zero{}, one{}, ones{};
  pm1[0] = 0xec;
  one[0] = 1;
  ones.fill(0xff);
  // Only the random points go to the peer; the edge cases below are checked against fixed answers.
  for (const auto& q : points) on_curve.push(vorn_codec::hex_encode(q));

  Value in = Value::object();
  in.set("ata", std::move(ata)).set("pda", std::move(pda)).set("on_curve", std::move(on_curve));
  auto out = node_peer::run_peer("wallet_pda.js", vorn_json::to_compact(in));
  ASSERT_TRUE(out);

  const auto& atas = out->find("ata")->items();
  ASSERT_EQ(atas.size(), 2000u);
  // Mismatches are counted rather than asserted per pair, so a broken derivation reports once
  // instead of 2,000 times.
  int mismatches = 0;
  for (int i = 0; i < 1000; ++i) {
    mismatches += associated_token_address(owners[i], mints[i], token_program_id()).to_base58() != atas[2 * i].as_string();
    mismatches += associated_token_address(owners[i], mints[i], token_2022_program_id()).to_base58() != atas[2 * i + 1].as_string();
  }
  EXPECT_EQ(mismatches, 0);

  const auto& pdas = out->find("pda")->items();
  ASSERT_EQ(pdas.size(), seed_lists.size());
  for (std::size_t i = 0; i < seed_lists.size(); ++i) {
    std::vector<Seed> seeds(seed_lists[i].begin(), seed_lists[i].end());
    auto ours = find_program_address(seeds, programs[i]);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(pdas[i].is_object());
    EXPECT_EQ(ours->first.to_base58(), pdas[i].find("address")->as_string()) << i;
    // The bump found by the search must match the peer's as well as the address.
    EXPECT_EQ(ours->second, pdas[i].find("bump")->as_uint()) << i;
  }

  const auto& curve = out->find("on_curve")->items();
  ASSERT_EQ(curve.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(is_on_curve(points[i]), curve[i].as_bool()) << vorn_codec::hex_encode(points[i]);
  }
  // Edge encodings, judged by the chain's decompression: y is read mod p and
  // x = 0 with the sign bit set is accepted (the JavaScript peer refuses those
  // non-canonical forms; SHA-256 outputs land there with odds of 2^-250).
  // The identity (y = 1) has small order: a stricter point check would refuse it.
  std::array<std::uint8_t, 32> two{};
  // y = 2 is expected off the curve.
  two[0] = 2;
  struct Edge { std::array<std::uint8_t, 32> point; bool on; };
  std::vector<Edge> edges = {{zero, true}, {one, true}, {pm1, true}, {p, true}, {ones, true}, {two, false}};
  // n is fixed before the loop, so only the six base cases get a partner and the list ends at
  // twelve.
  for (std::size_t i = 0, n = edges.size(); i < n; ++i) {
    auto signed_form = edges[i].point;
    // XOR flips the top bit of the last byte, so for the all-ones case it clears the bit instead
    // of setting it; either way each value is tried with the bit both ways.
    signed_form[31] ^= 0x80;
    edges.push_back({signed_form, edges[i].on});
  }
  for (const auto& e : edges) EXPECT_EQ(is_on_curve(e.point), e.on) << vorn_codec::hex_encode(e.point);
}

TEST(ProgramAddresses, LimitsAndMetadata) {
  const Pubkey program = random_pubkey();
  ByteVec long_seed(33, 1);
  std::vector<Seed> too_long = {long_seed};
  // 33 bytes is one over the per-seed limit, refused by direct creation and by the search alike.
  EXPECT_EQ(create_program_address(too_long, program), std::nullopt);
  EXPECT_EQ(find_program_address(too_long, program), std::nullopt);
  ByteVec s(1, 0);
  std::vector<Seed> sixteen(16, Seed(s));
  EXPECT_EQ(find_program_address(sixteen, program), std::nullopt);  // no room for the bump
  std::vector<Seed> fifteen(15, Seed(s));
  // Fifteen seeds plus the bump make sixteen, which is accepted.
  EXPECT_TRUE(find_program_address(fifteen, program));

  // Wrapped SOL's metadata account, and the standard seeds spelled out.
  const Pubkey wsol = *parse_pubkey("So11111111111111111111111111111111111111112");
  const std::string_view meta = "metadata";
  // The metadata seeds: the literal "metadata", the metadata program's id, then the mint.
  const Seed seeds[] = {vorn_codec::as_bytes(meta), token_metadata_program_id().bytes, wsol.bytes};
  EXPECT_EQ(metadata_address(wsol), find_program_address(seeds, token_metadata_program_id())->first);
}

// The peer builds a signed v0 transaction with two signers and one lookup table; parsing and
// reserializing must reproduce its Base64 exactly.
TEST(VersionedTransactions, ParseAndResignPeerV0) {
  const auto payer_secret = random_array<32>(), other_secret = random_array<32>();
  const Keypair payer = keypair_from(payer_secret);
  const Pubkey to = random_pubkey(), extra = random_pubkey(), table = random_pubkey();
  const Hash blockhash{random_array<32>()};
  Value c = Value::object();
  c.set("kind", "v0")
      .set("secret", vorn_codec::hex_encode(payer_secret))
      .set("other_secret", vorn_codec::hex_encode(other_secret))
      .set("to", to.to_base58())
      .set("extra", extra.to_base58())
      .set("table", table.to_base58())
      .set("blockhash", blockhash.to_base58());
  Value in = Value::object();
  in.set("cases", Value::array({c}));
  auto out = node_peer::run_peer("wallet_tx.js", vorn_json::to_compact(in));
  ASSERT_TRUE(out);
  const std::string text = out->items().at(0).as_string();

  auto tx = parse_versioned_transaction_base64(text);
  ASSERT_TRUE(tx) << tx.error();
  EXPECT_EQ(tx->message.version, 0);
  ASSERT_EQ(tx->signatures.size(), 2u);
  ASSERT_EQ(tx->message.address_table_lookups.size(), 1u);
  EXPECT_EQ(tx->message.address_table_lookups[0].account_key, table);
  EXPECT_EQ(tx->message.static_account_keys[0], payer.pubkey());
  EXPECT_EQ(vorn_codec::base64_encode(serialize_versioned_transaction(*tx)), text);

  // Ed25519 is deterministic: re-signing the blanked payer slot gives the peer's
  // signature back, and the second signer's slot is left alone.
  const Signature peer_sig = tx->signatures[0], other_sig = tx->signatures[1];
  // Blanking the payer's slot makes the re-signing below produce it again.
  tx->signatures[0] = Signature{};
  auto sig = sign_own_slot(*tx, payer);
  ASSERT_TRUE(sig);
  EXPECT_EQ(*sig, peer_sig);
  EXPECT_EQ(tx->signatures[0], peer_sig);
  EXPECT_EQ(tx->signatures[1], other_sig);
}

// A key signs its own slot only: another signer's slot, the fee payer's
// included, keeps what it had; a key the message does not name signs nothing.
TEST(VersionedTransactions, AKeySignsOnlyItsOwnSlot) {
  const Keypair payer = keypair_from(random_array<32>());
  const Keypair wallet = keypair_from(random_array<32>());
  VersionedTransaction tx;
  tx.message.version = 0;
  // Two required signatures make the first two keys signers; the third is a plain account.
  tx.message.header.num_required_signatures = 2;
  tx.message.static_account_keys = {payer.pubkey(), wallet.pubkey(), random_pubkey()};
  const Signature payers{random_array<64>()};
  // Slot 0 is prefilled with random bytes that signing for the wallet must not overwrite; slot 1
  // is blank.
  tx.signatures = {payers, Signature{}};
  auto sig = sign_own_slot(tx, wallet);
  ASSERT_TRUE(sig) << sig.error().to_string();
  EXPECT_EQ(tx.signatures[0], payers);
  EXPECT_EQ(tx.signatures[1], *sig);
  EXPECT_TRUE(verify_signature(wallet.pubkey(), serialize_versioned_message(tx.message), *sig));

  // The third key is no signer.
  const Keypair stranger = keypair_from(random_array<32>());
  tx.message.static_account_keys[2] = stranger.pubkey();
  // A copy to show that the refused call changes nothing.
  const VersionedTransaction kept = tx;
  EXPECT_EQ(sign_own_slot(tx, stranger).error(),
            WalletError::rpc("Transaction does not ask for the signature of " + stranger.pubkey().to_base58()));
  EXPECT_EQ(tx, kept);
}

TEST(VersionedTransactions, LegacyFormAndBadInput) {
  const Keypair payer = keypair_from(random_array<32>());
  auto legacy = build_signed_transaction(std::vector{system_transfer(payer.pubkey(), random_pubkey(), 9)}, payer,
                                         Hash{random_array<32>()});
  ASSERT_TRUE(legacy);
  const ByteVec bytes = serialize_transaction(*legacy);
  auto v = parse_versioned_transaction(bytes);
  ASSERT_TRUE(v);
  // Without a version prefix the message reads as legacy, and both transaction and message
  // serialize back to the legacy bytes.
  EXPECT_EQ(v->message.version, std::nullopt);
  EXPECT_EQ(serialize_versioned_transaction(*v), bytes);
  EXPECT_EQ(serialize_versioned_message(v->message), serialize_message(legacy->message));

  ByteVec truncated(bytes.begin(), bytes.end() - 1);
  EXPECT_EQ(parse_versioned_transaction(truncated).error(), "transaction is truncated");
  ByteVec trailing = bytes;
  trailing.push_back(0);
  EXPECT_EQ(parse_versioned_transaction(trailing).error(), "trailing bytes after transaction");
  // Zero signatures (compact-u16 0), then a prefix byte with the version flag 0x80 set and version
  // 1.
  ByteVec v1 = {0x00, 0x81, 1, 0, 0};
  EXPECT_EQ(parse_versioned_transaction(v1).error(), "unsupported message version 1");
  EXPECT_FALSE(parse_versioned_transaction_base64("not base64!"));
  ByteVec huge = {0xff, 0xff, 0x03};
  // 0xff 0xff 0x03 announces 65535 signature slots and then ends, so the count alone is refused as
  // truncated input.
  EXPECT_EQ(parse_versioned_transaction(huge).error(), "transaction is truncated");

  VersionedTransaction unsigned_tx = *v;
  unsigned_tx.signatures.clear();
  // Signing needs a slot to fill, even for the message's first key.
  EXPECT_EQ(sign_own_slot(unsigned_tx, payer).error(), WalletError::rpc("Transaction has no signature slots"));
}

// Two independent banks run in the peer. The first sends SOL, moves 100,000 token units, closes
// the payer's empty token account into the recipient, then tries a transfer naming 9 decimals,
// which must fail since the transfers that succeed name 6; the second creates the recipient's
// account and moves 250,000 in one transaction.
TEST(Transactions, ExecuteOnLiteSvm) {
  const Keypair payer = keypair_from(random_array<32>());
  const Pubkey recipient = random_pubkey(), mint = random_pubkey(), empty_mint = random_pubkey();
  const Pubkey& program = token_program_id();
  const Hash blockhash{random_array<32>()};
  const Pubkey source = associated_token_address(payer.pubkey(), mint, program);
  const Pubkey dest = associated_token_address(recipient, mint, program);
  const Pubkey empty_account = associated_token_address(payer.pubkey(), empty_mint, program);

  // First bank: the recipient already has a token account. Second bank: it has
  // none and the transfer creates it (the peer runs that one last).
  const std::vector<std::vector<std::vector<Instruction>>> scenarios = {
      {
          {system_transfer(payer.pubkey(), recipient, 1'000'000)},
          {token_transfer_checked(program, source, mint, dest, payer.pubkey(), 100'000, 6)},
          {token_close_account(program, empty_account, recipient, payer.pubkey())},
          {token_transfer_checked(program, source, mint, dest, payer.pubkey(), 1, 9)},  // wrong decimals
      },
      {
          {create_associated_token_account(payer.pubkey(), recipient, mint, program),
           token_transfer_checked(program, source, mint, dest, payer.pubkey(), 250'000, 6)},
      },
  };
  Value scenario_list = Value::array();
  for (std::size_t s = 0; s < scenarios.size(); ++s) {
    Value txs = Value::array();
    for (const auto& plan : scenarios[s]) {
      auto tx = build_signed_transaction(plan, payer, blockhash);
      ASSERT_TRUE(tx);
      txs.push(transaction_to_base64(*tx));
    }
    Value sc = Value::object();
    // Tells the peer to open the recipient's token account in the first bank only.
    sc.set("recipient_account", s == 0).set("txs", std::move(txs));
    scenario_list.push(std::move(sc));
  }
  Value in = Value::object();
  in.set("payer", payer.pubkey().to_base58())
      .set("recipient", recipient.to_base58())
      .set("mint", mint.to_base58())
      .set("empty_mint", empty_mint.to_base58())
      .set("program", program.to_base58())
      .set("scenarios", std::move(scenario_list));
  auto out = node_peer::run_peer("wallet_litesvm.js", vorn_json::to_compact(in));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->items().size(), 2u);

  const auto& first = out->items()[0];
  const auto& results = first.find("results")->items();
  ASSERT_EQ(results.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(results[i].find("ok")->as_bool()) << i << ": " << vorn_json::to_compact(results[i]);
  }
  EXPECT_FALSE(results[3].find("ok")->as_bool());
  const auto& bal = *first.find("balances");
  // The peer echoes the accounts it read, so a wrong address derivation shows up here rather than
  // as an unexplained balance.
  EXPECT_EQ(bal.find("payer_ata")->as_string(), source.to_base58());
  EXPECT_EQ(bal.find("empty_ata")->as_string(), empty_account.to_base58());
  // 1,000,000 lamports sent, plus the closed account's 2,039,280 lamports of rent.
  EXPECT_EQ(bal.find("recipient")->as_string(), "3039280");
  EXPECT_EQ(bal.find("recipient_tokens")->as_string(), "100000");
  // 900,000 here and 750,000 below both imply the payer started with 1,000,000 units, less what
  // each bank moved.
  EXPECT_EQ(bal.find("payer_tokens")->as_string(), "900000");
  EXPECT_FALSE(bal.find("empty_account_exists")->as_bool());

  const auto& second = out->items()[1];
  ASSERT_EQ(second.find("results")->items().size(), 1u);
  EXPECT_TRUE(second.find("results")->items()[0].find("ok")->as_bool())
      << vorn_json::to_compact(second.find("results")->items()[0]);
  EXPECT_EQ(second.find("balances")->find("recipient_tokens")->as_string(), "250000");
  EXPECT_EQ(second.find("balances")->find("payer_tokens")->as_string(), "750000");
  // The second bank runs no close instruction, so its empty account still exists.
  EXPECT_TRUE(second.find("balances")->find("empty_account_exists")->as_bool());
}
