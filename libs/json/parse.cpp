/*
 * Parses JSON text into Value trees with the strict reader's messages and positions. parse_prefix
 * runs a Parser over the text and returns the first value with the index where it ended.
 * check_trailing then allows only whitespace after it, and parse chains the two. Parser keeps one
 * cursor, descends through value, array and object with a shared depth budget, and on failure
 * stores a fixed message plus an offset that take_error turns into a line and column. Each parsed
 * value records its begin and end offsets as a span.
 */
#include "json/parse.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "json/utf8.hpp"

namespace vorn_json {
namespace {

constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// Only these four bytes count as whitespace, so a form feed between tokens fails as an expected
// value or as trailing characters.
inline bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end the plain run of a string: quote, backslash, control characters.
constexpr auto kStringStop = [] {
  // Lookup for the tail shorter than eight bytes. It flags the same bytes as stop_bytes does in
  // the word scan.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Recursive descent over the text. Nesting is bounded by kMaxDepth, so the
// native recursion is too. Failures record a message and the offset their
// position is taken from: the current index ("error") or one past it ("peek").
class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text), n_(text.size()) {}

  bool value(Value& out);
  void skip_ws() {
    while (i_ < n_ && is_ws(t_[i_])) ++i_;
  }
  std::size_t index() const { return i_; }
  // Meaningful only after a method returned false. The position comes from the stored offset, not
  // the current cursor.
  Error take_error() const { return Error{message_, position_at(t_, offset_)}; }

  // Points one byte past the cursor so the position covers the offending byte. At the end of the
  // text it is clamped to the length.
  bool peek_error(const char* msg) { return fail(msg, std::min(n_, i_ + 1)); }

 private:
  bool error(const char* msg) { return fail(msg, i_); }
  bool fail(const char* msg, std::size_t offset) {
    message_ = msg;
    offset_ = offset;
    return false;
  }

  bool ident(std::string_view rest);
  bool number(bool positive, std::size_t start, Value& out);
  bool string(std::string& out);
  bool escape(std::string& out);
  bool hex4(std::uint32_t& out);
  bool array(Value& out);
  bool object(Value& out);

  std::string_view t_;
  std::size_t n_;
  std::size_t i_ = 0;
  std::size_t remaining_depth_ = kMaxDepth;
  const char* message_ = "";
  std::size_t offset_ = 0;
};

bool Parser::value(Value& out) {
  skip_ws();
  if (i_ == n_) return peek_error(kEofValue);
  const std::size_t begin = i_;
  switch (t_[i_]) {
    case 'n':
      ++i_;
      if (!ident("ull")) return false;
      out = Value();
      break;
    case 't':
      ++i_;
      if (!ident("rue")) return false;
      out = Value(true);
      break;
    case 'f':
      ++i_;
      if (!ident("alse")) return false;
      out = Value(false);
      break;
    case '-':
      ++i_;
      if (!number(false, begin, out)) return false;
      break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (!number(true, begin, out)) return false;
      break;
    case '"': {
      ++i_;
      std::string s;
      if (!string(s)) return false;
      out = Value(std::move(s));
      break;
    }
    case '[':
      // The budget starts at kMaxDepth and is restored only after the nested array is read.
      // Reaching zero fails, so at most kMaxDepth - 1 arrays or objects can be open at once.
      if (--remaining_depth_ == 0) return peek_error(kRecursionLimit);
      ++i_;
      if (!array(out)) return false;
      ++remaining_depth_;
      break;
    case '{':
      if (--remaining_depth_ == 0) return peek_error(kRecursionLimit);
      ++i_;
      if (!object(out)) return false;
      ++remaining_depth_;
      break;
    default:
      return peek_error(kExpectedValue);
  }
  // The span runs from the value's first byte, after skipped whitespace, to just past its last
  // byte, and both offsets are narrowed to 32 bits.
  out.set_span(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i_));
  return true;
}

