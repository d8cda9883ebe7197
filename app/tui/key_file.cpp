/*
 * Reads key-file material from a local path or from an HTTPS URL into wiping secret text. Any
 * failure is returned as the text to show instead. fetch_key_file_contents picks the route by
 * prefix. The path route lets open_secret_file refuse unsuitable files and maps each refusal to a
 * message. The URL route sends a limited request, and afterwards wipes the reply body and any
 * too-short body. Both routes enforce the minimum size and end in to_secret_text.
 */
#include "tui/key_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "codec/secret_file.hpp"
#include "core/shell_word.hpp"
#include "service/relay_http.hpp"
#include "wallet/http_client.hpp"

namespace vorn::tui {

namespace {

std::string too_small(std::size_t n) {
  return "Key file too small: " + std::to_string(n) + " bytes (minimum 8 bytes required)";
}

std::string too_large(std::size_t n) {
  return "Key file too large: " + std::to_string(n) + " bytes (maximum " + std::to_string(kKeyFileMaxBytes) +
         " bytes)";
}

// The bytes as text, built in wiping memory: a key file is seldom UTF-8 all
// through, and the text grows as each stray byte becomes U+FFFD.
vorn_wallet::SecretString to_secret_text(std::string_view bytes) {
  vorn_wallet::SecretString out;
  vorn_service::append_lossy_utf8(bytes, out.storage());
  return out;
}

// Every refusal kind gets its own message. A missing file (ENOENT) is reported apart from other
// open errors.
std::string key_file_refusal(const std::string& file, const vorn_codec::SecretFileRefusal& refused) {
  using Kind = vorn_codec::SecretFileRefusal::Kind;
  switch (refused.kind) {
    case Kind::CannotOpen:
      if (refused.error == ENOENT) return "File not found: " + file;
      return "Failed to read file: " + file + ": " + std::strerror(refused.error);
    case Kind::CannotInspect: return "Failed to read file: " + file + ": " + std::strerror(refused.error);
    case Kind::SymbolicLink:
      return "Key file " + file + " is a symbolic link; name the key file itself, one only you can read (chmod 600)";
    case Kind::NotRegular: return "Not a file: " + file + "; put the key in a file only you can read (chmod 600)";
    case Kind::OtherOwner:
      return fmt::format("Key file {} is owned by another user (uid {}); put the key in a file of your own that only "
                         "you can read (chmod 600)",
                         file, refused.owner);
    case Kind::OpenToOthers: {
      // The command is shown in the line itself: printable, one word for the path.
      const std::string open_to_others =
          fmt::format("Key file {} can be read or written by other users (mode {:04o})", file, refused.mode);
      // When the path cannot be shown as one printable word, the advice leaves the path out
      // instead of printing it.
      if (const auto word = vorn_core::path_word(file))
        return fmt::format("{}; make it yours alone: chmod 600 {}", open_to_others, *word);
      return open_to_others + "; make it yours alone with chmod 600";
    }
  }
  // Reached only for a kind value outside the listed ones.
  return "Failed to read file: " + file;
}

}  // namespace

std::expected<vorn_wallet::SecretString, std::string> fetch_key_file_from_path(std::string_view path) {
  const std::string file(path);
  // The content is the wallet's password: only the user's own private file.
  auto opened = vorn_codec::open_secret_file(file.c_str());
  if (!opened) return std::unexpected(key_file_refusal(file, opened.error()));
  // One byte past the largest key tells a file that is too large.
  vorn_wallet::SecretBytes bytes(kKeyFileMaxBytes + 1);
  const auto got = vorn_codec::read_secret_bytes(*opened, bytes);
  ::close(*opened);
  if (!got) return std::unexpected("Failed to read file: " + file + ": " + std::strerror(got.error()));
  // Size is checked upward first, then downward. The error texts report the number of bytes
  // actually read.
  if (*got > kKeyFileMaxBytes) return std::unexpected(too_large(*got));
  if (*got < kKeyFileMinBytes) return std::unexpected(too_small(*got));
  // Only the bytes read are turned into text, not the whole buffer.
  return to_secret_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), *got));
}

std::expected<vorn_wallet::SecretString, std::string> fetch_key_file_from_url(std::string_view url) {
  vorn_wallet::HttpRequest request;
  request.url = std::string(url);
  vorn_wallet::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(10);
  options.total_timeout = std::chrono::seconds(10);
  // A body beyond this cap fails as TooLarge. Its real size is unknown, so the message reports one
  // byte over the maximum.
  options.max_body = kKeyFileMaxBytes;
  options.https_only = true;
  // Lets tests serve key files over HTTPS with a certificate of their own.
  if (const char* ca = std::getenv("VORN_EXTRA_CA_FILE_FOR_TESTS"); ca != nullptr) options.extra_ca_file = ca;
  auto reply = vorn_wallet::http_send(request, options);
  if (!reply) {
    const auto& e = reply.error();
    switch (e.kind) {
      case vorn_wallet::HttpFailure::Status: return std::unexpected("HTTP error: " + std::to_string(e.status));
      case vorn_wallet::HttpFailure::TooLarge: return std::unexpected(too_large(kKeyFileMaxBytes + 1));
      case vorn_wallet::HttpFailure::InvalidRequest:
      case vorn_wallet::HttpFailure::Connect:
      case vorn_wallet::HttpFailure::Timeout:
      case vorn_wallet::HttpFailure::Transport:
        return std::unexpected("Failed to fetch URL: " + e.message);
    }
    // Reached only for a failure kind outside the listed ones.
    return std::unexpected("Failed to fetch URL: " + e.message);
  }
  // Any status from 300 up is refused, even when the transfer itself succeeded.
  if (reply->status >= 300) return std::unexpected("HTTP error: " + std::to_string(reply->status));
  // A short body is wiped before the error returns, so the rejected material does not linger in
  // the reply.
  if (reply->body.size() < kKeyFileMinBytes) {
    const auto n = reply->body.size();
    vorn_codec::wipe_bytes(reply->body.data(), reply->body.size());
    return std::unexpected(too_small(n));
  }
  auto text = to_secret_text(reply->body);
  // The plain reply body is wiped once its copy sits in the secret text.
  vorn_codec::wipe_bytes(reply->body.data(), reply->body.size());
  return text;
}

std::expected<vorn_wallet::SecretString, std::string> fetch_key_file_contents(std::string_view source) {
  if (source.starts_with("https://")) return fetch_key_file_from_url(source);
  if (source.starts_with("http://")) {
    return std::unexpected(std::string("Plain HTTP not supported for security. Use HTTPS or local file."));
  }
  return fetch_key_file_from_path(source);
}

}  // namespace vorn::tui
