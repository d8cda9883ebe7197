// Unlocking a wallet and reading its key file, for any tab that needs a
// wallet's secrets opened in the daemon (the Wallets tab's money dialogs,
// the Keys tab's wizard).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "codec/uuid.hpp"
#include "proto/daemon_action.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/key_file.hpp"
#include "tui/tab_shell.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn::tui {

// The UnlockWallet action for `password`.
zere_zover::DaemonAction unlock_action(const vorn_codec::Uuid& id, const vorn_wallet::SecretString& password);
// Why an unlock failed: the daemon refused the password (its reply's code says
// so, whatever its text), or something else went wrong.
struct UnlockFailure {
  enum class Kind : std::uint8_t { WrongPassword, Other };
  Kind kind = Kind::Other;
  std::string text;  // as the daemon words it (without the client's "Daemon error: " in front)
};
using UnlockOutcome = std::expected<void, UnlockFailure>;

// Nothing, or the failure.
UnlockOutcome unlock_result(const DaemonReply& reply);
// The line a failed unlock shows, its cause said once: "Wrong password" for a
// refused secret, else "Unlock failed: {cause}".
std::string unlock_failure_text(const UnlockFailure& failure);

template <class Tab>
using UnlockDone = std::function<void(Tab&, const TabUses<Tab>&, UnlockOutcome)>;
template <class Tab>
using KeyFileRead = std::function<void(Tab&, const TabUses<Tab>&, std::expected<vorn_wallet::SecretString, std::string>)>;

// Asks the daemon to unlock wallet `id` with `password`, with the spinner
// saying so; `then` gets the outcome on the UI task.
template <class Tab>
void unlock_wallet(const TabUses<Tab>& uses, const vorn_codec::Uuid& id, const vorn_wallet::SecretString& password,
                   UnlockDone<Tab> then) {
  const std::uint64_t work = uses.shell.begin_work("Unlocking wallet");
  uses.request(unlock_action(id, password),
               [work, then = std::move(then)](Tab& tab, const TabUses<Tab>& now, DaemonReply reply) {
                 now.shell.end_work(work);
                 then(tab, now, unlock_result(reply));
               });
}

// The key file of a key-file wallet as its password: local path or HTTPS URL,
// read off the UI task; `then` gets the contents or the error text.
template <class Tab>
void read_wallet_key_file(const TabUses<Tab>& uses, std::string path, KeyFileRead<Tab> then) {
  using Contents = std::expected<vorn_wallet::SecretString, std::string>;
  const std::uint64_t work = uses.shell.begin_work("Reading key file");
  uses.template work<Contents>([path = std::move(path)] { return fetch_key_file_contents(path); },
                               [work, then = std::move(then)](Tab& tab, const TabUses<Tab>& now, Contents contents) {
                                 now.shell.end_work(work);
                                 then(tab, now, std::move(contents));
                               });
}

}  // namespace vorn::tui
