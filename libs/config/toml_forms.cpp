/*
 * Turns config.toml text into config records. parse_document first runs find_unsafe_toml and only
 * then toml::parse. A reader per record (read_settings, read_wallet and the rest) then walks the
 * tree through read_struct. Each reader passes read_struct a field list and a lambda that switches
 * on the field's index in that list and fills one member, and the first error stops the walk.
 * Error texts carry the dotted key path, which child_key and the array index format build on the
 * way down. bootstrap_to_toml writes the one-line bootstrap form back out.
 */
#include "config/toml_forms.hpp"

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <span>
#include <toml++/toml.h>

#include "config/solana.hpp"
#include "config/text.hpp"
#include "config/toml_guard.hpp"

namespace vorn_config {
namespace {

using Result = std::expected<void, std::string>;

// A field's position in its list is the index read_struct hands to the reader, and also the
// position that value must take in the array form.
struct TomlField {
  std::string_view name;
  bool required = false;  // a table without it fails; an array that ends before it fails
};

using TomlFieldReader = std::function<Result(std::size_t index, const toml::node& value, const std::string& key)>;

std::string debug_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Names the node that was found, for "invalid type" messages; anything that is not a string,
// number, boolean, array or table falls through to "datetime".
std::string what_came(const toml::node& n) {
  if (auto s = n.as_string()) return "string " + debug_string(s->get());
  if (auto i = n.as_integer()) return fmt::format("integer `{}`", i->get());
  if (auto f = n.as_floating_point()) return fmt::format("floating point `{}`", f->get());
  if (auto b = n.as_boolean()) return fmt::format("boolean `{}`", b->get());
  if (n.is_array()) return "sequence";
  if (n.is_table()) return "map";
  return "datetime";
}

// The top level has an empty key, so its messages carry no " for key" suffix.
std::string at_key(const std::string& key) { return key.empty() ? std::string() : " for key `" + key + "`"; }

std::unexpected<std::string> invalid_type(const toml::node& n, std::string_view expected, const std::string& key) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}{}", what_came(n), expected, at_key(key)));
}

// "wallet" and "solana" give "wallet.solana"; an empty parent gives the bare name.
std::string child_key(const std::string& parent, std::string_view name) {
  return parent.empty() ? std::string(name) : parent + "." + std::string(name);
}

// Reads a record given as a table (by key) or as an array (by position) and hands each present
// value to read_field. In the table form unknown keys are skipped and required fields are checked
// only after all keys are read. In the array form surplus values are ignored. Any other node is a
// type error naming `expecting`.
Result read_struct(const toml::node& node, std::string_view expecting, std::span<const TomlField> fields,
                   const TomlFieldReader& read_field, const std::string& key) {
  if (auto table = node.as_table()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [k, v] : *table) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != k.str()) continue;
        seen[i] = true;
        // The first failing field ends the read; members already filled by earlier fields stay set
        // in the caller's record.
        if (auto r = read_field(i, v, child_key(key, k.str())); !r) return r;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i])
        return std::unexpected(fmt::format("missing field `{}`{}", fields[i].name, at_key(key)));
    return {};
  }
  if (auto array = node.as_array()) {
    // Values past the last field are never looked at.
    std::size_t n = std::min(array->size(), fields.size());
    for (std::size_t i = 0; i < n; ++i)
      if (auto r = read_field(i, *array->get(i), fmt::format("{}[{}]", key, i)); !r) return r;
    for (std::size_t i = n; i < fields.size(); ++i)
      if (fields[i].required) {
        // The message counts all required fields, not only the missing ones. An empty array for
        // NetworkRpc gives "invalid length 0, expected struct NetworkRpc with 1 element for key
        // `wallet.bitcoin`".
        std::size_t need = 0;
        for (const auto& f : fields) need += f.required ? 1 : 0;
        return std::unexpected(fmt::format("invalid length {}, expected {} with {} element{}{}", array->size(),
                                           expecting, need, need == 1 ? "" : "s", at_key(key)));
      }
    return {};
  }
  // A scalar where a record was expected.
  return invalid_type(node, expecting, key);
}

std::expected<bool, std::string> read_bool(const toml::node& n, const std::string& key) {
  if (auto b = n.as_boolean()) return b->get();
  return invalid_type(n, "a boolean", key);
}

std::expected<std::string, std::string> read_string(const toml::node& n, const std::string& key) {
  if (auto s = n.as_string()) return s->get();
  return invalid_type(n, "a string", key);
}

