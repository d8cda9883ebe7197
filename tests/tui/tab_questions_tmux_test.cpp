// The Keys, Contacts and Settings questions in tmux beside a real daemon and
// the litesvm peer. At 40x10, the smallest size the interface draws, each
// question with its keys and the refusal of a key that came too soon is on
// screen whole. A question whose key or contact another client of the same
// daemon deletes closes and says so, and a key given once it would have been
// read acts on nothing else. What happened is read from the daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "peer_session.hpp"

namespace tab_questions_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::text_field;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

const std::vector<std::string> kContacts = {"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM",
                                            "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T"};

// The screen without blanks, line ends and box borders: a text a popup as wide
// as the screen wraps over rows reads whole.
std::string solid(std::string text) {
  for (std::string_view cut : {"│", "┌", "┐", "└", "┘", "─"}) {
    for (auto at = text.find(cut); at != std::string::npos; at = text.find(cut)) text.erase(at, cut.size());
  }
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

struct TabQuestionsInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // Two keys and two contacts made through the daemon, a devnet endpoint of
  // its own (a reset has something to reset).
  void start() {
    s.start([&] {
      for (const char* name : {"key-one", "key-two"}) {
        Action::SlkCreate key;
        key.name = name;
        key.all_wallets = true;
        key.duration_secs = 3600;
        key.can_balance = true;
        s.daemon(Action{key});
      }
      for (std::size_t i = 0; i < kContacts.size(); ++i) {
        s.daemon(Action{Action::AddressBookAdd{"Friend" + std::to_string(i), kContacts[i], "solana", std::nullopt}});
      }
      s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
    });
  }
  // The keys and contacts in the daemon's order, which the tabs show.
  std::vector<vorn_json::Value> listed(Action action) {
    const auto list = s.daemon(std::move(action));
    EXPECT_TRUE(list.is_array()) << vorn_json::to_compact(list);
    return list.is_array() ? list.items() : std::vector<vorn_json::Value>{};
  }
  std::vector<vorn_json::Value> keys() { return listed(Action{Action::SlkList{}}); }
  std::vector<vorn_json::Value> contacts() { return listed(Action{Action::AddressBookList{}}); }
};

// One question at 40x10: how it is reached (at 120x40), the key that opens it,
// its words and what an early key is answered.
struct SmallQuestion {
  const char* name;
  std::function<void()> reach;
  std::function<void()> opening;  // the key that opens it, alone
  std::string asks;
  std::string refusal;
  std::function<bool()> done;  // what a yes would have done
};

TEST_F(TabQuestionsInTmux, AtFortyByTenAnEarlyKeyLeavesEachQuestionItsKeysAndItsRefusalInView) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto key_one = keys().at(0);
  const auto revoked = [&] {
    const auto first = keys().at(0);
    const auto* r = first.find("revoked");
    return r != nullptr && r->is_bool() && r->as_bool();
  };
  const std::vector<SmallQuestion> questions = {
      {"key delete", [&] { s.open("keys", " Keys (2)"); }, [&] { h.literal("d"); }, "Delete SLK: " + text_field(key_one, "name"),
       "Nothing deleted: the question was shown under a second, read it first", [&] { return keys().size() != 2; }},
      {"key revoke",
       [&] {
         s.open("keys", " Keys (2)");
         h.literal("g");
         h.keys("Enter");
         ASSERT_TRUE(h.wait_for(" SLK: " + text_field(key_one, "name"))) << h.capture();
       },
       [&] { h.literal("r"); }, "Revoke SLK: " + text_field(key_one, "name"),
       "Nothing revoked: the question was shown under a second, read it first", revoked},
      {"contact delete", [&] { s.open("contacts", " Contacts "); }, [&] { h.literal("d"); },
       "Delete contact \"" + text_field(contacts().at(0), "name") + "\"?",
       "Nothing deleted: the question was shown under a second, read it first",
       [&] { return contacts().size() != 2; }},
      {"endpoint reset",
       [&] {
         s.open("settings", " Information (read-only) ");
         h.literal("gjjjjjjjj");
         ASSERT_TRUE(h.wait_for(">Devnet RPC: " + s.rpc_url())) << h.capture();
       },
       [&] { h.keys("BSpace"); }, "Reset the Devnet RPC endpoint to its default?",
       "Nothing reset: the question was shown under a second, read it first", [&] {
         const auto held = s.daemon(Action{Action::GetSettings{}});
         const auto* url = held.find("devnet_rpc_url");
         return url == nullptr || !url->is_string();
       }},
  };
  for (const auto& q : questions) {
    SCOPED_TRACE(q.name);
    h.resize(120, 40);
    ASSERT_NO_FATAL_FAILURE(q.reach());
    h.resize(40, 10);
    // The opening key and an Enter right behind it.
    const auto sent = std::chrono::steady_clock::now();
    q.opening();
    h.keys("Enter");
    if (!vorn_test::sent_early(sent)) GTEST_SKIP() << vorn_test::kHeldBack;
    const auto in_view = [&](const std::string& screen) {
      const std::string read = solid(screen);
      return read.find(solid(q.asks)) != std::string::npos && read.find(solid(q.refusal)) != std::string::npos &&
             read.find("[y/Enter]Yes[n/Esc]No") != std::string::npos;
    };
    EXPECT_TRUE(h.wait_screen(in_view)) << h.capture();
    std::this_thread::sleep_for(1s);  // whatever a key had started would have been done by now
    EXPECT_FALSE(q.done()) << h.capture();
    h.keys("Escape");
    ASSERT_TRUE(h.wait_screen([&](const std::string& screen) { return solid(screen).find(solid(q.asks)) == std::string::npos; }))
        << h.capture();
    // Back to the list the next case starts from.
    h.keys("Escape");
  }
}