// Matches the rest of a keyword after its first letter. Errors are reported at the cursor already
// past the compared byte, so "nul" at the end of the text gives "EOF while parsing a value" at
// offset 3.
bool Parser::ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ == n_) return error(kEofValue);
    if (t_[i_++] != expected) return error(kExpectedIdent);
  }
  return true;
}

// The grammar walk and failure positions follow the strict reader; the value of
// a float comes from the exact decimal conversion of the scanned text.
bool Parser::number(bool positive, std::size_t start, Value& out) {
  // For a negative number the caller has already stepped past '-', so a lone "-" ends here with
  // EOF.
  if (i_ == n_) return error(kEofValue);
  char c = t_[i_++];
  std::uint64_t significand = 0;
  bool is_float = false;
  bool zero_significand = true;
  // For "120.5" magnitude ends at 3. For "0.004" the two zeros after the point bring it to -2,
  // matching 0.4e-2.
  long magnitude = 0;  // decimal exponent of the leading digit, plus one
  if (c == '0') {
    // A leading zero may not be followed by another digit, so "01" fails with a position just past
    // the second digit.
    if (i_ < n_ && is_digit(t_[i_])) return peek_error(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<std::uint64_t>(c - '0');
    zero_significand = false;
    magnitude = 1;
    while (i_ < n_ && is_digit(t_[i_])) {
      auto digit = static_cast<std::uint64_t>(t_[i_] - '0');
      // Checks before multiplying: once the integer would pass the uint64 maximum it is abandoned.
      // Later digits then only raise magnitude, and from_chars supplies the value.
      if (!is_float &&
          significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        is_float = true;  // too long for 64 bits: read as a float
      }
      if (!is_float) significand = significand * 10 + digit;
      ++magnitude;
      ++i_;
    }
  } else {
    return error(kInvalidNumber);
  }

  if (i_ < n_ && t_[i_] == '.') {
    ++i_;
    std::size_t digits = 0;
    while (i_ < n_ && is_digit(t_[i_])) {
      if (zero_significand) {
        if (t_[i_] == '0') {
          --magnitude;
        } else {
          zero_significand = false;
        }
      }
      ++digits;
      ++i_;
    }
    // A point needs at least one digit after it. "1." at the end reports EOF, and "1.x" reports an
    // invalid number.
    if (digits == 0) return peek_error(i_ < n_ ? kInvalidNumber : kEofValue);
    is_float = true;
  }

  if (i_ < n_ && (t_[i_] == 'e' || t_[i_] == 'E')) {
    ++i_;
    bool positive_exp = true;
    if (i_ < n_ && (t_[i_] == '+' || t_[i_] == '-')) {
      positive_exp = t_[i_] == '+';
      ++i_;
    }
    if (i_ == n_) return error(kEofValue);
    c = t_[i_++];
    if (!is_digit(c)) return error(kInvalidNumber);
    long exp = c - '0';
    while (i_ < n_ && is_digit(t_[i_])) {
      int digit = t_[i_] - '0';
      ++i_;
      // When the exponent passes the int32 range, a nonzero significand with a positive exponent
      // is out of range. Any other case yields a signed zero after its remaining digits are
      // skipped.
      if (exp > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        if (!zero_significand && positive_exp) return error(kNumberOutOfRange);
        while (i_ < n_ && is_digit(t_[i_])) ++i_;
        out = Value(positive ? 0.0 : -0.0);
        return true;
      }
      exp = exp * 10 + digit;
    }
    magnitude += positive_exp ? exp : -exp;
    is_float = true;
  }

  // For integers with no point or exponent, non-negative ones stay unsigned and "-0" becomes the
  // float -0.0. Negatives down to -2^63 become int64, and anything smaller becomes a double.
  if (!is_float) {
    if (positive) {
      out = Value(significand);
    } else if (significand == 0) {
      out = Value(-0.0);
    } else if (significand <= (std::uint64_t{1} << 63)) {
      // The unsigned subtraction gives the two's-complement bits, so a significand of 2^63
      // converts to the int64 minimum.
      out = Value(static_cast<std::int64_t>(std::uint64_t{0} - significand));
    } else {
      out = Value(-static_cast<double>(significand));
    }
    return true;
  }

  double f = 0;
  // from_chars re-reads the whole scanned text, sign included, so the float is the nearest double
  // to the literal.
  auto [ptr, ec] = std::from_chars(t_.data() + start, t_.data() + i_, f);
  if (ec == std::errc::result_out_of_range) {
    // Out of range with a nonzero significand and positive magnitude is overflow, as in 1e400.
    // Otherwise, as in 1e-400, it underflows to a signed zero.
    if (!zero_significand && magnitude > 0) return error(kNumberOutOfRange);
    f = positive ? 0.0 : -0.0;
  } else if (ec != std::errc() || ptr != t_.data() + i_) {
    return error(kInvalidNumber);
  }
  out = Value(f);
  return true;
}

// Eight bytes at a time: a word's bytes are looked at together for the bytes
// that end a plain run (quote, backslash, control characters); the lowest
// flagged byte is the first real one, as borrows only run upwards from it.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// A byte equal to the target is zero after the XOR, and subtracting one borrows into its high bit.
// The & ~x keeps only bytes whose own high bit was clear. The control test works the same way
// against 0x20, so bytes 0x80 and up never flag.
inline std::uint64_t stop_bytes(std::uint64_t w) {
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  const std::uint64_t zero_quote = (quote - kOnes) & ~quote;
  const std::uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
  const std::uint64_t control = (w - kOnes * 0x20) & ~w;  // bytes below 0x20
  return (zero_quote | zero_backslash | control) & kHighs;
}

// Called after the opening quote. Plain runs are appended as whole segments and escapes one at a
// time, and on success the cursor is past the closing quote.
bool Parser::string(std::string& out) {
  std::size_t seg = i_;
  // Escapes only ever add whole, valid characters, so the result needs a UTF-8
  // check only when the text itself carried a byte above 0x7F.
  std::uint64_t raw_high = 0;
  const char* data = t_.data();
  for (;;) {
    for (;;) {
      if (i_ + 8 <= n_) {
        std::uint64_t w;
        std::memcpy(&w, data + i_, 8);
        // The text's first byte becomes the word's lowest.
        if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
        if (const std::uint64_t stops = stop_bytes(w); stops != 0) {
          // The flag bit of byte 3 is bit 31, and 31 / 8 gives index 3. Only the bytes before the
          // stop are added to raw_high.
          const int byte = std::countr_zero(stops) / 8;
          raw_high |= w & ((std::uint64_t{1} << (8 * byte)) - 1);
          i_ += static_cast<std::size_t>(byte);
          break;
        }
        raw_high |= w;
        i_ += 8;
        continue;
      }
      while (i_ < n_ && !kStringStop[static_cast<unsigned char>(data[i_])]) {
        raw_high |= static_cast<unsigned char>(data[i_++]);
      }
      break;
    }
    // The text ended without a closing quote.
    if (i_ == n_) return error(kEofString);
    char c = data[i_];
    if (c == '"') {
      out.append(data + seg, i_ - seg);
      ++i_;
      // Only a raw byte above 0x7F triggers the full UTF-8 check of the decoded string. Its error
      // is reported past the closing quote.
      if ((raw_high & kHighs) != 0 && !is_valid_utf8(out)) return error(kInvalidCodePoint);
      return true;
    }
    if (c == '\\') {
      out.append(data + seg, i_ - seg);
      ++i_;
      if (!escape(out)) return false;
      seg = i_;
      continue;
    }
    // The remaining stop is a raw control byte. The cursor moves first so the position includes
    // it.
    ++i_;
    return error(kControlCharacter);
  }
}

bool Parser::hex4(std::uint32_t& out) {
  // With fewer than four bytes left, the cursor jumps to the end so the EOF error points there.
  if (i_ + 4 > n_) {
    i_ = n_;
    return error(kEofString);
  }
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    char c = t_[i_++];
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return error(kInvalidEscape);
    }
    v = (v << 4) | d;
  }
  out = v;
  return true;
}

