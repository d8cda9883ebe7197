// Splits a byte stream into lines: at each line feed, without the line feed and
// one carriage return before it. A last line without a line feed is still a line.
// Lines may carry secrets (a seed in a reply): every byte the buffer gives up
// (a line taken, a block outgrown, the buffer's end) is wiped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ziza_dodezi {

class LineBuffer {
 public:
  explicit LineBuffer(std::size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer();

  void append(std::string_view bytes);
  // The next complete line, if one has arrived.
  std::optional<std::string> next_line();
  // At the end of the stream: what is left as a last line (none when empty).
  std::optional<std::string> take_rest();
  // True when the line being gathered has grown past the bound without a line feed.
  bool overflowed() const;
  bool empty() const { return buffer_.empty(); }

 private:
  // Drops the first `n` bytes and wipes what they leave behind.
  void consume(std::size_t n);

  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes already known to hold no line feed
  std::size_t max_line_bytes_;
};

}  // namespace ziza_dodezi