// A question whose item another client deletes: how it is opened from the
// tab's list (its first row), the item's id and how the daemon deletes it,
// the words it closes with, and what a key acting on another item would do.
struct GoneCase {
  const char* name;
  std::function<void()> open;
  std::string asks;
  std::function<void()> delete_elsewhere;
  std::string said;
  std::function<bool()> wrong;
};

TEST_F(TabQuestionsInTmux, AQuestionWhoseItemIsDeletedElsewhereClosesSayingSoAndActsOnNoOther) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Each case takes the first row; the one below it stays and must stay untouched.
  const auto untouched_key = [&](const std::string& id) {
    for (const auto& k : keys()) {
      if (text_field(k, "id") != id) continue;
      const auto* r = k.find("revoked");
      return r != nullptr && r->is_bool() && !r->as_bool();
    }
    return false;
  };
  ASSERT_EQ(keys().size(), 2u);
  const std::string revoke_victim = text_field(keys().at(0), "id"), revoke_name = text_field(keys().at(0), "name");
  const std::string kept_key = text_field(keys().at(1), "id"), kept_name = text_field(keys().at(1), "name");
  const auto first_contact = contacts().at(0);
  const std::string kept_contact_address = text_field(contacts().at(1), "address");
  const std::vector<GoneCase> cases = {
      {"key revoke",
       [&] {
         s.open("keys", " Keys (2)");
         h.literal("g");
         h.keys("Enter");
         ASSERT_TRUE(h.wait_for(" SLK: " + revoke_name)) << h.capture();
         h.literal("r");
       },
       "Revoke SLK: " + revoke_name, [&] { s.daemon(Action{Action::SlkDelete{revoke_victim}}); },
       "SLK \"" + revoke_name + "\" was deleted elsewhere; nothing done", [&] { return !untouched_key(kept_key); }},
      {"key delete",
       [&] {
         s.open("keys", " Keys (1)");
         h.literal("gd");
       },
       "Delete SLK: " + kept_name, [&] { s.daemon(Action{Action::SlkDelete{kept_key}}); },
       "SLK \"" + kept_name + "\" was deleted elsewhere; nothing done", [] { return false; }},
      {"contact delete",
       [&] {
         s.open("contacts", " Contacts ");
         h.literal("d");
       },
       "Delete contact \"" + text_field(first_contact, "name") + "\"?",
       [&] {
         const auto* id = first_contact.find("id");
         ASSERT_TRUE(id != nullptr && id->is_number());
         s.daemon(Action{Action::AddressBookDelete{static_cast<std::int64_t>(id->as_uint())}});
       },
       "Contact \"" + text_field(first_contact, "name") + "\" was deleted elsewhere; nothing done",
       [&] {
         const auto left = contacts();
         return left.size() != 1 || text_field(left[0], "address") != kept_contact_address;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(c.open());
    ASSERT_TRUE(h.wait_for(c.asks)) << h.capture();
    ASSERT_NO_FATAL_FAILURE(c.delete_elsewhere());
    // The question learns it without a key, closes and says so.
    EXPECT_TRUE(h.wait_gone(c.asks, PeerSession::kLong)) << h.capture();
    EXPECT_TRUE(h.wait_for(c.said)) << h.capture();
    std::this_thread::sleep_for(1500ms);  // whatever question stood there now has been read
    h.keys("Enter");
    std::this_thread::sleep_for(1s);  // whatever the key had started would have been done by now
    EXPECT_FALSE(c.wrong()) << h.capture();
    // Back to the list, whatever the Enter opened.
    h.keys("Escape");
  }
  EXPECT_TRUE(keys().empty());
}

}  // namespace
}  // namespace tab_questions_tmux_test
