#include "telemetry/filter.hpp"

#include <algorithm>

namespace vorn_telemetry {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_target_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c == '.';
}

bool valid_target(std::string_view t) { return !t.empty() && std::ranges::all_of(t, is_target_char); }

template <class F>
void for_each_item(std::string_view text, F&& f) {
  while (true) {
    const auto comma = text.find(',');
    const auto item = trim(text.substr(0, comma));
    if (!item.empty()) f(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::expected<Directive, std::string> parse_directive(std::string_view text) {
  text = trim(text);
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    if (auto t = threshold_from_text(text)) return Directive{std::nullopt, *t};
    if (valid_target(text)) return Directive{std::string(text), Threshold{}};
    return std::unexpected("invalid filter directive: " + std::string(text));
  }
  const auto target = trim(text.substr(0, eq));
  const auto level = trim(text.substr(eq + 1));
  auto threshold = threshold_from_text(level);
  if (!valid_target(target) || !threshold) return std::unexpected("invalid filter directive: " + std::string(text));
  return Directive{std::string(target), *threshold};
}

std::expected<Filter, std::string> Filter::parse_strict(std::string_view text) {
  Filter filter;
  std::optional<std::string> failure;
  for_each_item(text, [&](std::string_view item) {
    auto d = parse_directive(item);
    if (!d) {
      if (!failure) failure = d.error();
      return;
    }
    filter.add(std::move(*d));
  });
  if (failure) return std::unexpected(*failure);
  return filter;
}

Filter Filter::parse_lenient(std::string_view text) {
  Filter filter;
  for_each_item(text, [&](std::string_view item) {
    if (auto d = parse_directive(item)) filter.add(std::move(*d));
  });
  return filter;
}

void Filter::add(Directive directive) {
  auto same = std::ranges::find_if(directives_, [&](const Directive& d) { return d.target == directive.target; });
  if (same != directives_.end()) {
    *same = std::move(directive);
  } else {
    directives_.push_back(std::move(directive));
  }
}

bool Filter::enabled(std::string_view target, Level level) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!d.target) {
      if (best == nullptr) best = &d;
      continue;
    }
    if (!target.starts_with(*d.target)) continue;
    if (best == nullptr || !best->target || best->target->size() < d.target->size()) best = &d;
  }
  return best != nullptr && passes(best->threshold, level);
}

}  // namespace vorn_telemetry
