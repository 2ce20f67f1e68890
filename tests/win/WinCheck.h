#pragma once
// What the Windows test hosts share: a tally of checks that prints
// "N passed, N failed", a table of named cases, loading a module by path
// and raw sample files for the render comparison with the Linux build.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace wincheck {

struct Tally {
  int passed = 0;
  int failed = 0;
  const char* current_case = "";
};

inline Tally& Counts() {
  static Tally tally;
  return tally;
}

inline bool Record(bool ok, const char* what, const char* file, int line, const std::string& detail) {
  Tally& t = Counts();
  if (ok) {
    ++t.passed;
  } else {
    ++t.failed;
    std::printf("FAILED %s: %s (%s:%d)%s%s\n", t.current_case, what, file, line, detail.empty() ? "" : " ",
                detail.c_str());
  }
  return ok;
}

// Each side is evaluated once: the checked expressions are often host calls.
template <class A, class B>
bool RecordEqual(const A& a, const B& b, const char* what, const char* file, int line) {
  if (a == b) return Record(true, what, file, line, "");
  std::ostringstream s;
  s << "got " << a << ", expected " << b;
  return Record(false, what, file, line, s.str());
}

#define CHECK(cond) ::wincheck::Record(static_cast<bool>(cond), #cond, __FILE__, __LINE__, "")
#define CHECK_EQ(a, b) ::wincheck::RecordEqual((a), (b), #a " == " #b, __FILE__, __LINE__)

struct Case {
  const char* name;
  void (*run)(const std::string& module_path);
};

// Runs every case, prints the tally; the exit code says whether all held.
template <size_t N>
int RunCases(const Case (&cases)[N], const std::string& module_path) {
  for (const Case& c : cases) {
    Counts().current_case = c.name;
    const int failed_before = Counts().failed;
    c.run(module_path);
    std::printf("%s %s\n", Counts().failed == failed_before ? "ok  " : "FAIL", c.name);
  }
  std::printf("%d passed, %d failed\n", Counts().passed, Counts().failed);
  std::fflush(stdout);
  return Counts().failed == 0 && Counts().passed > 0 ? 0 : 1;
}

// A render: module, input file, output file, block size, "index=value,..."
using RenderProc = int (*)(const std::string&, const std::string&, const std::string&, int, const std::string&);
// A state round trip: module, state file loaded, state file saved.
using RoundTripProc = int (*)(const std::string&, const std::string&, const std::string&);

// The hosts' command line: MODULE runs the cases; MODULE render IN OUT BLOCK
// [SETTINGS] renders a file; MODULE state IN OUT loads a saved state and
// saves it again.
template <size_t N>
int HostMain(int argc, char** argv, const Case (&cases)[N], RenderProc render, RoundTripProc round_trip) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (argc == 2) return RunCases(cases, argv[1]);
  if ((argc == 6 || argc == 7) && mode == "render")
    return render(argv[1], argv[3], argv[4], std::atoi(argv[5]), argc == 7 ? argv[6] : "");
  if (argc == 5 && mode == "state") return round_trip(argv[1], argv[3], argv[4]);
  std::printf("usage: %s MODULE [render IN OUT BLOCK [index=value,...] | state IN OUT]\n", argv[0]);
  return 2;
}

// The module file, loaded for the life of the object.
class Library {
 public:
  explicit Library(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {}
  ~Library() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Loaded() const { return handle_ != nullptr; }
  HMODULE handle() const { return handle_; }
  template <class Proc>
  Proc Symbol(const char* name) const {
    return handle_ != nullptr ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(handle_, name)))
                              : nullptr;
  }

 private:
  HMODULE handle_;
};

// The editor's pictures: PNG resources 101-103 of the module and their
// 1.5x and 2x drawings 111-113 and 121-123, with the sizes the editor lays
// out.
inline void CheckPngResources(HMODULE module) {
  struct Picture {
    int id;
    uint32_t width;
    uint32_t height;
  } pictures[] = {{101, 1261, 155}, {102, 78, 1560},  {103, 78, 1482},  {111, 1892, 233}, {112, 117, 2340},
                  {113, 117, 2223}, {121, 2522, 310}, {122, 156, 3120}, {123, 156, 2964}};
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto big_endian = [](const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  };
  for (const Picture& picture : pictures) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(picture.id), "PNG");
    if (!CHECK(found != nullptr)) continue;
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    if (!CHECK(bytes != nullptr && size > 24)) continue;
    CHECK(std::memcmp(bytes, signature, 8) == 0);
    CHECK_EQ(big_endian(bytes + 16), picture.width);
    CHECK_EQ(big_endian(bytes + 20), picture.height);
  }
  for (int id : {104, 114, 124}) CHECK(FindResourceA(module, MAKEINTRESOURCEA(id), "PNG") == nullptr);
}

// Raw little-endian samples, as the Linux side writes and reads them.
template <class Sample>
std::vector<Sample> ReadSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Sample> samples(bytes.size() / sizeof(Sample));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
  return samples;
}

template <class Sample>
bool WriteSamples(const std::string& path, const std::vector<Sample>& samples) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(Sample)));
  return static_cast<bool>(file);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) { return ReadSamples<uint8_t>(path); }

// "index=value,index=value": parameter settings given to a render.
inline std::vector<std::pair<uint32_t, double>> ParseSettings(const std::string& text) {
  std::vector<std::pair<uint32_t, double>> settings;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    settings.emplace_back(static_cast<uint32_t>(std::stoul(item.substr(0, eq))), std::stod(item.substr(eq + 1)));
  }
  return settings;
}

}  // namespace wincheck
