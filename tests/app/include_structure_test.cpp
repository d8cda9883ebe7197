// How the executable's own files include each other. The terminal interface
// (app/tui) reaches nothing above it; a tab's folder sees the shared interface
// headers of app/tui but never the App; no header includes itself through
// others; and app/CMakeLists.txt lists apart exactly the files that see the
// App, so an edit of app.hpp recompiles their units alone.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/checkout_paths.hpp"

namespace include_structure_test {

namespace fs = std::filesystem;

const fs::path& root() {
  static const fs::path path = fs::weakly_canonical(vorn_test::source_dir());
  return path;
}

std::string shown(const fs::path& file) { return file.lexically_relative(root()).generic_string(); }

// The names a file includes in quotes.
std::vector<std::string> quoted_includes(const fs::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
    const auto directive = line.find_first_not_of(" \t", start + 1);
    if (directive == std::string::npos || line.compare(directive, 7, "include") != 0) continue;
    const auto open = line.find('"', directive);
    const auto close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close != std::string::npos) names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

// The include graph of app/ and libs/: each file and the files its quoted
// includes name, found as the compiler finds them (the file's own folder, then
// the include paths the build gives).
using Graph = std::map<fs::path, std::vector<fs::path>>;

Graph include_graph() {
  const std::vector<fs::path> search = {root() / "app", root() / "libs", root()};
  Graph graph;
  for (const char* top : {"app", "libs"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root() / top)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".hpp" && extension != ".cpp")) continue;
      auto& out = graph[entry.path()];
      std::vector<fs::path> dirs = {entry.path().parent_path()};
      dirs.insert(dirs.end(), search.begin(), search.end());
      for (const auto& name : quoted_includes(entry.path())) {
        std::optional<fs::path> found;
        for (const auto& dir : dirs) {
          if (!found && fs::is_regular_file(dir / name)) found = (dir / name).lexically_normal();
        }
        EXPECT_TRUE(found) << shown(entry.path()) << " includes \"" << name << "\", found nowhere";
        if (found) out.push_back(*found);
      }
    }
  }
  EXPECT_FALSE(graph.empty());
  return graph;
}

bool within(const fs::path& file, const fs::path& folder) {
  const auto rest = file.lexically_relative(folder);
  return !rest.empty() && *rest.begin() != "..";
}

// Every file `file` sees through its includes.
std::set<fs::path> seen_from(const Graph& graph, const fs::path& file) {
  std::set<fs::path> seen;
  std::vector<fs::path> todo = {file};
  while (!todo.empty()) {
    const auto next = todo.back();
    todo.pop_back();
    const auto it = graph.find(next);
    if (it == graph.end()) continue;
    for (const auto& included : it->second) {
      if (seen.insert(included).second) todo.push_back(included);
    }
  }
  return seen;
}

bool sees_app(const Graph& graph, const fs::path& file) {
  const auto app = root() / "app/tui/app.hpp";
  return file == app || file == root() / "app/tui/app.cpp" || seen_from(graph, file).contains(app);
}

// The names app/CMakeLists.txt lists after APART in its call of vorn_units.
std::set<std::string> listed_apart() {
  std::ifstream in(root() / "app/CMakeLists.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto call = text.find("vorn_units(vorn_app_units");
  EXPECT_NE(call, std::string::npos);
  const auto apart = text.find(" APART", call);
  const auto end = text.find(')', apart);
  EXPECT_NE(apart, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  if (call == std::string::npos || apart == std::string::npos || end == std::string::npos) return {};
  std::istringstream names(text.substr(apart + 6, end - apart - 6));
  return {std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
}

TEST(IncludeStructure, TheInterfaceReachesNothingAboveItAndNoTabSeesTheApp) {
  const Graph graph = include_graph();
  const auto app_dir = root() / "app";
  const auto tui = root() / "app/tui";
  std::size_t seam = 0;
  for (const auto& [file, includes] : graph) {
    if (!within(file, tui)) continue;
    const bool in_tab_folder = file.parent_path() != tui;
    for (const auto& included : includes) {
      EXPECT_FALSE(within(included, app_dir) && !within(included, tui))
          << shown(file) << " includes " << shown(included) << ", above the interface";
      if (!in_tab_folder) continue;
      EXPECT_FALSE(sees_app(graph, included)) << shown(file) << " sees the App through " << shown(included);
      if (included.parent_path() == tui) ++seam;
    }
  }
  // The tab folders do use the shared interface headers (tab.hpp, tab_shell.hpp...).
  EXPECT_GT(seam, 0u);
}

TEST(IncludeStructure, NoFileIncludesItself) {
  const Graph graph = include_graph();
  for (const auto& [file, includes] : graph) {
    EXPECT_FALSE(seen_from(graph, file).contains(file)) << shown(file) << " includes itself through others";
  }
}

TEST(IncludeStructure, TheFilesListedApartAreThoseThatSeeTheApp) {
  const Graph graph = include_graph();
  std::set<std::string> seeing;
  for (const auto& [file, includes] : graph) {
    if (file.extension() == ".cpp" && within(file, root() / "app") && sees_app(graph, file)) {
      seeing.insert(file.lexically_relative(root() / "app").generic_string());
    }
  }
  EXPECT_FALSE(seeing.empty());
  EXPECT_EQ(listed_apart(), seeing);
}

}  // namespace include_structure_test