// TOML integers are signed 64-bit, so negatives are rejected here and `max` sets the upper bound:
// with the u32 bound, 4294967296 fails with "invalid value: integer `4294967296`, expected u32".
std::expected<std::uint64_t, std::string> read_unsigned(const toml::node& n, std::uint64_t max, std::string_view type,
                                                        const std::string& key) {
  auto i = n.as_integer();
  if (!i) return invalid_type(n, type, key);
  std::int64_t v = i->get();
  if (v < 0 || static_cast<std::uint64_t>(v) > max)
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}{}", v, type, at_key(key)));
  return static_cast<std::uint64_t>(v);
}

// A text form ("devnet"), or a table with one key naming it whose value is an
// empty table or empty array.
std::expected<std::size_t, std::string> read_enum(const toml::node& n, std::span<const std::string_view> variants,
                                                  std::string_view expecting, const std::string& key) {
  // Returns the variant's index in `variants`. Callers cast that index straight to their enum, so
  // each text list must follow its enumerator order.
  std::string name;
  if (auto s = n.as_string()) {
    name = s->get();
  } else if (auto t = n.as_table(); t && t->size() == 1) {
    auto only = t->begin();  // keep the iterator alive: it owns the key/value proxy
    const toml::key& k = only->first;
    const toml::node& v = only->second;
    bool empty = (v.is_table() && v.as_table()->empty()) || (v.is_array() && v.as_array()->empty());
    // A one-key table whose value is not empty is reported under the variant's own key path.
    if (!empty) return invalid_type(v, "unit variant", child_key(key, k.str()));
    name = std::string(k.str());
  } else {
    return invalid_type(n, expecting, key);
  }
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (variants[i] == name) return i;
  std::string list;
  // Unknown names list every variant, such as "expected one of `a`, `b`".
  for (std::size_t i = 0; i < variants.size(); ++i) list += fmt::format("{}`{}`", i ? ", " : "", variants[i]);
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}{}", name, list, at_key(key)));
}

