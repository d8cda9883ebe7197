#include "client/warnings.hpp"

#include <memory>
#include <mutex>

#include "telemetry/subscriber.hpp"

namespace ziza_dodezi {
namespace {

// Guards sink_slot(): the sink is swapped and copied out under it.
std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<WarningSink>& sink_slot() {
  static std::shared_ptr<WarningSink> sink;  // protected by sink_mutex()
  return sink;
}

}  // namespace

void set_warning_sink(WarningSink sink) {
  std::lock_guard lock(sink_mutex());
  sink_slot() = sink ? std::make_shared<WarningSink>(std::move(sink)) : nullptr;
}

void warn(std::string_view message) {
  std::shared_ptr<WarningSink> sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = sink_slot();
  }
  if (sink) {
    (*sink)(kConnectionTarget, message);
    return;
  }
  // Without a sink of its own the warning reaches the process's diagnostic
  // subscriber, so every process that uses the client reports it.
  vorn_telemetry::warn(kConnectionTarget, message);
}

}  // namespace ziza_dodezi
