/*
 * Turns terminal input bytes into KeyEvents. feed appends bytes to pending_ and decodes every
 * complete key into the ready_ queue. Bytes that may begin something longer stay in pending_: a
 * lone ESC, an unfinished CSI or SS3 sequence, or part of a UTF-8 character. They wait for more
 * input or for kEscapeTimeout after the last feed, then decode(true) takes them as typed. next
 * pops ready keys and also triggers that timed flush; deadline tells the caller when to call next.
 * A CSI sequence over 64 bytes sets overlong_phase_ so that its remaining bytes are skipped even
 * across later reads.
 */
#include "term/key_decoder.hpp"

#include <cstdint>
#include <vector>

namespace vorn_term {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

namespace {

constexpr char kEsc = '\x1b';

KeyEvent code_key(KeyCode c) { return KeyEvent::code_only(c); }
KeyEvent fn_key(std::uint8_t n) {
  KeyEvent e = KeyEvent::code_only(KeyCode::F);
  e.number = n;
  return e;
}

// xterm modifier parameter: 1 + bits (shift 1, alt 2, ctrl 4, super 8, hyper 16, meta 32).
void apply_mods(KeyEvent& e, unsigned param) {
  // A parameter of 0 or 1 means no modifiers. Otherwise, for example, 6 gives bits 5: shift and
  // ctrl. Flags already set on the event are kept.
  if (param < 2) return;
  const unsigned bits = param - 1;
  e.shift = e.shift || (bits & 1);
  e.alt = e.alt || (bits & 2);
  e.ctrl = e.ctrl || (bits & 4);
  e.super_key = e.super_key || (bits & 8);
  e.meta = e.meta || (bits & 32);
}

// A key given as a code point by the extended forms.
std::optional<KeyEvent> code_point_key(unsigned cp) {
  // Enter, Tab, Escape and Backspace are named before the control range below would reject their
  // code points.
  switch (cp) {
    case 13: return code_key(KeyCode::Enter);
    case 9: return code_key(KeyCode::Tab);
    case 27: return code_key(KeyCode::Escape);
    case 127:
    case 8: return code_key(KeyCode::Backspace);
    default: break;
  }
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  // U+E000 to U+F8FF is a private-use range that never becomes a character key.
  if (cp >= 57344 && cp <= 63743) return std::nullopt;  // private-use codes: keypad, media, lone modifiers
  return KeyEvent::character(static_cast<char32_t>(cp));
}

// A character key with modifiers: shift on a lower-case ASCII letter gives the upper case.
void finish_char(KeyEvent& e) {
  // CSI 97;2u decodes to 'a' with shift and becomes 'A'.
  if (e.code == KeyCode::Char && e.shift && e.ch >= 'a' && e.ch <= 'z') e.ch = e.ch - 'a' + 'A';
}

KeyEvent c0_key(unsigned char b) {
  switch (b) {
    case 0x0D: return code_key(KeyCode::Enter);
    case 0x09: return code_key(KeyCode::Tab);
    case 0x7F:
    case 0x08: return code_key(KeyCode::Backspace);
    case 0x00: return KeyEvent::character(U' ', true);
    default: break;
  }
  // 0x01 to 0x1A map to 'a' to 'z' (0x03 gives 'c'), and 0x1C to 0x1F map to '4' to '7', each with
  // the second flag of KeyEvent::character set.
  if (b >= 0x01 && b <= 0x1A) return KeyEvent::character(static_cast<char32_t>('a' + b - 1), true);
  if (b >= 0x1C && b <= 0x1F) return KeyEvent::character(static_cast<char32_t>('4' + b - 0x1C), true);
  return code_key(KeyCode::Escape);  // 0x1B on its own
}

// Leads 0xC0, 0xC1 and 0xF5 and above return 0, since they begin only overlong or out-of-range
// encodings.
std::size_t utf8_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // not a lead byte
}

// Takes one whole character whose length came from utf8_len. E2 82 AC builds 2, then 130, then
// 8364, which is U+20AC. Bad continuation bytes, overlong 3- and 4-byte forms, surrogates and
// values past U+10FFFF give nullopt.
std::optional<char32_t> utf8_decode(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  char32_t c = 0;
  switch (s.size()) {
    case 1: return b(0);
    case 2: c = b(0) & 0x1F; break;
    case 3: c = b(0) & 0x0F; break;
    case 4: c = b(0) & 0x07; break;
    default: return std::nullopt;
  }
  for (std::size_t i = 1; i < s.size(); ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if ((s.size() == 3 && c < 0x800) || (s.size() == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  return c;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  // A lone ESC whose time ran out is Escape, whatever follows it now.
  if (!pending_.empty() && now - esc_at_ >= kEscapeTimeout) decode(true);
  pending_.append(bytes);
  // The time-out counts from the latest read, not from when the ESC arrived.
  esc_at_ = now;
  decode(false);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return esc_at_ + kEscapeTimeout;
}

std::optional<KeyEvent> KeyDecoder::next(Clock::time_point now) {
  // A flush happens only when no decoded key is waiting, so keys come out in order.
  if (ready_.empty() && !pending_.empty() && now - esc_at_ >= kEscapeTimeout) decode(true);
  if (ready_.empty()) return std::nullopt;
  KeyEvent e = ready_.front();
  ready_.pop_front();
  return e;
}

// decode_one returns the bytes it used, and 0 means wait for more. The used prefix is erased once,
// at the end.
void KeyDecoder::decode(bool flush) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    const std::size_t n = decode_one(std::string_view(pending_).substr(pos), flush);
    if (n == 0) break;
    pos += n;
  }
  pending_.erase(0, pos);
}

// Phase 1 is still inside parameter bytes and phase 2 inside intermediates. If every byte is used,
// the phase carries over to the next read. Otherwise the phase is cleared, and the byte that
// stopped the scan is used only if it is a final byte.
std::size_t KeyDecoder::skip_overlong(std::string_view s) {
  auto in = [](char c, unsigned lo, unsigned hi) {
    return static_cast<unsigned char>(c) >= lo && static_cast<unsigned char>(c) <= hi;
  };
  std::size_t i = 0;
  if (overlong_phase_ == 1) {
    while (i < s.size() && in(s[i], 0x30, 0x3F)) ++i;
    if (i < s.size()) overlong_phase_ = 2;
  }
  while (i < s.size() && in(s[i], 0x20, 0x2F)) ++i;
  if (i == s.size()) return i;  // the sequence goes on in a later read
  overlong_phase_ = 0;
  return in(s[i], 0x40, 0x7E) ? i + 1 : i;  // its final byte goes with it
}

std::size_t KeyDecoder::decode_one(std::string_view s, bool flush) {
  if (overlong_phase_ != 0) {
    // n is 0 only when the first byte ends the junk without being a final byte; that byte is then
    // decoded as usual.
    if (const std::size_t n = skip_overlong(s); n > 0) return n;
  }
  if (s[0] != kEsc) return decode_plain(s, false, flush);
  if (s.size() == 1) {
    if (!flush) return 0;
    ready_.push_back(code_key(KeyCode::Escape));
    return 1;
  }
  const char c1 = s[1];
  if (c1 == '[') {
    const std::size_t n = decode_csi(s, false);
    if (n > 0) return n;
    // Without a flush, the unfinished sequence waits in pending_. After the time-out, only ESC [
    // is used here, and the next pass of decode takes the following bytes as plain keys.
    if (!flush) return 0;
    // An unfinished sequence after the time-out: Alt+[ and the rest as typed.
    ready_.push_back(KeyEvent::character(U'[', false, true));
    return 2;
  }
  if (c1 == 'O') {
    if (s.size() < 3) {
      if (!flush) return 0;
      ready_.push_back(KeyEvent::character(U'O', false, true, true));
      return 2;
    }
    switch (s[2]) {
      case 'A': ready_.push_back(code_key(KeyCode::Up)); break;
      case 'B': ready_.push_back(code_key(KeyCode::Down)); break;
      case 'C': ready_.push_back(code_key(KeyCode::Right)); break;
      case 'D': ready_.push_back(code_key(KeyCode::Left)); break;
      case 'H': ready_.push_back(code_key(KeyCode::Home)); break;
      case 'F': ready_.push_back(code_key(KeyCode::End)); break;
      case 'P': ready_.push_back(fn_key(1)); break;
      case 'Q': ready_.push_back(fn_key(2)); break;
      case 'R': ready_.push_back(fn_key(3)); break;
      case 'S': ready_.push_back(fn_key(4)); break;
      case 'M': ready_.push_back(code_key(KeyCode::Enter)); break;
      default: break;  // unknown: dropped
    }
    // SS3 always uses three bytes, even when the third names no key.
    return 3;
  }
  if (c1 == kEsc) {  // ESC ESC: the first is Escape on its own
    ready_.push_back(code_key(KeyCode::Escape));
    return 1;
  }
  // ESC followed by any other byte is that key with alt set: ESC 'x' gives Alt+x and uses 2 bytes.
  const std::size_t n = decode_plain(s.substr(1), true, flush);
  return n == 0 ? 0 : n + 1;
}

std::size_t KeyDecoder::decode_plain(std::string_view s, bool alt, bool flush) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x20 || b == 0x7F) {
    KeyEvent e = c0_key(b);
    e.alt = e.alt || alt;
    ready_.push_back(e);
    return 1;
  }
  const std::size_t len = utf8_len(b);
  if (len == 0) return 1;  // a stray continuation or invalid byte: dropped
  // E2 82 with no third byte waits, unless flushing, when both bytes are dropped. A byte that is
  // not a continuation drops just the lead byte.
  if (s.size() < len) {
    // Wait for the rest of the character unless a byte already breaks it.
    for (std::size_t i = 1; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    return flush ? s.size() : 0;
  }
  const auto c = utf8_decode(s.substr(0, len));
  if (!c) return 1;
  if (*c >= 0x80 && *c <= 0x9F) return len;  // a C1 control is no key
  KeyEvent e = KeyEvent::character(*c, false, alt);
  // Upper-case ASCII gets shift, matching the letters that finish_char produces.
  if (*c >= 'A' && *c <= 'Z') e.shift = true;
  ready_.push_back(e);
  return len;
}

// Returns 0 while the sequence is incomplete, otherwise the bytes used, which may be only the two
// introducer bytes.
std::size_t KeyDecoder::decode_csi(std::string_view s, bool alt) {
  // ESC [ params (0x30-0x3F)* intermediates (0x20-0x2F)* final (0x40-0x7E)
  std::size_t i = 2;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 && static_cast<unsigned char>(s[i]) <= 0x3F) ++i;
  const std::size_t params_end = i;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x2F) ++i;
  // Overlong junk is dropped whether it arrives whole or in pieces: an
  // unfinished one now, with its rest when that comes.
  constexpr std::size_t kMaxSequence = 64;
  if (i >= s.size()) {
    // Up to 64 bytes may wait for a final byte. A longer run is used in full now, and its phase
    // records whether parameters or intermediates were still being read.
    if (i <= kMaxSequence) return 0;  // incomplete
    overlong_phase_ = params_end == i ? 1 : 2;
    return i;
  }
  const auto fin = static_cast<unsigned char>(s[i]);
  const std::size_t len = i + 1;
  // Overlong: a final byte is used along with the rest, and any other byte is left for the next
  // decode.
  if (i > kMaxSequence) return fin >= 0x40 && fin <= 0x7E ? len : i;
  // Only ESC [ is dropped; the bytes after it are decoded anew.
  if (fin < 0x40 || fin > 0x7E) return 2;  // not a sequence: drop ESC [
  const std::string_view params = s.substr(2, params_end - 2);
  if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
    return len;  // replies and mouse reports: dropped
  if (params_end != i) return len;  // intermediates: nothing we read

  // Parameters split at ';', each keeping only its first ':' field.
  std::vector<unsigned> p;
  std::vector<unsigned> second;  // the second ':' field (event type of the extended form)
  {
    // "97;1:3" gives p = {97, 1} and second = {0, 3}. A parameter with no digits counts as 0.
    unsigned cur = 0, field = 0, sub = 0;
    bool any = false;
    for (const char ch : params) {
      if (ch == ';') {
        p.push_back(any ? cur : 0);
        second.push_back(sub);
        cur = field = sub = 0;
        any = false;
      } else if (ch == ':') {
        ++field;
      } else if (ch >= '0' && ch <= '9') {
        const unsigned d = static_cast<unsigned>(ch - '0');
        if (field == 0) {
          // The clamp to 0x110000 keeps long digit runs from overflowing, and code_point_key still
          // rejects the result.
          cur = std::min(cur * 10 + d, 0x10FFFFu + 1);
          any = true;
        } else if (field == 1) {
          sub = std::min(sub * 10 + d, 100u);
        }
      }
    }
    if (!params.empty()) {
      p.push_back(any ? cur : 0);
      second.push_back(sub);
    }
  }
  // A missing or zero parameter takes the default, so mods default to 1, meaning no modifiers.
  auto param = [&](std::size_t k, unsigned dflt) { return k < p.size() && p[k] != 0 ? p[k] : dflt; };
  const unsigned mods = param(1, 1);
  std::optional<KeyEvent> e;
  switch (fin) {
    case 'A': e = code_key(KeyCode::Up); break;
    case 'B': e = code_key(KeyCode::Down); break;
    case 'C': e = code_key(KeyCode::Right); break;
    case 'D': e = code_key(KeyCode::Left); break;
    case 'H': e = code_key(KeyCode::Home); break;
    case 'F': e = code_key(KeyCode::End); break;
    case 'P': e = fn_key(1); break;
    case 'Q': e = fn_key(2); break;
    case 'R': e = fn_key(3); break;
    case 'S': e = fn_key(4); break;
    case 'Z': e = code_key(KeyCode::BackTab); e->shift = true; break;
    case 'u': {
      if (p.empty()) return len;
      // The event type is the second field of parameter 2: CSI 97;1:3u has second[1] = 3 and gives
      // no key.
      if (second.size() > 1 && second[1] >= 2) return len;  // repeat or release
      e = code_point_key(p[0]);
      // The shared path below skips apply_mods for 'u', so modifiers are applied here.
      if (e) apply_mods(*e, mods);
      break;
    }
    case '~': {
      const unsigned code = param(0, 0);
      switch (code) {
        case 1: case 7: e = code_key(KeyCode::Home); break;
        case 2: e = code_key(KeyCode::Insert); break;
        case 3: e = code_key(KeyCode::Delete); break;
        case 4: case 8: e = code_key(KeyCode::End); break;
        case 5: e = code_key(KeyCode::PageUp); break;
        case 6: e = code_key(KeyCode::PageDown); break;
        // 15~ gives F5, 17~ gives F6 and 24~ gives F12, since the codes skip 16 and 22.
        case 11: case 12: case 13: case 14: case 15: e = fn_key(static_cast<std::uint8_t>(code - 10)); break;
        case 17: case 18: case 19: case 20: case 21: e = fn_key(static_cast<std::uint8_t>(code - 11)); break;
        case 23: case 24: e = fn_key(static_cast<std::uint8_t>(code - 12)); break;
        case 27: {  // CSI 27;mods;code ~
          // CSI 27;5;9~ gives Tab with mods 5, which is bits 4: ctrl.
          e = code_point_key(param(2, 0));
          if (e) apply_mods(*e, mods);
          if (e) finish_char(*e);
          if (e && alt) e->alt = true;
          if (e) ready_.push_back(*e);
          return len;
        }
        default: break;
      }
      break;
    }
    default: break;  // focus, cursor reports and the like: dropped
  }
  if (!e) return len;
  if (fin != 'u') apply_mods(*e, mods);
  finish_char(*e);
  if (alt) e->alt = true;
  ready_.push_back(*e);
  return len;
}

// Both feed and next get fixed times exactly kEscapeTimeout apart, so next flushes any trailing
// lone ESC or partial sequence as typed keys.
std::deque<KeyEvent> decode_all(std::string_view bytes) {
  KeyDecoder d;
  const auto t0 = KeyDecoder::Clock::time_point{};
  d.feed(bytes, t0);
  std::deque<KeyEvent> out;
  const auto later = t0 + KeyDecoder::kEscapeTimeout;
  while (auto e = d.next(later)) out.push_back(*e);
  return out;
}

}  // namespace vorn_term