// Moves a read result into a member, or passes its error on unchanged; the member is left alone on
// failure.
template <class T, class R>
Result assign(T& field, R&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

// Fills an optional text member only when its key is present; a value of another type is an error,
// not an empty optional.
Result assign_text(std::optional<std::string>& field, const toml::node& n, const std::string& key) {
  auto s = read_string(n, key);
  if (!s) return std::unexpected(std::move(s.error()));
  field = std::move(*s);
  return {};
}

// ---- Records ----

std::expected<Settings, std::string> read_settings(const toml::node& node, const std::string& key) {
  // Order matters: each entry's position is the case number in the switch below, and its position
  // in the array form.
  static constexpr TomlField fields[] = {
      {"vim_mode"},     {"log_level"},    {"log_to_file"},    {"log_file_path"}, {"log_max_size_mb"},
      {"max_log_entries"}, {"hide_balance"}, {"show_dashboard_animation"}, {"theme"}, {"relay_enabled"},
      {"relay_url"},    {"relay_code"},   {"relay_secret"},
  };
  Settings s;
  // The lambda captures `s` by reference, so each case writes straight into the record that is
  // returned.
  auto r = read_struct(node, "struct Settings", fields, [&s](std::size_t i, const toml::node& v, const std::string& k) -> Result {
    switch (i) {
      case 0: return assign(s.vim_mode, read_bool(v, k));
      case 1: {
        auto e = read_enum(v, kLogLevelTexts, "enum LogLevel", k);
        if (!e) return std::unexpected(e.error());
        // The index from read_enum is cast directly to the enum value.
        s.log_level = static_cast<LogLevel>(*e);
        return {};
      }
      case 2: return assign(s.log_to_file, read_bool(v, k));
      case 3: {
        auto p = read_string(v, k);
        if (!p) return std::unexpected(p.error());
        s.log_file_path = std::filesystem::path(*p);
        return {};
      }
      case 4: {
        // Read as u64 with the u32 limit as bound, so the narrowing cast below cannot lose bits.
        auto n = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32", k);
        if (!n) return std::unexpected(n.error());
        s.log_max_size_mb = static_cast<std::uint32_t>(*n);
        return {};
      }
      case 5: return assign(s.max_log_entries, read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64", k));
      case 6: return assign(s.hide_balance, read_bool(v, k));
      case 7: return assign(s.show_dashboard_animation, read_bool(v, k));
      case 8: {
        auto e = read_enum(v, kThemeFlavorTexts, "enum ThemeFlavor", k);
        if (!e) return std::unexpected(e.error());
        s.theme = static_cast<ThemeFlavor>(*e);
        return {};
      }
      case 9: return assign(s.relay_enabled, read_bool(v, k));
      case 10: return assign_text(s.relay_url, v, k);
      case 11: return assign_text(s.relay_code, v, k);
      case 12: return assign_text(s.relay_secret, v, k);
    }
    // Reached only by an index with no case, which read_struct does not produce for this list.
    return {};
  }, key);
  if (!r) return std::unexpected(r.error());
  return s;
}

std::expected<Keybindings, std::string> read_keybindings(const toml::node& node, const std::string& key) {
  // Built once from kKeybindingFields, every field optional; index i maps back to the member
  // pointer in the same table.
  static const std::vector<TomlField> fields = [] {
    std::vector<TomlField> f;
    for (const auto& [name, member] : kKeybindingFields) f.push_back({name, false});
    return f;
  }();
  Keybindings kb;
  auto r = read_struct(node, "struct Keybindings", fields, [&kb](std::size_t i, const toml::node& v, const std::string& k) -> Result {
    auto text = read_string(v, k);
    if (!text) return std::unexpected(text.error());
    // Each value is text parsed by KeyCombo::from_str, and its error is prefixed and given this
    // field's key.
    auto combo = KeyCombo::from_str(*text);
    if (!combo) return std::unexpected("invalid key combo: " + combo.error() + at_key(k));
    kb.*(kKeybindingFields[i].second) = *combo;
    return {};
  }, key);
  if (!r) return std::unexpected(r.error());
  return kb;
}

std::expected<SolanaNetworkOverrides, std::string> read_overrides(const toml::node& node, const std::string& key) {
  // Same pattern as keybindings: one optional text field per entry of kOverrideFields, written
  // through the entry's member pointer.
  static const std::vector<TomlField> fields = [] {
    std::vector<TomlField> f;
    for (const auto& m : kOverrideFields) f.push_back({m.first, false});
    return f;
  }();
  SolanaNetworkOverrides o;
  auto r = read_struct(node, "struct SolanaNetworkOverrides", fields,
                       [&o](std::size_t i, const toml::node& v, const std::string& k) {
                         return assign_text(o.*(kOverrideFields[i].second), v, k);
                       }, key);
  if (!r) return std::unexpected(r.error());
  return o;
}

std::expected<SolanaConfig, std::string> read_solana(const toml::node& node, const std::string& key) {
  static constexpr TomlField fields[] = {
      {"network"}, {"custom_rpc_url"}, {"custom_explorer_tx_url"}, {"custom_explorer_address_url"},
      {"overrides"}, {"jupiter_api_key"}, {"raydium_api_key"},
  };
  SolanaConfig c;
  auto r = read_struct(node, "struct SolanaConfig", fields, [&c](std::size_t i, const toml::node& v, const std::string& k) -> Result {
    switch (i) {
      case 0: {
        auto e = read_enum(v, kSolanaNetworkTexts, "enum SolanaNetwork", k);
        if (!e) return std::unexpected(e.error());
        c.network = static_cast<SolanaNetwork>(*e);
        return {};
      }
      case 1: return assign_text(c.custom_rpc_url, v, k);
      case 2: return assign_text(c.custom_explorer_tx_url, v, k);
      case 3: return assign_text(c.custom_explorer_address_url, v, k);
      // Nested record: its errors carry paths such as "wallet.solana.overrides".
      case 4: return assign(c.overrides, read_overrides(v, k));
      case 5: return assign_text(c.jupiter_api_key, v, k);
      case 6: return assign_text(c.raydium_api_key, v, k);
    }
    return {};
  }, key);
  if (!r) return std::unexpected(r.error());
  return c;
}

std::expected<NetworkRpc, std::string> read_network_rpc(const toml::node& node, const std::string& key) {
  // The only required field in this file: a table without rpc_url, or an empty array, fails.
  static constexpr TomlField fields[] = {{"rpc_url", true}};
  NetworkRpc n;
  auto r = read_struct(node, "struct NetworkRpc", fields,
                       [&n](std::size_t, const toml::node& v, const std::string& k) { return assign(n.rpc_url, read_string(v, k)); }, key);
  if (!r) return std::unexpected(r.error());
  return n;
}

std::expected<WalletDisplay, std::string> read_display(const toml::node& node, const std::string& key) {
  static constexpr TomlField fields[] = {{"show_usd_value"}};
  WalletDisplay d;
  auto r = read_struct(node, "struct WalletDisplay", fields,
                       [&d](std::size_t, const toml::node& v, const std::string& k) { return assign(d.show_usd_value, read_bool(v, k)); }, key);
  if (!r) return std::unexpected(r.error());
  return d;
}

std::expected<WalletConfig, std::string> read_wallet(const toml::node& node, const std::string& key) {
  static constexpr TomlField fields[] = {
      {"default_network"}, {"default_unlock_timeout_secs"}, {"solana"}, {"bitcoin"}, {"ethereum"}, {"display"},
  };
  WalletConfig w;
  auto r = read_struct(node, "struct WalletConfig", fields, [&w](std::size_t i, const toml::node& v, const std::string& k) -> Result {
    switch (i) {
      case 0: return assign(w.default_network, read_string(v, k));
      // Any non-negative 64-bit TOML integer is accepted.
      case 1: return assign(w.default_unlock_timeout_secs, read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64", k));
      case 2: return assign(w.solana, read_solana(v, k));
      // Bitcoin and Ethereum share the NetworkRpc reader, so both need rpc_url once their table is
      // present.
      case 3: return assign(w.bitcoin, read_network_rpc(v, k));
      case 4: return assign(w.ethereum, read_network_rpc(v, k));
      case 5: return assign(w.display, read_display(v, k));
    }
    return {};
  }, key);
  if (!r) return std::unexpected(r.error());
  return w;
}

// Both failure paths give the same message shape, with the line and column of the fault. Guard
// faults never reach toml::parse. Parse errors take their position from the start of the reported
// source region, and any other exception keeps only its own message.
std::expected<toml::table, std::string> parse_document(std::string_view text, std::string_view source) {
  // For a source "/x/config.toml" this is " of /x/config.toml"; an empty source leaves it out of
  // the message.
  const std::string of = source.empty() ? std::string() : fmt::format(" of {}", source);
  // Text the library cannot read soundly is refused before it sees it.
  if (auto unsafe = find_unsafe_toml(text))
    return std::unexpected(
        fmt::format("TOML parse error at line {}, column {}{}: {}", unsafe->line, unsafe->column, of, unsafe->description));
  try {
    return toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return std::unexpected(
        fmt::format("TOML parse error at line {}, column {}{}: {}", at.line, at.column, of, e.description()));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// A TOML basic string: quote, backslash, control characters and DEL escaped.
std::string toml_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{:04X}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

// Only db_path is read; every other key in the document is ignored, and without db_path the
// default BootstrapConfig is returned.
std::expected<BootstrapConfig, std::string> bootstrap_from_toml(std::string_view text, std::string_view source) {
  auto doc = parse_document(text, source);
  if (!doc) return std::unexpected(std::move(doc.error()));
  BootstrapConfig b;
  if (const toml::node* p = doc->get("db_path")) {
    auto s = read_string(*p, "db_path");
    if (!s) return std::unexpected(std::move(s.error()));
    b.db_path = std::filesystem::path(*s);
  }
  return b;
}

// Each of the three top-level tables is optional and keeps its default when absent; they are read
// in this order and the first error is returned.
std::expected<Config, std::string> legacy_config_from_toml(std::string_view text, std::string_view source) {
  auto doc = parse_document(text, source);
  if (!doc) return std::unexpected(std::move(doc.error()));
  Config c;
  if (const toml::node* n = doc->get("keybindings")) {
    auto r = read_keybindings(*n, "keybindings");
    if (!r) return std::unexpected(std::move(r.error()));
    c.keybindings = *r;
  }
  if (const toml::node* n = doc->get("settings")) {
    auto r = read_settings(*n, "settings");
    if (!r) return std::unexpected(std::move(r.error()));
    c.settings = std::move(*r);
  }
  if (const toml::node* n = doc->get("wallet")) {
    auto r = read_wallet(*n, "wallet");
    if (!r) return std::unexpected(std::move(r.error()));
    c.wallet = std::move(*r);
  }
  return c;
}

std::expected<std::string, std::string> bootstrap_to_toml(const BootstrapConfig& b) {
  // No path means an empty document, not an empty db_path value.
  if (!b.db_path) return std::string();
  const std::string& path = b.db_path->native();
  // toml_string copies high bytes verbatim, so a path with invalid UTF-8 is refused here rather
  // than written as broken TOML.
  if (!is_valid_utf8(path)) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  return "db_path = " + toml_string(path) + "\n";
}

}  // namespace vorn_config
