// Takes over the terminal, draws a frame, writes its pid to the file named by
// argv[1] and then waits for keys: "q" quits normally, "a" calls abort(), "t"
// lets a worker thread throw. Signals come from the test.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "term/paragraph.hpp"
#include "term/terminal.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto term = vorn_term::Terminal::enter();
  if (!term) {
    std::fprintf(stderr, "%s\n", std::string(vorn_term::error_text(term.error())).c_str());
    return 1;
  }
  // The cursor stays hidden, so that its return shows in the pane.
  auto drawn = (*term)->draw([](vorn_term::Frame& f) {
    f.render_widget(vorn_term::Paragraph(vorn_term::Text(vorn_term::Line("probe running"))), f.area());
  });
  if (!drawn) return 1;
  {
    const std::string tmp = std::string(argv[1]) + ".tmp";
    std::ofstream(tmp) << ::getpid() << "\n";
    std::rename(tmp.c_str(), argv[1]);
  }
  for (;;) {
    auto key = (*term)->poll_key(std::chrono::milliseconds(16));
    if (!key) return 1;
    if (!*key || (*key)->code != vorn_config::KeyCode::Char) continue;
    switch ((*key)->ch) {
      case U'q':
        return 0;
      case U'a':
        std::abort();
      case U't': {
        std::thread worker([] { throw std::runtime_error("worker failed"); });
        worker.join();
        return 0;
      }
      default:
        break;
    }
  }
}
