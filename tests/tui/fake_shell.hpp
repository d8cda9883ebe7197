// One tab alone, as the interface hands it keys, replies and frames, with
// nothing of the App around it: a recording shell (FakeShell) and the tab's
// daemon answered by a FakeDaemon, whose replies come back on a later pass as
// the real port's do (TabDriver::pump).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_daemon.hpp"
#include "golden.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"

namespace vorn_test {

// The interface around a tab, recording what the tab asks of it.
class FakeShell final : public vorn::tui::TabShell {
 public:
  vorn_config::Config live_config;
  std::vector<vorn::LogEntry> activity;  // the activity log, oldest first
  struct Said {
    std::string text;
    vorn::tui::Notice::Kind kind;
  };
  std::vector<Said> said;
  std::optional<std::string> clipboard;  // none: no clipboard at all
  std::vector<vorn_config::Config> applied;  // every apply_config, in order
  // What the tabs share; a test sets it as the interface would have loaded it.
  vorn::tui::SharedData data;
  std::vector<vorn_codec::Uuid> token_loads_asked;
  std::set<std::uint64_t> working;  // work begun and not ended
  std::uint64_t tickets = 0;
  int sidebar_rebuilds = 0;

  const vorn_config::Config& config() const override { return live_config; }
  void log_entry(vorn::LogEntry entry) override { activity.push_back(std::move(entry)); }
  const std::vector<vorn::LogEntry>& log_entries() const override { return activity; }
  bool send_end_logged(std::string_view signature) const override {
    return std::any_of(activity.begin(), activity.end(), [signature](const vorn::LogEntry& e) {
      return (e.action == vorn::LogAction::SendSuccess || e.action == vorn::LogAction::SendFailed) &&
             e.tx_signature == signature;
    });
  }
  void say(std::string text, vorn::tui::Notice::Kind kind, bool) override { said.push_back({std::move(text), kind}); }
  std::optional<std::string> paste() override { return clipboard; }
  bool copy_silently(std::string_view text) override {
    if (!clipboard) return false;
    clipboard = std::string(text);
    return true;
  }
  bool copy(std::string_view text, vorn::tui::CopyPreview) override { return copy_silently(text); }
  std::uint64_t begin_work(std::string) override { return *working.insert(++tickets).first; }
  std::uint64_t begin_queued_work(std::string what) override { return begin_work(std::move(what)); }
  void work_sent(std::uint64_t) override {}
  void end_work(std::uint64_t ticket) override { working.erase(ticket); }
  const vorn::tui::SharedData& shared() const override { return data; }
  void load_tokens(const vorn_codec::Uuid& wallet_id) override { token_loads_asked.push_back(wallet_id); }
  void tokens_loaded(const vorn_codec::Uuid&) override {}
  void rebuild_sidebar() override { ++sidebar_rebuilds; }
  void apply_config(vorn_config::Config next) override {
    applied.push_back(next);
    live_config = std::move(next);
  }
  vorn::tui::SharedData& shared_data() override { return data; }

  // Whether an activity-log entry's message holds `text`.
  bool logged(std::string_view text) const {
    for (const auto& e : activity) {
      if (e.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// A tab of type `Tab`, its shell and its daemon. Keys go to the tab with what
// it may use (TabUses); what it asks of the daemon is answered by `daemon` at
// once and handed back on a later pass (`pump`), first that it went out, then
// the reply. Work the tab hands off the UI task runs at that pass, on the
// test's thread, before what it brings back.
template <class Tab>
struct TabDriver {
  using Uses = vorn::tui::TabUses<Tab>;
  Tab tab;
  FakeShell shell;
  FakeDaemon daemon;
  vorn::tui::Theme theme = vorn::tui::Theme::build(vorn_config::ThemeFlavor::Mocha, false);
  std::filesystem::path socket_path = "/nonexistent/vorn.sock";
  std::optional<std::filesystem::path> log_file;

  TabDriver() = default;
  TabDriver(const TabDriver&) = delete;
  TabDriver& operator=(const TabDriver&) = delete;

  Uses uses() {
    auto send = [this](zere_zover::DaemonAction action, typename Uses::Then then, vorn::tui::Lane,
                       typename Uses::Sent sent) {
      auto reply = daemon.handler()(std::move(action));
      if (sent) later_.push_back([sent = std::move(sent)](Tab& t, const Uses& u) { sent(t, u); });
      later_.push_back([then = std::move(then), reply = std::move(reply)](Tab& t, const Uses& u) mutable {
        then(t, u, std::move(reply));
      });
    };
    auto offload = [this](std::function<typename Uses::Finish()> job) {
      later_.push_back([job = std::move(job)](Tab& t, const Uses& u) { job()(t, u); });
    };
    return Uses{shell, std::move(send), std::move(offload)};
  }

  // A key while the tab has the focus.
  void key(const vorn_config::KeyEvent& k) { tab.on_key(k, uses()); }
  void type(std::string_view text) {
    for (char c : text) key(vorn_config::KeyEvent::character(static_cast<unsigned char>(c)));
  }
  // Passes of the UI loop until nothing more comes back.
  void pump() {
    for (int pass = 0; pass < 1000; ++pass) {
      if (later_.empty()) return;
      auto arrived = std::exchange(later_, {});
      const auto now = uses();
      for (auto& run : arrived) run(tab, now);
    }
    ADD_FAILURE() << "the tab's daemon never fell quiet";
  }
  // A key, then the passes that bring what it asked.
  void press(const vorn_config::KeyEvent& k) {
    key(k);
    pump();
  }

  vorn::tui::TabScene scene() const {
    return vorn::tui::TabScene{.theme = theme,
                               .config = shell.live_config,
                               .shared = shell.data,
                               .log_entries = shell.activity,
                               .log_file = log_file,
                               .socket_path = socket_path,
                               .device_name = "test-device",
                               .daemon_link = vorn::tui::DaemonLinkState::Connected};
  }
  // The tab drawn into a `width` x `height` content area; the screen's text.
  std::string draw(std::uint16_t width = 120, std::uint16_t height = 30) {
    vorn_term::Buffer buffer(vorn_term::Rect{0, 0, width, height});
    vorn_term::Frame frame(buffer);
    tab.draw(frame, buffer.area(), scene());
    tab.draw_overlay(frame, scene());
    return buffer_text(buffer);
  }

 private:
  std::deque<std::function<void(Tab&, const Uses&)>> later_;  // what the next pass brings, oldest first
};

}  // namespace vorn_test
