// A wallet's password, seed phrase and private key pass through the daemon and
// its client library in this process; once the exchange is over and the test
// has wiped its own copies, none of them is left in readable memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/memory_scan.hpp"
#include "codec/wipe.hpp"
#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using vorn_test::find_in_memory;
using vorn_test::range_of;

class SecretMemory : public DaemonFixture {};

// Built at run time and long enough to live on the heap, so neither the
// executable nor a moved-from short string holds a copy of its own.
std::string password_text() {
  std::string password;
  password.reserve(64);
  for (int i = 0; i < 4; ++i) password += "Pw" + std::to_string(7001 + i * 613) + "qz";
  return password;
}

TEST_F(SecretMemory, NoCopyOfThePasswordSeedOrKeyOutlivesTheExchange) {
  const std::string password_needle = password_text();
  auto created = command(Action{Action::WalletCreate{"main", password_text(), "solana"}});
  ASSERT_EQ(created.status, zere_zover::DaemonResponseStatus::Ok) << created.error.value_or("");

  auto exported = command(Action{Action::WalletExportSeed{"main", password_text()}});
  ASSERT_EQ(exported.status, zere_zover::DaemonResponseStatus::Ok) << exported.error.value_or("");
  ASSERT_TRUE(exported.data);
  std::string phrase_needle = exported.data->find("seed_phrase")->as_string();
  std::string key_needle = exported.data->find("private_key")->as_string();
  exported.data->wipe_strings();
  ASSERT_GT(phrase_needle.size(), 40U);

  const std::vector<vorn_test::Range> needles = {range_of(password_needle), range_of(phrase_needle),
                                                 range_of(key_needle)};
  EXPECT_TRUE(find_in_memory(password_needle, needles).empty()) << "the password";
  EXPECT_TRUE(find_in_memory(phrase_needle, needles).empty()) << "the seed phrase";
  EXPECT_TRUE(find_in_memory(key_needle, needles).empty()) << "the private key";

  // An unlocked wallet's keys stay in the daemon's locked pages until it locks
  // again; the password that opened it does not stay anywhere.
  auto unlocked = command(Action{Action::UnlockWallet{"main", password_text()}});
  ASSERT_EQ(unlocked.status, zere_zover::DaemonResponseStatus::Ok) << unlocked.error.value_or("");
  EXPECT_TRUE(find_in_memory(password_needle, needles).empty()) << "the password after an unlock";
  vorn_codec::wipe_text(phrase_needle);
  vorn_codec::wipe_text(key_needle);
}

}  // namespace
}  // namespace dadur::test
