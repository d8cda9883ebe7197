// Directive filters: "target=level" and bare "level" items separated by commas.
// An event passes when the directive with the longest target that its target
// begins with (or, failing that, the bare-level directive) lets its level through;
// with no matching directive it does not pass.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/level.hpp"

namespace vorn_telemetry {

struct Directive {
  std::optional<std::string> target;  // none: every target
  Threshold threshold;
  friend bool operator==(const Directive&, const Directive&) = default;
};

// One directive; a bare target name means that target at trace. The error names
// the directive that did not parse.
std::expected<Directive, std::string> parse_directive(std::string_view text);

class Filter {
 public:
  Filter() = default;
  explicit Filter(std::vector<Directive> directives) : directives_(std::move(directives)) {}

  // Every directive must parse (empty items between commas are passed over).
  static std::expected<Filter, std::string> parse_strict(std::string_view text);
  // Directives that do not parse are skipped.
  static Filter parse_lenient(std::string_view text);

  // Adds a directive; it replaces an existing one for exactly the same target.
  void add(Directive directive);

  bool enabled(std::string_view target, Level level) const;
  bool empty() const { return directives_.empty(); }
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

}  // namespace vorn_telemetry
