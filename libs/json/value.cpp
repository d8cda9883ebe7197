/*
 * Implements Value as a tagged union: kind_ says which payload member is live, and begin_/end_
 * hold the value's source offsets. String, array and object payloads are built with placement new
 * and torn down in destroy. copy_from and move_from construct a payload only into a Value that
 * owns none. Assignment keeps that order, while wipe_strings, find and operator== walk arrays and
 * objects recursively.
 */
#include "json/value.hpp"

#include <cassert>
#include <new>

#include "codec/wipe.hpp"

namespace vorn_json {

// Runs the destructor of the live payload and leaves the value as an owning-nothing Null, so a
// later copy_from or move_from may construct into it.
void Value::destroy() {
  switch (kind_) {
    case Kind::String: s_.~basic_string(); break;
    case Kind::Array: items_.~vector(); break;
    case Kind::Object: members_.~vector(); break;
    default: break;
  }
  kind_ = Kind::Null;
  u_ = 0;
}

// Recurses through array items and member values, passing each string payload to wipe_text.
void Value::wipe_strings() {
  if (kind_ == Kind::String) {
    vorn_codec::wipe_text(s_);
  } else if (kind_ == Kind::Array) {
    for (auto& item : items_) item.wipe_strings();
  } else if (kind_ == Kind::Object) {
    for (auto& member : members_) member.value.wipe_strings();
  }
}

// Placement-constructs the payload, so this value must hold no owned payload beforehand. kind_ is
// set last.
void Value::copy_from(const Value& other) {
  begin_ = other.begin_;
  end_ = other.end_;
  switch (other.kind_) {
    case Kind::String: new (&s_) std::string(other.s_); break;
    case Kind::Array: new (&items_) std::vector<Value>(other.items_); break;
    case Kind::Object: new (&members_) std::vector<Member>(other.members_); break;
    default: u_ = other.u_; break;
  }
  kind_ = other.kind_;
}

void Value::move_from(Value&& other) noexcept {
  begin_ = other.begin_;
  end_ = other.end_;
  switch (other.kind_) {
    case Kind::String: new (&s_) std::string(std::move(other.s_)); break;
    case Kind::Array: new (&items_) std::vector<Value>(std::move(other.items_)); break;
    case Kind::Object: new (&members_) std::vector<Member>(std::move(other.members_)); break;
    default: u_ = other.u_; break;
  }
  kind_ = other.kind_;
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // Copying into a temporary first means `other` may even be part of this value's own tree.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  if (kind_ != Kind::String && kind_ != Kind::Array && kind_ != Kind::Object) {
    // This value owns nothing, so `other` cannot live inside it.
    move_from(std::move(other));
    return *this;
  }
  // `other` may live inside this value's own payload: take it out first.
  Value moved;
  moved.move_from(std::move(other));
  destroy();
  move_from(std::move(moved));
  return *this;
}

// A default Value owns nothing, so the vector can be constructed straight into its payload.
Value Value::array(std::vector<Value> items) {
  Value v;
  new (&v.items_) std::vector<Value>(std::move(items));
  v.kind_ = Kind::Array;
  return v;
}

Value Value::object() { return object(std::vector<Member>{}); }

Value Value::object(std::vector<Member> members) {
  Value v;
  new (&v.members_) std::vector<Member>(std::move(members));
  v.kind_ = Kind::Object;
  return v;
}

bool Value::as_bool() const {
  // These asserts check the kind only in builds without NDEBUG.
  assert(kind_ == Kind::Bool);
  return b_;
}
std::uint64_t Value::as_uint() const {
  assert(kind_ == Kind::UInt);
  return u_;
}
std::int64_t Value::as_int() const {
  assert(kind_ == Kind::Int);
  return i_;
}
double Value::as_float() const {
  assert(kind_ == Kind::Float);
  return f_;
}
const std::string& Value::as_string() const {
  assert(kind_ == Kind::String);
  return s_;
}
const std::vector<Value>& Value::items() const {
  assert(kind_ == Kind::Array);
  return items_;
}
std::vector<Value>& Value::items() {
  assert(kind_ == Kind::Array);
  return items_;
}
const std::vector<Member>& Value::members() const {
  assert(kind_ == Kind::Object);
  return members_;
}
std::vector<Member>& Value::members() {
  assert(kind_ == Kind::Object);
  return members_;
}

Value& Value::push(Value v) {
  assert(kind_ == Kind::Array);
  items_.push_back(std::move(v));
  return *this;
}

// Appends without looking for an existing key; find then sees the later member.
Value& Value::set(std::string key, Value v) {
  assert(kind_ == Kind::Object);
  members_.push_back(Member{std::move(key), std::move(v)});
  return *this;
}

const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  // Searches from the back, so the last member with a repeated key is found.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return a.b_ == b.b_;
    case Kind::UInt: return a.u_ == b.u_;
    case Kind::Int: return a.i_ == b.i_;
    case Kind::Float: return a.f_ == b.f_;
    case Kind::String: return a.s_ == b.s_;
    case Kind::Array: return a.items_ == b.items_;
    case Kind::Object: return a.members_ == b.members_;
  }
  return false;
}

}  // namespace vorn_json
