// Runs a fuzz target over files and folders of inputs, for builds without
// libFuzzer: the committed corpus becomes a regression test.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// main passes each argument to Run, which reads a whole file and hands its bytes to the linked
// target once. A folder contributes its direct regular files, not those in subfolders. The
// target's return value is ignored, so a finding shows only when the target ends the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Run(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  int inputs = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
      // directory_iterator promises no order; sorting makes repeated runs replay the same
      // sequence.
      std::sort(files.begin(), files.end());
      // Run stands left of &&, so files after an unreadable one still run; the unreadable one
      // counts too.
      for (const auto& file : files) ok = Run(file) && ok, ++inputs;
    } else {
      ok = Run(path) && ok;
      ++inputs;
    }
  }
  std::printf("%d inputs replayed\n", inputs);
  // An empty corpus proves nothing.
  return ok && inputs > 0 ? 0 : 1;
}
