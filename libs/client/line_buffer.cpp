#include "client/line_buffer.hpp"

namespace ziza_dodezi {

std::optional<std::string> LineBuffer::next_line() {
  const auto at = buffer_.find('\n', scanned_);
  if (at == std::string::npos) {
    scanned_ = buffer_.size();
    return std::nullopt;
  }
  std::size_t end = at;
  if (end > 0 && buffer_[end - 1] == '\r') --end;
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, at + 1);
  scanned_ = 0;
  return line;
}

std::optional<std::string> LineBuffer::take_rest() {
  if (buffer_.empty()) return std::nullopt;
  std::string rest = std::move(buffer_);
  buffer_.clear();
  scanned_ = 0;
  return rest;
}

bool LineBuffer::overflowed() const {
  return buffer_.find('\n') == std::string::npos && buffer_.size() > max_line_bytes_;
}

}  // namespace ziza_dodezi
