// One agent command run against a stand-in agent socket: what goes out on the
// socket, what each stream shows, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_daemon.hpp"
#include "link/cli_execute.hpp"
#include "link/cli_parse.hpp"

namespace {

using namespace vorn_link::cli;

// Treats the first word as the command group and the rest as its arguments; std::get throws if
// parse_command returns anything but a Command, so only valid command lines are passed here.
Command command(const std::vector<std::string>& words) {
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  return std::get<Command>(parse_command(words.front(), rest));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs one command to completion against the given socket path and captures both streams in string
// streams.
Outcome run(const std::vector<std::string>& words, const std::string& socket, bool json = false) {
  std::ostringstream out;
  std::ostringstream err;
  const Command c = command(words);
  const int status = link_test::run_blocking(execute(c, socket, json, out, err));
  return {status, out.str(), err.str()};
}

// The request id of a line the stand-in received.
std::string id_of(const std::string& line) {
  const auto at = line.find("\"request_id\":\"");
  // 14 is the length of "request_id":" including the opening quote of the value, and the 36
  // characters after it are taken as the id; a line without the field gives an empty id.
  return at == std::string::npos ? std::string{} : line.substr(at + 14, 36);
}

TEST(CliExecute, SendsOneBareRequestAndPrintsTheReply) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"transaction_result","request_id":"x","success":true,"signature":"Sig","error":null})"
                "\n");
  const Outcome r = run({"wallet", "send", "main", "R", "1.5"}, daemon.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Transaction successful!\nSignature: Sig\n");
  EXPECT_EQ(r.err, "");
  const auto sent = daemon.requests();
  ASSERT_EQ(sent.size(), 1u);
  // Without a key token the request goes out bare on one line, with the wallet word placed in
  // wallet_name and the amount kept as a string.
  EXPECT_EQ(sent[0], R"({"type":"wallet_send","request_id":")" + id_of(sent[0]) +
                         R"(","wallet_name":"main","recipient":"R","amount":"1.5"})" + "\n");
}

TEST(CliExecute, KeyTokenGoesInAnEnvelopeEvenWhenEmpty) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})" "\n");
  EXPECT_EQ(run({"wallet", "list", "--slk", "slk_T"}, daemon.path()).status, 0);
  // "--slk=" gives an empty token, which still produces an envelope with "slk":"" (sent[1]).
  EXPECT_EQ(run({"wallet", "list", "--slk="}, daemon.path()).status, 0);
  // A reply of another type than the command expects.
  const Outcome contacts = run({"address-book", "list", "--slk", "slk_T"}, daemon.path());
  EXPECT_EQ(contacts.status, 1);
  EXPECT_EQ(contacts.err, "ERROR: Unexpected response type\n");
  const auto sent = daemon.requests();
  ASSERT_EQ(sent.size(), 3u);
  // Requests are recorded in the order sent, so sent[2] is the address-book command.
  EXPECT_TRUE(sent[2].starts_with(R"({"slk":"slk_T","request":{"type":"address_book_list",)")) << sent[2];
  EXPECT_TRUE(sent[0].starts_with(R"({"slk":"slk_T","request":{"type":"wallet_list",)")) << sent[0];
  EXPECT_TRUE(sent[1].starts_with(R"({"slk":"","request":{"type":"wallet_list",)")) << sent[1];
}

TEST(CliExecute, KeyAndPairingCommandsAlwaysSendTheBareRequest) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"slk_revoked","request_id":"x","revoked":true,"message":"done"})" "\n");
  const Outcome r = run({"slk", "revoke", "slk_T"}, daemon.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "SLK revoked: done\n");
  ASSERT_EQ(daemon.requests().size(), 1u);
  // The token here is the argument of the revoke command, and the request starts with its own type
  // rather than an envelope.
  EXPECT_TRUE(daemon.requests()[0].starts_with(R"({"type":"slk_revoke",)"));
}

TEST(CliExecute, EveryRunHasItsOwnRequestId) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wc_session_list","request_id":"x","sessions":[]})" "\n");
  // An empty session list prints a fixed sentence rather than nothing.
  EXPECT_EQ(run({"wc", "sessions"}, daemon.path()).out, "No active WalletConnect sessions.\n");
  EXPECT_EQ(run({"wc", "sessions"}, daemon.path()).status, 0);
  const auto sent = daemon.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(id_of(sent[0]).size(), 36u);
  EXPECT_NE(id_of(sent[0]), id_of(sent[1]));
}

