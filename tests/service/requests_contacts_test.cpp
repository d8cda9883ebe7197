// Decisions on stored requests, and the address book.
#include <gtest/gtest.h>

#include "db/block_on.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

class RequestsContactsTest : public test::ServiceFixture {
 protected:
  // Inserts a pending request; the inner true means a row was inserted.
  void store(const std::string& id) {
    auto r = run(cstate().request_db.insert_request(id, "wallet_send", "Send 1 SOL"));
    ASSERT_TRUE(r.has_value() && *r);
  }
  // Finds a request by id through the full listing. If it is absent, it records a failure and
  // returns a default-built request.
  vorn_db::StoredRequest stored(const std::string& id) {
    auto all = run(cstate().request_db.list_requests());
    for (auto& r : *all)
      if (r.id == id) return r;
    ADD_FAILURE() << "no request " << id;
    return {};
  }
};

// Once approved, both approve and deny fail with "no pending request" and leave status and
// decided_at unchanged. An unknown id gets the same error and no row is created.
TEST_F(RequestsContactsTest, ARequestIsDecidedExactlyOnce) {
  store("r1");
  ASSERT_TRUE(run(ops().approve_request("r1")).has_value());
  auto approved = stored("r1");
  EXPECT_EQ(approved.status, vorn_db::RequestStatus::Approved);
  ASSERT_TRUE(approved.decided_at.has_value());

  EXPECT_EQ(run(ops().deny_request("r1")).error(), "Failed to deny request: no pending request with id r1");
  EXPECT_EQ(run(ops().approve_request("r1")).error(),
            "Failed to approve request: no pending request with id r1");
  EXPECT_EQ(stored("r1").status, vorn_db::RequestStatus::Approved);
  EXPECT_EQ(stored("r1").decided_at, approved.decided_at);

  EXPECT_EQ(run(ops().approve_request("ghost")).error(),
            "Failed to approve request: no pending request with id ghost");
  // Still one row, so the failed approval of "ghost" added nothing.
  EXPECT_EQ(run(cstate().request_db.list_requests())->size(), 1u);

  store("r2");
  ASSERT_TRUE(run(ops().deny_request("r2")).has_value());
  EXPECT_EQ(stored("r2").status, vorn_db::RequestStatus::Denied);
  // A decided request can still be deleted, which leaves only r1.
  ASSERT_TRUE(run(ops().delete_request("r2")).has_value());
  EXPECT_EQ(run(cstate().request_db.list_requests())->size(), 1u);
}

// Uniqueness is per address and network, so the same address on devnet is accepted. Ids grow even
// past a deleted entry: c is greater than the deleted b, so ids are not reused.
TEST_F(RequestsContactsTest, ContactsGetIncreasingIdsAndOnePerAddressAndNetwork) {
  auto a = run(ops().add_address_book_entry("alice", "Addr1", "solana", std::string("friend")));
  ASSERT_TRUE(a.has_value()) << a.error();
  auto dup = run(ops().add_address_book_entry("again", "Addr1", "solana", std::nullopt));
  ASSERT_FALSE(dup.has_value());
  // Said as what it is, naming the contact that holds the address.
  EXPECT_EQ(dup.error().to_string(), "Failed to add contact: this address is already in the book, under alice");
  auto b = run(ops().add_address_book_entry("alice dev", "Addr1", "devnet", std::nullopt));
  ASSERT_TRUE(b.has_value());
  EXPECT_GT(*b, *a);
  ASSERT_TRUE(run(ops().delete_address_book_entry(*b)).has_value());
  auto c = run(ops().add_address_book_entry("carol", "Addr3", "solana", std::nullopt));
  EXPECT_GT(*c, *b);

  // Passing nullopt as the memo clears the earlier "friend".
  ASSERT_TRUE(run(ops().update_address_book_entry(*a, "alice", "Addr1", "solana", std::nullopt)).has_value());
  auto rows = run(cstate().address_book_db.list_all());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->front().name, "alice");
  EXPECT_FALSE(rows->front().memo.has_value());
  EXPECT_GT(rows->front().created_at, 0);

  // A clash on update is reported as a database error, not with add's wording; only the prefix is
  // checked.
  auto clash = run(ops().update_address_book_entry(*c, "carol", "Addr1", "solana", std::nullopt));
  EXPECT_EQ(clash.error().to_string().rfind("Failed to update contact: database error: ", 0), 0u);
  // Both a missing update and a missing delete name the id.
  EXPECT_EQ(run(ops().update_address_book_entry(999, "x", "y", "z", std::nullopt)).error(),
            "Failed to update contact: no contact with id 999");
  EXPECT_EQ(run(ops().delete_address_book_entry(999)).error(), "Failed to delete contact: no contact with id 999");
}

}  // namespace
}  // namespace vorn_service
