// Reads the layer table from docs/architecture.md (the rows between its
// layer markers) and the includes of every product file, and fails for an
// include the table does not allow, for a file or table row that belongs to
// no folder, and for a circle of files that spans folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = RUVO_SOURCE_DIR;
const char* const kProductRoots[] = {"ruvo", "resources", "kit", "gui", "effect", "formats", "platform", "tools"};

// Folder → what its files may include: folders, or a file name that the
// build resolves per module (the adapter header).
using LayerTable = std::map<std::string, std::set<std::string>>;

std::vector<std::string> Backticked(const std::string& cell) {
  std::vector<std::string> words;
  static const std::regex word("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), word); it != std::sregex_iterator(); ++it) {
    std::string w = (*it)[1];
    if (!w.empty() && w.back() == '/') w.pop_back();
    words.push_back(w);
  }
  return words;
}

LayerTable ReadLayerTable() {
  std::ifstream doc(kRoot / "docs" / "architecture.md");
  LayerTable table;
  bool inside = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.find("<!-- layers begin") != std::string::npos) inside = true;
    if (line.find("<!-- layers end") != std::string::npos) inside = false;
    if (!inside || line.rfind("| `", 0) != 0) continue;
    const size_t split = line.find('|', 1);
    const std::vector<std::string> from = Backticked(line.substr(0, split));
    if (from.size() != 1) continue;
    const std::vector<std::string> to = Backticked(line.substr(split));
    table[from[0]] = std::set<std::string>(to.begin(), to.end());
  }
  return table;
}

std::string Relative(const fs::path& p) { return p.lexically_relative(kRoot).generic_string(); }

// The longest folder of the table that holds path; "" when none does.
std::string FolderOf(const LayerTable& table, const std::string& path) {
  std::string best;
  for (const auto& [folder, allowed] : table)
    if (path.rfind(folder + "/", 0) == 0 && folder.size() > best.size()) best = folder;
  return best;
}

struct Include {
  std::string from;  // product file, relative to the root
  std::string text;  // as written
  std::string to;    // the file it names, relative to the root; "" when unresolved
};

std::vector<Include> ProductIncludes() {
  std::vector<Include> includes;
  static const std::regex directive(R"re(^\s*#\s*include\s+"([^"]+)")re");
  for (const char* top : kProductRoots) {
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream file(entry.path());
      for (std::string line; std::getline(file, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, directive)) continue;
        Include inc{Relative(entry.path()), m[1], ""};
        for (const fs::path& base : {entry.path().parent_path(), kRoot})
          if (inc.to.empty() && fs::exists(base / inc.text)) inc.to = Relative(fs::weakly_canonical(base / inc.text));
        includes.push_back(inc);
      }
    }
  }
  return includes;
}

std::string Unit(const std::string& file) { return fs::path(file).replace_extension().generic_string(); }

class LayerTest : public ::testing::Test {
 protected:
  LayerTable table = ReadLayerTable();
  std::vector<Include> includes = ProductIncludes();
};

TEST_F(LayerTest, EveryIncludeBetweenFoldersIsInTheTable) {
  ASSERT_GE(table.size(), 10u) << "no layer table between the markers of docs/architecture.md";
  ASSERT_FALSE(includes.empty());
  for (const Include& inc : includes) {
    const std::string from = FolderOf(table, inc.from);
    if (from.empty()) {
      ADD_FAILURE() << inc.from << " is in no folder of the layer table";
      continue;
    }
    const std::set<std::string>& allowed = table.at(from);
    if (inc.to.empty()) {
      // Resolved by each module's include path, not by the tree.
      EXPECT_TRUE(allowed.count(fs::path(inc.text).filename().string()))
          << inc.from << " includes \"" << inc.text << "\", which names no file";
      continue;
    }
    const std::string to = FolderOf(table, inc.to);
    if (to == from) continue;
    EXPECT_TRUE(allowed.count(to)) << inc.from << " (" << from << ") includes " << inc.to << " (" << to
                                   << "), which the layer table does not allow";
  }
}

TEST_F(LayerTest, EveryFolderOfTheTableExists) {
  for (const auto& [folder, allowed] : table) {
    EXPECT_TRUE(fs::is_directory(kRoot / folder)) << folder;
    for (const std::string& target : allowed)
      if (target.find('.') == std::string::npos) EXPECT_TRUE(table.count(target)) << folder << " → " << target;
  }
}

// A header and its source are one unit; a circle of units within a folder
// is that folder's business, one across folders ties two layers together.
TEST_F(LayerTest, NoCircleOfFilesSpansFolders) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& inc : includes)
    if (!inc.to.empty() && Unit(inc.to) != Unit(inc.from)) edges[Unit(inc.from)].insert(Unit(inc.to));

  // Tarjan's strongly connected components.
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const std::string& w : edges[v]) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.count(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::set<std::string> folders;
    std::ostringstream members;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      folders.insert(FolderOf(table, w + ".h"));
      members << w << ' ';
    } while (w != v);
    EXPECT_EQ(folders.size(), 1u) << "a circle across folders: " << members.str();
  };
  std::vector<std::string> units;
  for (const auto& [unit, targets] : edges) units.push_back(unit);
  for (const std::string& unit : units)
    if (!index.count(unit)) visit(unit);
}

}  // namespace
