// The action name and one-line description that the human sees for a request.
#include <fmt/format.h>

#include "daemon/agent_listener.hpp"

namespace dadur::agent_listener {

namespace {
// Inherits from each lambda it is given and brings all their call operators into one overload set,
// so std::visit calls whichever lambda best matches the alternative held.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// The deduction guide lets Overload{...} take its lambda types from the braces, with no template
// arguments written out.
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

// A request that carries no id gives the empty string, not an error.
std::string extract_request_id(const zere_zover::McpRequest& request) {
  return zere_zover::request_id(request).value_or(std::string());
}

// The three WalletConnect kinds get fixed names. Every other kind gets its protocol tag, through
// the generic lambda, which overload resolution picks only when no typed lambda matches exactly.
std::string request_action_name(const zere_zover::McpRequest& request) {
  using R = zere_zover::McpRequest;
  return std::visit(Overload{
                        [](const R::WcConnect&) { return std::string("wallet_connect"); },
                        [](const R::WcSessions&) { return std::string("wallet_sessions"); },
                        [](const R::WcDisconnect&) { return std::string("wallet_disconnect"); },
                        [&](const auto&) { return std::string(zere_zover::tag(request)); },
                    },
                    request.kind);
}

// There is no catch-all lambda here, so each alternative of request.kind needs its own case, or
// the visit does not compile.
std::string request_description(const zere_zover::McpRequest& request) {
  using R = zere_zover::McpRequest;
  return std::visit(
      Overload{
          [](const R::WalletReceive& r) { return fmt::format("Get receive address for '{}'", r.wallet_name); },
          [](const R::WalletSend& r) {
            // The amount is printed in whatever form its field formats to, followed by the word
            // SOL.
            return fmt::format("Send {} SOL from '{}' to {}", r.amount, r.wallet_name, r.recipient);
          },
          [](const R::WalletList&) { return std::string("List wallets"); },
          [](const R::RequestSlk& r) { return fmt::format("Request SLK '{}'", r.name); },
          [](const R::GetSlkInfo&) { return std::string("Get SLK info"); },
          [](const R::WalletTokenList& r) { return fmt::format("List tokens for '{}'", r.wallet_name); },
          [](const R::WalletTokenSend& r) { return fmt::format("Send token {} from '{}'", r.mint, r.wallet_name); },
          [](const R::WalletDetails& r) { return fmt::format("Get details for '{}'", r.wallet_name); },
          [](const R::WalletBalance& r) { return fmt::format("Get balance for '{}'", r.wallet_name); },
          [](const R::WalletTransactions& r) { return fmt::format("Get transactions for '{}'", r.wallet_name); },
          [](const R::AddressBookList&) { return std::string("List address book"); },
          [](const R::AddressBookAdd& r) { return fmt::format("Add contact '{}'", r.name); },
          [](const R::SlkRevoke&) { return std::string("Revoke SLK"); },
          [](const R::WalletSwap& r) {
            // The arrow is U+2192. Both mints are shown as they are stored, with no lookup of
            // token names.
            return fmt::format("Swap {} \u2192 {} in '{}'", r.input_mint, r.output_mint, r.wallet_name);
          },
          // The pairing URI's query holds its symmetric key: only the topic part is shown.
          [](const R::WcConnect& r) { return fmt::format("Connect DApp: {}", r.uri.substr(0, r.uri.find('?'))); },
          [](const R::WcSessions&) { return std::string("List WC sessions"); },
          [](const R::WcDisconnect& r) { return fmt::format("Disconnect WC: {}", r.session); },
      },
      request.kind);
}

}  // namespace dadur::agent_listener
