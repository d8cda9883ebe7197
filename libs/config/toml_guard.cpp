#include "config/toml_guard.hpp"

namespace vorn_config {
namespace {

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool is_key_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '"' || c == '\'';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<TomlFault> run() {
    while (i_ < text_.size()) {
      if (auto fault = step()) return fault;
    }
    return std::nullopt;
  }

 private:
  enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };

  char at(std::size_t k) const { return k < text_.size() ? text_[k] : '\0'; }
  bool starts(std::string_view s) const { return text_.substr(i_, s.size()) == s; }

  // Moves one byte on, keeping the line and column of the next byte.
  void advance() {
    const char c = text_[i_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
      line_start_ = true;
      in_header_ = false;
      return;
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column_;
    if (c != ' ' && c != '\t' && c != '\r') line_start_ = false;
  }
  void advance(std::size_t n) {
    for (std::size_t k = 0; k < n && i_ < text_.size(); ++k) advance();
  }

  TomlFault fault(std::string description) const { return TomlFault{line_, column_, std::move(description)}; }

  std::optional<TomlFault> step() {
    switch (state_) {
      case State::Normal: return normal();
      case State::Comment:
        if (text_[i_] == '\n') {
          state_ = State::Normal;
          prev_ = '\n';
        }
        advance();
        return std::nullopt;
      case State::Basic: return basic();
      case State::Literal:
        if (text_[i_] == '\'' || text_[i_] == '\n') end_string(text_[i_]);
        advance();
        return std::nullopt;
      case State::MultiBasic: return multi_basic();
      case State::MultiLiteral:
        if (starts("'''")) {
          advance(3);
          while (at(i_) == '\'') advance();  // up to two quotes belong to the string
          end_string('\'');
          return std::nullopt;
        }
        advance();
        return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<TomlFault> normal() {
    const char c = text_[i_];
    if (!is_ascii(c)) return fault("a character beyond ASCII outside a string or comment");
    const bool at_line_start = line_start_;
    const char before = prev_;
    if (c == '\n') {
      prev_ = '\n';
    } else if (!is_space(c)) {
      prev_ = c;
    }
    if (bare_) {
      // Inside a bare key or value the library reads on to the token's end,
      // testing each character: quotes and brackets open nothing there.
      if (!(bare_value_ ? ends_bare_value(c) : ends_bare_key(c))) {
        advance();
        return std::nullopt;
      }
      bare_ = false;
    }
    if (c == '\n' && open_.empty()) value_ = false;
    if (starts_bare(c)) {
      bare_ = true;
      bare_value_ = value_;
    } else if (c == '=') {
      value_ = true;
    } else if (c == ',') {
      value_ = open_.empty() || open_.back() == '[';
    }
    if (bare_) {
      // Its first character: nothing more to do.
    } else if (c == '#') {
      state_ = State::Comment;
    } else if (c == '"' && token_start(before)) {
      if (starts("\"\"\"")) {
        advance(3);
        state_ = State::MultiBasic;
        return std::nullopt;
      }
      state_ = State::Basic;
    } else if (c == '\'' && token_start(before)) {
      if (starts("'''")) {
        advance(3);
        state_ = State::MultiLiteral;
        return std::nullopt;
      }
      state_ = State::Literal;
    } else if (c == '[' && at_line_start && open_.empty()) {
      // A table header ([name] or [[name]]): its name starts with a key character.
      std::size_t k = i_ + 1;
      if (at(k) == '[') ++k;
      while (at(k) == ' ' || at(k) == '\t') ++k;
      if (!is_key_start(at(k))) return fault("a table header without a name");
      advance(k - i_);
      prev_ = '[';
      // The rest of the header is scanned as ordinary text up to its ']'.
      in_header_ = true;
      value_ = false;
      return std::nullopt;
    } else if (c == '[' || c == '{') {
      open_.push_back(c);
      value_ = c == '[';
    } else if (c == '}' && !open_.empty() && open_.back() == '[') {
      // The library takes it for a value of the array and fails an assumption.
      return fault("a '}' inside an array");
    } else if ((c == ']' || c == '}') && !in_header_) {
      if (!open_.empty()) open_.pop_back();
    }
    advance();
    return std::nullopt;
  }

  std::optional<TomlFault> basic() {
    const char c = text_[i_];
    if (c == '\\') {
      if (!is_ascii(at(i_ + 1))) {
        advance();
        return fault("a character beyond ASCII after a backslash in a string");
      }
      advance(at(i_ + 1) == '\0' ? 1 : 2);
      return std::nullopt;
    }
    if (c == '"' || c == '\n') end_string(c);
    advance();
    return std::nullopt;
  }

  void end_string(char last) {
    state_ = State::Normal;
    prev_ = last == '\n' ? '\n' : '"';
  }

  // Whether a quote after `before` opens a string for the library: only where
  // a key or a value starts. Elsewhere (as in 1'x) it reads the quote as part
  // of a bare value and looks at every character after it.
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // Where the library's reading of a bare value ends (its value terminators).
  static bool ends_bare_value(char c) { return is_space(c) || c == ']' || c == '}' || c == ',' || c == '#'; }
  static bool ends_bare_key(char c) {
    return ends_bare_value(c) || c == '=' || c == '.' || c == '"' || c == '\'' || c == '[' || c == '{';
  }
  // Whether `c` starts a bare key (a key position) or a bare value (after '=', in an array).
  bool starts_bare(char c) const {
    if (is_space(c) || c == '"' || c == '\'' || c == '[' || c == '{' || c == ']' || c == '}' || c == ',' || c == '#')
      return false;
    return value_ || (c != '=' && c != '.');
  }

  static bool token_start(char before) {
    return before == '\n' || before == '=' || before == '[' || before == '{' || before == ',' || before == '.';
  }

  std::optional<TomlFault> multi_basic() {
    if (starts("\"\"\"")) {
      advance(3);
      while (at(i_) == '"') advance();  // up to two quotes belong to the string
      end_string('"');
      return std::nullopt;
    }
    if (text_[i_] != '\\') {
      advance();
      return std::nullopt;
    }
    const char next = at(i_ + 1);
    advance();
    if (!is_ascii(next)) return fault("a character beyond ASCII after a backslash in a string");
    if (next == ' ' || next == '\t' || next == '\r' || next == '\n') {
      // A line-ending backslash: the white space after it is skipped, and the
      // library looks at the first character that follows.
      while (at(i_) == ' ' || at(i_) == '\t' || at(i_) == '\r' || at(i_) == '\n') advance();
      if (i_ < text_.size() && !is_ascii(text_[i_]))
        return fault("a character beyond ASCII right after a line-ending backslash");
      return std::nullopt;
    }
    if (next != '\0') advance();
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1, column_ = 1;
  State state_ = State::Normal;
  bool line_start_ = true;   // only white space since the line began
  bool in_header_ = false;   // between a table header's '[' and its line's end
  char prev_ = '\n';         // the last character outside strings and comments, white space aside
  bool value_ = false;       // a value comes next (after '=', in an array), not a key
  bool bare_ = false;        // inside a bare key or value
  bool bare_value_ = false;  // that bare token is a value
  std::string open_;         // the open arrays and inline tables of a value, innermost last
};

}  // namespace

std::optional<TomlFault> find_unsafe_toml(std::string_view text) { return Scanner(text).run(); }

}  // namespace vorn_config
