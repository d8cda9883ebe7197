/*
 * Gathers appended bytes until a line feed arrives. next_line cuts off the first line and consumes
 * it; scanned_ records how far the search already reached, so a later call after a partial append
 * resumes there. Every removal path (growth, consume, take_rest, destruction) wipes the bytes
 * given up.
 */
#include "client/line_buffer.hpp"

#include <algorithm>

#include "codec/wipe.hpp"

namespace ziza_dodezi {

LineBuffer::~LineBuffer() { vorn_codec::wipe_text(buffer_); }

void LineBuffer::append(std::string_view bytes) {
  // Growth copies by hand so that the block given back is wiped first.
  if (buffer_.size() + bytes.size() > buffer_.capacity()) {
    std::string grown;
    // Example: size 10, capacity 16, appending 20 reserves max(30, 32) = 32 bytes.
    grown.reserve(std::max(buffer_.size() + bytes.size(), buffer_.capacity() * 2));
    grown.append(buffer_);
    vorn_codec::wipe_text(buffer_);
    buffer_.swap(grown);
  }
  buffer_.append(bytes);
}

void LineBuffer::consume(std::size_t n) {
  const std::size_t before = buffer_.size();
  buffer_.erase(0, n);
  // The bytes moved down leave their old copies behind the new end.
  vorn_codec::wipe_bytes(buffer_.data() + buffer_.size(), before - buffer_.size());
}

std::optional<std::string> LineBuffer::next_line() {
  const auto at = buffer_.find('\n', scanned_);
  if (at == std::string::npos) {
    scanned_ = buffer_.size();
    return std::nullopt;
  }
  std::size_t end = at;
  // "abc\r\n" yields "abc"; only one carriage return is dropped.
  if (end > 0 && buffer_[end - 1] == '\r') --end;
  std::string line = buffer_.substr(0, end);
  consume(at + 1);
  // The bytes left were never searched, so the next search starts from the front.
  scanned_ = 0;
  return line;
}

std::optional<std::string> LineBuffer::take_rest() {
  if (buffer_.empty()) return std::nullopt;
  std::string rest = buffer_;
  vorn_codec::wipe_text(buffer_);
  scanned_ = 0;
  return rest;
}

bool LineBuffer::overflowed() const {
  // A buffer that holds a complete line never counts as overflowed, however long it is.
  return buffer_.find('\n') == std::string::npos && buffer_.size() > max_line_bytes_;
}

}  // namespace ziza_dodezi
