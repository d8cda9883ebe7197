/*
 * Tests four small client pieces that the connection code builds on: a bounded line splitter for
 * the daemon's byte stream, the display and debug texts of client errors, the sorting of one
 * received line into a response, an event or neither, and a channel that carries events to one
 * receiver. Each test works on its piece directly, with no daemon.
 */
#include <gtest/gtest.h>

#include <thread>

#include "client/error.hpp"
#include "client/event_channel.hpp"
#include "client/incoming.hpp"
#include "client/line_buffer.hpp"

namespace {

using ziza_dodezi::DaemonClientError;

TEST(LineBuffer, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  ziza_dodezi::LineBuffer lines(1024);
  // The first line loses one carriage return before its line feed, the second keeps the other of
  // its two ("b\r"), an empty line comes out as "", and "c" stays held because no line feed
  // follows it.
  lines.append("a\r\nb\r\r\n\nc");
  EXPECT_EQ(lines.next_line(), "a");
  EXPECT_EQ(lines.next_line(), "b\r");
  EXPECT_EQ(lines.next_line(), "");
  EXPECT_EQ(lines.next_line(), std::nullopt);
  lines.append("d\n");
  // Bytes held from an earlier append join the next ones, so "c" and "d\n" make one line.
  EXPECT_EQ(lines.next_line(), "cd");
  lines.append("tail");
  EXPECT_EQ(lines.next_line(), std::nullopt);
  // take_rest hands over an unfinished tail once; after that nothing is left to take.
  EXPECT_EQ(lines.take_rest(), "tail");
  EXPECT_EQ(lines.take_rest(), std::nullopt);
}

TEST(LineBuffer, ReportsALineThatOutgrowsTheBound) {
  ziza_dodezi::LineBuffer lines(4);
  lines.append("abcd");
  EXPECT_FALSE(lines.overflowed());
  // With a bound of 4, four bytes without a line feed still fit; the fifth byte makes the line too
  // long.
  lines.append("e");
  EXPECT_TRUE(lines.overflowed());
}

// The debug text is the kind's name with its detail quoted in parentheses; closed carries no
// detail, so it is the bare name.
TEST(DaemonClientError, DisplayAndDebugTexts) {
  struct Case {
    DaemonClientError error;
    const char* display;
    const char* debug;
  } cases[] = {
      {DaemonClientError::connect(ziza_dodezi::io_error_from_errno(ENOENT)),
       "Connection failed: No such file or directory (os error 2)",
       R"x(Connect("No such file or directory (os error 2)"))x"},
      {DaemonClientError::send(ziza_dodezi::io_error_other("write zero")), "Send failed: write zero",
       R"(Send("write zero"))"},
      {DaemonClientError::receive(ziza_dodezi::io_error_from_errno(ECONNRESET)),
       "Receive failed: Connection reset by peer (os error 104)", R"x(Receive("Connection reset by peer (os error 104)"))x"},
      {DaemonClientError::serialization("bad"), "Serialization error: bad", R"(Serialization("bad"))"},
      {DaemonClientError::daemon_error("Unknown error"), "Daemon error: Unknown error", R"(DaemonError("Unknown error"))"},
      {DaemonClientError::password_required("w1"), "Password required for wallet w1", R"(PasswordRequired("w1"))"},
      {DaemonClientError::closed(), "Connection closed", "Closed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
}

TEST(Incoming, ResponsesComeBeforeEventsAndTheRestIsUnrecognized) {
  using zere_zover::DaemonEvent;
  using zere_zover::DaemonResponse;
  EXPECT_TRUE(std::holds_alternative<DaemonResponse>(ziza_dodezi::classify_line(R"({"id":"a","status":"ok"})")));
  // Both shapes at once: a response.
  EXPECT_TRUE(std::holds_alternative<DaemonResponse>(
      ziza_dodezi::classify_line(R"({"id":"a","status":"ok","event":"shutdown","data":null})")));
  EXPECT_TRUE(std::holds_alternative<DaemonEvent>(ziza_dodezi::classify_line(R"({"event":"shutdown","data":null})")));
  // Event names and statuses must match case exactly ("Shutdown", "OK"), text after the object and
  // non-object JSON are not accepted, and a blank line is unrecognized too.
  for (const char* line : {"", "  ", R"({"event":"Shutdown","data":null})", R"({"id":"a","status":"OK"})",
                           R"({"id":"a","status":"ok"} x)", "[1,2]"}) {
    EXPECT_TRUE(std::holds_alternative<ziza_dodezi::Unrecognized>(ziza_dodezi::classify_line(line))) << line;
  }
}

TEST(EventChannel, QueuesWithoutWaitingAndClosesWithTheLastSender) {
  auto [tx, rx] = ziza_dodezi::event_channel();
  {
    // A copied sender shares the channel; destroying the copy does not close it while tx is still
    // alive.
    auto copy = tx;
    EXPECT_TRUE(copy.send(zere_zover::DaemonEvent{zere_zover::DaemonEventType::Shutdown, {}}));
  }
  EXPECT_FALSE(rx.closed());
  // The thread takes the last sender, sends after a pause, then destroys it, so the channel closes
  // only after the second event.
  std::thread later([sender = std::move(tx)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sender.send(zere_zover::DaemonEvent{zere_zover::DaemonEventType::SlkChanged, {}});
    auto dropped = std::move(sender);
  });
  ASSERT_TRUE(rx.try_receive().has_value());
  // receive_for waits out the thread's 20 ms pause, well inside its 5 s limit.
  auto second = rx.receive_for(std::chrono::seconds(5));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->event, zere_zover::DaemonEventType::SlkChanged);
  later.join();
  // Closed once every sender is gone; the queue is empty, so receive_for returns nothing at once.
  EXPECT_TRUE(rx.closed());
  EXPECT_FALSE(rx.receive_for(std::chrono::milliseconds(1)).has_value());
}

TEST(EventChannel, SendingToAGoneReceiverFails) {
  auto channel = ziza_dodezi::event_channel();
  { auto gone = std::move(channel.second); }
  // With the receiver destroyed, send reports failure instead of queueing.
  EXPECT_FALSE(channel.first.send(zere_zover::DaemonEvent{}));
  EXPECT_FALSE(channel.first.receiver_alive());
}

}  // namespace