TEST(CliExecute, ErrorReplyInJsonModeIsPrintedOnStandardOutputWithStatus1) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"error","request_id":"x","message":"Request denied by user"})" "\n");
  const Outcome json = run({"wallet", "send", "m", "R", "1"}, daemon.path(), true);
  EXPECT_EQ(json.status, 1);
  // In JSON mode the reply is pretty-printed with two spaces on standard output and the status is
  // still 1; text mode prints only the message after "ERROR:" on standard error.
  EXPECT_EQ(json.out, "{\n  \"type\": \"error\",\n  \"request_id\": \"x\",\n  \"message\": \"Request denied by user\"\n}\n");
  EXPECT_EQ(json.err, "");
  const Outcome text = run({"wallet", "send", "m", "R", "1"}, daemon.path());
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "ERROR: Request denied by user\n");
}

TEST(CliExecute, FailedTransferInJsonModeStillPrintsTheReply) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"transaction_result","request_id":"x","success":false,"signature":null,"error":"e"})"
                "\n");
  const Outcome r = run({"wallet", "send", "m", "R", "1"}, daemon.path(), true);
  EXPECT_EQ(r.status, 1);
  // A transfer whose success field is false ends in status 1 even though the whole reply is
  // printed.
  EXPECT_NE(r.out.find("\"success\": false"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(CliExecute, UnknownKeyIsStatus1InBothModes) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"slk_info","request_id":"x","found":false,"info":null})" "\n");
  EXPECT_EQ(run({"slk", "info", "nope"}, daemon.path(), true).status, 1);
  const Outcome text = run({"slk", "info", "nope"}, daemon.path());
  EXPECT_EQ(text.status, 1);
  // found:false counts as a failure, not as an empty result.
  EXPECT_EQ(text.err, "SLK not found. The token may be invalid or expired.\n");
}

TEST(CliExecute, NoSocketIsAConnectionFailureInBothModes) {
  const auto dir = link_test::make_private_dir();
  const std::string missing = (dir / "link.sock").string();
  for (bool json : {false, true}) {
    const Outcome r = run({"wallet", "list"}, missing, json);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The system's message for the missing socket file is shown with its error number.
    EXPECT_EQ(r.err, "ERROR: Could not reach VORN TUI: No such file or directory (os error 2)\n");
  }
  std::filesystem::remove_all(dir);
}

TEST(CliExecute, DaemonClosingWithoutAnswerIsAConnectionFailure) {
  link_test::FakeDaemon daemon;  // answers nothing
  const Outcome r = run({"wallet", "balance", "m"}, daemon.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("ERROR: Could not reach VORN TUI: ")) << r.err;
  // A connection closed with no reply must not be reported as a wrong reply type.
  EXPECT_EQ(r.err.find("Unexpected response type"), std::string::npos);
}

TEST(CliExecute, AnswerThatIsNoReplyIsAConnectionFailure) {
  link_test::FakeDaemon daemon;
  // A line whose type names no known reply is handled as if no reply came.
  daemon.answer("{\"type\":\"nonsense\"}\n");
  const Outcome r = run({"wallet", "balance", "m"}, daemon.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("ERROR: Could not reach VORN TUI: ")) << r.err;
}

TEST(CliExecute, KeyTokenIsNotSentIntoASharedSocketDirectory) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})" "\n");
  // A socket directory writable by everyone must stop every command before it connects, with a key
  // token or without.
  ASSERT_EQ(::chmod(daemon.dir().c_str(), 0777), 0);
  const Outcome keyed = run({"wallet", "list", "--slk", "slk_SECRET"}, daemon.path());
  EXPECT_EQ(keyed.status, 1);
  EXPECT_TRUE(keyed.err.starts_with("ERROR: Could not reach VORN TUI: ")) << keyed.err;
  // The refusal message must not echo the token.
  EXPECT_EQ(keyed.err.find("slk_SECRET"), std::string::npos);
  // A token to revoke is a secret of its own.
  EXPECT_EQ(run({"slk", "revoke", "slk_SECRET"}, daemon.path()).status, 1);
  // Nor anything else: whoever listens there may be another user's daemon.
  const Outcome plain = run({"wallet", "list"}, daemon.path());
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("is writable by other users; choose another socket directory with VORN_SOCKET_DIR"),
            std::string::npos)
      << plain.err;
  ::chmod(daemon.dir().c_str(), 0700);
  EXPECT_TRUE(daemon.requests().empty());
}

TEST(CliExecute, ServeIsRefusedAsAOneShotCommand) {
  std::ostringstream out;
  std::ostringstream err;
  // execute rejects Serve with status 1, writing nothing to standard output and some text to the
  // error stream.
  const Command serve{Command::Serve{}};
  EXPECT_EQ(link_test::run_blocking(execute(serve, "/nonexistent/link.sock", false, out, err)), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(err.str().empty());
}

}  // namespace
