// Lines that clients send to the daemon's client socket (and the daemon's
// responses and events, which clients read back). Each line of the input is one
// socket line. A command that reads must write back to text that reads to the
// same command; a line that does not read gets the "Invalid command: ..."
// response, which must itself be a readable response line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "proto/daemon_messages.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vorn_fuzz::check;

void command_line(std::string_view line) {
  auto command = zere_zover::daemon_command_from_text(line);
  if (command) {
    const std::string text = zere_zover::to_json(*command);
    auto again = zere_zover::daemon_command_from_text(text);
    check(again.has_value(), "a written command reads again", text);
    check(*again == *command, "a written command reads to the same command", text);
    check(zere_zover::to_json(*again) == text, "a command writes the same text twice", text);
    (void)zere_zover::debug_text(*command);
    return;
  }
  check(!command.error().message.empty(), "a refused command has a reason");
  const auto response = zere_zover::invalid_command_response(command.error());
  std::string reply = zere_zover::to_line(response);
  check(!reply.empty() && reply.back() == '\n', "a response is one line", reply);
  reply.pop_back();
  check(reply.find('\n') == std::string::npos, "a response holds no line feed", reply);
  auto read_back = zere_zover::daemon_response_from_text(reply);
  check(read_back.has_value() && *read_back == response, "the refusal reads back", reply);
  check(response.error && response.error->starts_with("Invalid command: "), "the refusal's text", reply);
}

void response_line(std::string_view line) {
  if (auto response = zere_zover::daemon_response_from_text(line)) {
    const std::string text = zere_zover::to_json(*response);
    auto again = zere_zover::daemon_response_from_text(text);
    check(again.has_value() && zere_zover::to_json(*again) == text, "a written response reads again", text);
  }
  if (auto event = zere_zover::daemon_event_from_text(line)) {
    const std::string text = zere_zover::to_json(*event);
    auto again = zere_zover::daemon_event_from_text(text);
    check(again.has_value() && zere_zover::to_json(*again) == text, "a written event reads again", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (auto line : vorn_fuzz::split_all(vorn_fuzz::as_text(data, size), '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    command_line(line);
    response_line(line);
  }
  return 0;
}
