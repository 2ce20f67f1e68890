#pragma once
// The Linux side of the Wine tests: files shared with the Windows hosts and
// running a host under Wine (tests/win/wine_run.sh, the build's prefix).

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace winerun {

// Wine's drive Z: is the Linux root.
inline std::string WinePath(const std::string& path) { return "Z:" + path; }

inline std::string WorkFile(const std::string& name) { return std::string(RUVO_WIN_WORK_DIR) + "/" + name; }

template <class T>
void WriteFile(const std::string& path, const std::vector<T>& items) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(items.data()), static_cast<std::streamsize>(items.size() * sizeof(T)));
}

template <class T>
std::vector<T> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<T> items(bytes.size() / sizeof(T));
  if (!items.empty()) std::memcpy(items.data(), bytes.data(), items.size() * sizeof(T));
  return items;
}

// The host's exit status (0 when it did its work); in the build's prefix
// or another.
inline int RunUnderWine(const std::string& host_exe, const std::vector<std::string>& args,
                        const std::string& prefix = RUVO_WINE_PREFIX) {
  std::string command = "'" + std::string(RUVO_WINE_RUN) + "' '" + prefix + "' '" + host_exe + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return std::system(command.c_str());
}

}  // namespace winerun
