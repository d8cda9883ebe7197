// A JSON value as this system reads and writes it.
//
// Objects keep their members in the order they were written or parsed, repeated
// keys included: readers of JSON text must see repeated keys to refuse them.
// Numbers keep the kind they were written in: UInt for a non-negative integer that
// fits 64 bits, Int for a negative integer that fits 64 bits, Float for anything
// with a fraction or exponent or out of the integer range ("-0" is Float -0.0).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_json {

enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

struct Member;

class Value {
 public:
  Value() {}  // null
  Value(std::nullptr_t) {}
  Value(const Value& other) { copy_from(other); }
  Value(Value&& other) noexcept { move_from(std::move(other)); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { destroy(); }
  Value(bool b) : kind_(Kind::Bool), b_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T n) {
    if constexpr (std::is_signed_v<T>) {
      if (n < 0) {
        kind_ = Kind::Int;
        i_ = static_cast<std::int64_t>(n);
        return;
      }
    }
    kind_ = Kind::UInt;
    u_ = static_cast<std::uint64_t>(n);
  }
  Value(double f) : kind_(Kind::Float), f_(f) {}
  Value(std::string s) : kind_(Kind::String), s_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::String), s_(s) {}
  Value(const char* s) : kind_(Kind::String), s_(s) {}

  static Value array(std::vector<Value> items = {});
  static Value object();
  static Value object(std::vector<Member> members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_number() const { return kind_ == Kind::UInt || kind_ == Kind::Int || kind_ == Kind::Float; }

  // Accessors; calling one for another kind is a programming error (asserted).
  bool as_bool() const;
  std::uint64_t as_uint() const;
  std::int64_t as_int() const;
  double as_float() const;
  const std::string& as_string() const;
  const std::vector<Value>& items() const;
  std::vector<Value>& items();
  const std::vector<Member>& members() const;
  std::vector<Member>& members();

  // Builders. `push` appends to an array; `set` appends a member to an object
  // (it does not look for an existing key: writers add each key once, in
  // declared order). Both return *this for chaining.
  Value& push(Value v);
  Value& set(std::string key, Value v);

  // The last member named `key`, or nullptr (also for non-objects).
  const Value* find(std::string_view key) const;

  // Byte offsets of the value's text in the parsed document: [begin, end).
  // Zero for values built in memory.
  std::uint32_t begin() const { return begin_; }
  std::uint32_t end() const { return end_; }
  void set_span(std::uint32_t begin, std::uint32_t end) {
    begin_ = begin;
    end_ = end;
  }

  // Zeroes the storage of every string in the tree (keys stay): for documents
  // that carried a password, a seed or a key token, before they are dropped.
  void wipe_strings();

  friend bool operator==(const Value& a, const Value& b);

 private:
  void destroy();
  void copy_from(const Value& other);
  void move_from(Value&& other) noexcept;

  // One payload at a time, chosen by kind_; keeps a value small (48 bytes) so
  // large documents stay cheap to build.
  Kind kind_ = Kind::Null;
  std::uint32_t begin_ = 0;
  std::uint32_t end_ = 0;
  union {
    std::uint64_t u_ = 0;
    std::int64_t i_;
    double f_;
    bool b_;
    std::string s_;
    std::vector<Value> items_;
    std::vector<Member> members_;
  };
};

struct Member {
  std::string key;
  Value value;
  // Offset just past the key's closing quote in the parsed document (0 when built).
  std::uint32_t key_end = 0;

  friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

}  // namespace vorn_json
