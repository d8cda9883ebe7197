#include "telemetry/subscriber.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "telemetry/spdlog_bridge.hpp"

namespace vorn_telemetry {
namespace {

std::atomic<const Subscriber*> g_subscriber{nullptr};
thread_local std::vector<std::string> t_spans;

std::uint64_t this_thread_number() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t number = next.fetch_add(1);
  return number;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string s(v);
  if (!valid_utf8(s)) return std::nullopt;
  return s;
}

void write_stderr(std::string_view line) {
  static std::mutex mutex;  // guards standard error: one line is written whole before the next
  std::lock_guard lock(mutex);
  while (!line.empty()) {
    const auto n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n <= 0) return;  // a failed write never stops the process
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void fatal(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

}  // namespace

std::string_view default_directives(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::Daemon: return "dadur=info,vorn_service=info,vorn_db=warn";
    case ServiceKind::Web: return "vorn_web=info,ziza_dodezi=warn";
    case ServiceKind::Tui: return "vorn=info,vorn_service=info";
    case ServiceKind::Link: return "vorn_link=info";
  }
  return "";
}

std::string_view program_name(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::Daemon: return "dadur";
    case ServiceKind::Web: return "vorn-web";
    case ServiceKind::Tui: return "vorn";
    case ServiceKind::Link: return "vorn-link";
  }
  return "";
}

void Subscriber::emit(const Event& event) const {
  std::string line = config_.form == Form::Json ? format_json(event)
                                                 : format_text(event, config_.show_target, config_.color);
  line += '\n';
  if (writer_) writer_(line);
}

SubscriberConfig service_config(ServiceKind kind, const std::optional<std::string>& filter_variable,
                                bool stderr_is_terminal) {
  SubscriberConfig config;
  std::optional<Filter> from_variable;
  if (filter_variable) {
    if (auto parsed = Filter::parse_strict(*filter_variable)) from_variable = std::move(*parsed);
  }
  config.filter = from_variable ? std::move(*from_variable) : Filter::parse_lenient(default_directives(kind));
  if (kind == ServiceKind::Daemon) {
    config.form = Form::Json;
  } else {
    config.form = Form::Text;
    config.show_target = false;
    config.color = stderr_is_terminal;
  }
  return config;
}

SubscriberConfig link_config(const std::optional<std::string>& filter_variable,
                             const std::optional<std::string>& no_color) {
  SubscriberConfig config;
  config.filter = Filter::parse_lenient(filter_variable.value_or(""));
  if (config.filter.empty()) config.filter.add(Directive{std::nullopt, Threshold{false, Level::Error}});
  config.filter.add(Directive{std::string("vorn_link"), Threshold{false, Level::Info}});
  config.form = Form::Text;
  config.show_target = true;
  config.color = !(no_color && !no_color->empty());
  return config;
}

bool install(Subscriber subscriber) {
  static std::mutex mutex;  // guards the check and store of g_subscriber: one subscriber wins
  std::lock_guard lock(mutex);
  if (g_subscriber.load() != nullptr) return false;
  // Lives until the process ends: events may come from any thread at any time.
  g_subscriber.store(new Subscriber(std::move(subscriber)));
  forward_spdlog();
  return true;
}

void init(ServiceKind kind) {
  const auto config = service_config(kind, env_text(kFilterVariable), ::isatty(STDERR_FILENO) == 1);
  if (!install(Subscriber(config, write_stderr))) fatal("failed to set global default subscriber");
  info("vorn_telemetry", "Logging initialized", {{"binary", std::string(program_name(kind))}});
}

void init_link() {
  auto config = link_config(env_text(kFilterVariable), env_text("NO_COLOR"));
  // Escape codes only for a person watching: never into a file or a pipe.
  config.color = config.color && ::isatty(STDERR_FILENO) == 1;
  if (!install(Subscriber(config, write_stderr))) fatal("Unable to install global subscriber");
}

bool enabled(std::string_view target, Level level) {
  const auto* s = g_subscriber.load();
  return s != nullptr && s->enabled(target, level);
}

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  const auto* s = g_subscriber.load();
  if (s == nullptr || !s->enabled(target, level)) return;
  Event event;
  event.timestamp = vorn_codec::utc_now();
  event.level = level;
  event.target = std::string(target);
  event.message = std::string(message);
  event.fields = std::move(fields);
  event.spans = t_spans;
  event.thread_id = this_thread_number();
  s->emit(event);
}

Span::Span(std::string name) { t_spans.push_back(std::move(name)); }
Span::~Span() { t_spans.pop_back(); }

}  // namespace vorn_telemetry
