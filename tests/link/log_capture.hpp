// Collects the diagnostic events of one test as "<level> <target>: <message>
// <fields>" lines. The process's one subscriber is installed on first use; each
// capture sees the events from its own start.
#pragma once

#include <cctype>
#include <mutex>
#include <sstream>
#include <string>

#include "telemetry/subscriber.hpp"

namespace link_test {

class LogCapture {
 public:
  LogCapture() {
    std::lock_guard lock(mutex());
    install_once();
    buffer().clear();
  }
  std::string text() const {
    std::lock_guard lock(mutex());
    return without_time(buffer());
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;  // guards buffer()
    return m;
  }
  static std::string& buffer() {
    static std::string b;
    return b;
  }
  static void install_once() {
    static const bool installed = [] {
      vorn_telemetry::SubscriberConfig config;
      config.filter = vorn_telemetry::Filter::parse_lenient("trace");
      config.show_target = true;
      return vorn_telemetry::install(vorn_telemetry::Subscriber(config, [](std::string_view line) {
        std::lock_guard lock(mutex());
        buffer().append(line);
      }));
    }();
    (void)installed;
  }
  // "2024-01-01T00:00:00.000000Z  INFO target: ..." becomes "info target: ...".
  static std::string without_time(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
      std::size_t p = line.find(' ');
      while (p < line.size() && line[p] == ' ') ++p;
      const std::size_t level_end = line.find(' ', p);
      if (p >= line.size() || level_end == std::string::npos) continue;
      std::string level = line.substr(p, level_end - p);
      for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out += level + line.substr(level_end) + "\n";
    }
    return out;
  }
};

}  // namespace link_test