bool Parser::escape(std::string& out) {
  if (i_ == n_) return error(kEofString);
  char c = t_[i_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return error(kInvalidEscape);
  }
  std::uint32_t n1;
  if (!hex4(n1)) return false;
  // A trailing surrogate cannot come first, and a non-surrogate is encoded directly.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return error(kLoneSurrogate);
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (i_ == n_) return error(kEofString);
  if (t_[i_++] != '\\') return error(kUnexpectedEndOfHex);
  if (i_ == n_) return error(kEofString);
  if (t_[i_++] != 'u') return error(kUnexpectedEndOfHex);
  std::uint32_t n2;
  if (!hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error(kLoneSurrogate);
  append_utf8(out, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Called after '['. A comma is accepted only after an element and must be followed by a value. So
// "[1,]" fails with a trailing comma, "[,1]" with expected value, and "[1 2]" with expected `,` or
// `]`.
bool Parser::array(Value& out) {
  std::vector<Value> items;
  bool first = true;
  for (;;) {
    skip_ws();
    if (i_ == n_) return peek_error(kEofList);
    char c = t_[i_];
    if (c == ']') break;
    if (c == ',' && !first) {
      ++i_;
      skip_ws();
    } else if (first) {
      first = false;
    } else {
      return peek_error(kExpectedListCommaOrEnd);
    }
    if (i_ == n_) return peek_error(kEofValue);
    if (t_[i_] == ']') return peek_error(kTrailingComma);
    items.emplace_back();
    if (!value(items.back())) return false;
  }
  // Steps over ']' so the span ends after it.
  ++i_;
  out = Value::array(std::move(items));
  return true;
}

// Uses the same comma rules as array. Every member is kept in text order, duplicate keys included.
bool Parser::object(Value& out) {
  std::vector<Member> members;
  bool first = true;
  for (;;) {
    skip_ws();
    if (i_ == n_) return peek_error(kEofObject);
    char c = t_[i_];
    if (c == '}') break;
    if (c == ',' && !first) {
      ++i_;
      skip_ws();
    } else if (first) {
      first = false;
    } else {
      return peek_error(kExpectedObjectCommaOrEnd);
    }
    if (i_ == n_) return peek_error(kEofValue);
    c = t_[i_];
    if (c == '}') return peek_error(kTrailingComma);
    if (c != '"') return peek_error(kKeyMustBeString);
    ++i_;
    members.emplace_back();
    Member& m = members.back();
    if (!string(m.key)) return false;
    // Records the offset just past the key's closing quote.
    m.key_end = static_cast<std::uint32_t>(i_);
    skip_ws();
    if (i_ == n_) return peek_error(kEofObject);
    if (t_[i_] != ':') return peek_error(kExpectedColon);
    ++i_;
    if (!value(m.value)) return false;
  }
  ++i_;
  out = Value::object(std::move(members));
  return true;
}

}  // namespace

std::expected<Prefix, Error> parse_prefix(std::string_view text) {
  Parser p(text);
  Prefix out;
  // On failure the error carries the stored message and position, and the partial value is
  // dropped.
  if (!p.value(out.value)) return std::unexpected(p.take_error());
  // The end lies just past the value and before any whitespace, so callers can keep reading from
  // there.
  out.end = p.index();
  return out;
}

std::expected<void, Error> check_trailing(std::string_view text, std::size_t end) {
  while (end < text.size() && is_ws(text[end])) ++end;
  if (end < text.size()) return std::unexpected(Error{kTrailingCharacters, position_at(text, end + 1)});
  return {};
}

std::expected<Value, Error> parse(std::string_view text) {
  auto prefix = parse_prefix(text);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  if (auto t = check_trailing(text, prefix->end); !t) return std::unexpected(std::move(t.error()));
  return std::move(prefix->value);
}

}  // namespace vorn_json
