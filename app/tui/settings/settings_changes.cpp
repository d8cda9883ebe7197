/*
 * Describes each editable setting and RPC URL by its name and two function pointers: one compares
 * that member in two records, the other copies it. Each entry is built at compile time from a
 * member pointer. Constant tables of these entries drive the four public functions. The changed
 * functions list the names whose values differ, in table order, and the take functions copy only
 * the named members. A caller can therefore diff an edit and lay just its changes over another
 * record.
 */
#include "tui/settings/settings_changes.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vorn::tui {
namespace {

// One setting: its name, and how to compare and copy it.
template <class Record>
struct Field {
  std::string_view name;
  bool (*differs)(const Record&, const Record&);
  void (*take)(Record&, const Record&);
};

// The comparison needs only the member's operator==, and the captureless lambdas convert to plain
// function pointers, so the tables can be constexpr.
template <auto Member, class Record>
constexpr Field<Record> field(std::string_view name) {
  return {name, [](const Record& a, const Record& b) { return !(a.*Member == b.*Member); },
          [](Record& into, const Record& from) { into.*Member = from.*Member; }};
}

using vorn_config::Settings;
using vorn_config::SolanaNetworkOverrides;

// The rows of the tab that edit a setting, in row order.
constexpr std::array kSettingFields = {
    field<&Settings::hide_balance, Settings>("hide_balance"),
    field<&Settings::show_dashboard_animation, Settings>("show_dashboard_animation"),
    field<&Settings::theme, Settings>("theme"),
    field<&Settings::log_level, Settings>("log_level"),
    field<&Settings::max_log_entries, Settings>("max_log_entries"),
    field<&Settings::log_to_file, Settings>("log_to_file"),
    field<&Settings::log_file_path, Settings>("log_file_path"),
    field<&Settings::log_max_size_mb, Settings>("log_max_size_mb"),
};

constexpr std::array kUrlFields = {
    field<&SolanaNetworkOverrides::devnet_rpc_url, SolanaNetworkOverrides>("devnet_rpc_url"),
    field<&SolanaNetworkOverrides::testnet_rpc_url, SolanaNetworkOverrides>("testnet_rpc_url"),
    field<&SolanaNetworkOverrides::mainnet_rpc_url, SolanaNetworkOverrides>("mainnet_rpc_url"),
};

// Before and after records that differ only in theme and log_level give {"theme", "log_level"},
// listed in table order.
template <class Record, std::size_t N>
std::vector<std::string> changed(const std::array<Field<Record>, N>& fields, const Record& before, const Record& after) {
  std::vector<std::string> names;
  for (const auto& f : fields) {
    if (f.differs(before, after)) names.emplace_back(f.name);
  }
  return names;
}

// Copies each table field whose name appears in names. Names that are not in the table are
// ignored, and a repeated name still copies only once, because the loop runs over the table.
template <class Record, std::size_t N>
void take(const std::array<Field<Record>, N>& fields, Record& into, const Record& from,
          const std::vector<std::string>& names) {
  for (const auto& f : fields) {
    if (std::find(names.begin(), names.end(), f.name) != names.end()) f.take(into, from);
  }
}

}  // namespace

std::vector<std::string> changed_settings(const Settings& before, const Settings& after) {
  return changed(kSettingFields, before, after);
}

void take_settings(Settings& into, const Settings& from, const std::vector<std::string>& names) {
  take(kSettingFields, into, from, names);
}

std::vector<std::string> changed_rpc_urls(const SolanaNetworkOverrides& before, const SolanaNetworkOverrides& after) {
  return changed(kUrlFields, before, after);
}

void take_rpc_urls(SolanaNetworkOverrides& into, const SolanaNetworkOverrides& from,
                   const std::vector<std::string>& names) {
  take(kUrlFields, into, from, names);
}

}  // namespace vorn::tui
