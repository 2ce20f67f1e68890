// Writes a module's moduleinfo.json from what its factory answers, so the
// listing hosts read without loading the module always matches the module.
//   vst3-moduleinfo MODULE.so OUTPUT.json

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vst3/Base.h"

using namespace vst3;

namespace {

// Turns zero-terminated text into a JSON string, quotes included. The text must not be null; an
// empty one gives a pair of quotes.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
    // characters; they are copied unchanged.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes the 16 identifier bytes in array order as 32 upper-case hex digits.
std::string CidText(const char* cid) {
  std::string out;
  for (int i = 0; i < 16; ++i) {
    char hex[3];
    // The cast prevents sign extension where char is signed: byte F2 would otherwise format as
    // FFFFFFF2 and be cut to FF by the three-byte buffer.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(cid[i]));
    out += hex;
  }
  return out;
}

// Cuts text at each separator and drops empty parts. "Fx|Dynamics" is cut at index 2, the search
// resumes at 3, and the result is "Fx" and "Dynamics"; "Fx|" gives just "Fx".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Takes the file name after the last slash and cuts it at its last ".so", so "build/Gain.so" gives
// "Gain". A name without ".so" is kept whole.
std::string ModuleName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(".so");
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// Loads the module, enters it, queries its factory and writes the listing. Returns 2 for a wrong
// argument count and 1 for the failures detected later.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODULE.so OUTPUT.json\n", argv[0]);
    return 2;
  }
  // RTLD_NOW resolves undefined functions at once, so a missing one is reported here by dlerror
  // and not at a later call.
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(library, "ModuleEntry"));
  auto exit_proc = reinterpret_cast<ModuleExitProc>(dlsym(library, "ModuleExit"));
  auto get_factory = reinterpret_cast<GetFactoryProc>(dlsym(library, "GetPluginFactory"));
  // The entry call stands last in the chain, so the module is entered only when all three symbols
  // were found, its exit among them.
  if (entry == nullptr || exit_proc == nullptr || get_factory == nullptr || !entry(library)) {
    std::fprintf(stderr, "%s lacks the module entry points\n", argv[1]);
    return 1;
  }
  // Stays at failure until the output has been written.
  int status = 1;
  if (IPluginFactory* factory = get_factory()) {
    IPluginFactory2* factory2 = nullptr;
    PFactoryInfo info{};
    // The class records below need the second factory interface; a module that refuses it gets no
    // listing.
    if (factory->queryInterface(IPluginFactory2::iid.data, reinterpret_cast<void**>(&factory2)) == kResultOk &&
        factory->getFactoryInfo(&info) == kResultOk) {
      std::string json = "{\n";
      json += "  \"Name\": " + Quoted(ModuleName(argv[1]).c_str()) + ",\n";
      json += "  \"Version\": ";
      std::string classes;
      std::string version = "\"\"";
      for (int32 i = 0; i < factory2->countClasses(); ++i) {
        PClassInfo2 c{};
        if (factory2->getClassInfo2(i, &c) != kResultOk) continue;
        // The module's version is that of class 0; if that record cannot be read, it stays an
        // empty JSON string.
        if (i == 0) version = Quoted(c.version);
        // Tests the text and not the index, so a skipped first record leaves no stray comma.
        if (!classes.empty()) classes += ",\n";
        classes += "    {\n";
        classes += "      \"CID\": \"" + CidText(c.cid) + "\",\n";
        classes += "      \"Category\": " + Quoted(c.category) + ",\n";
        classes += "      \"Name\": " + Quoted(c.name) + ",\n";
        classes += "      \"Vendor\": " + Quoted(c.vendor) + ",\n";
        classes += "      \"Version\": " + Quoted(c.version) + ",\n";
        classes += "      \"SDKVersion\": " + Quoted(c.sdk_version) + ",\n";
        classes += "      \"Sub Categories\": [";
        const std::vector<std::string> subs = Split(c.sub_categories, '|');
        for (size_t s = 0; s < subs.size(); ++s) classes += (s ? ", " : "") + Quoted(subs[s].c_str());
        classes += "],\n";
        classes += "      \"Class Flags\": " + std::to_string(c.class_flags) + ",\n";
        classes += "      \"Cardinality\": " + std::to_string(c.cardinality) + ",\n";
        classes += "      \"Snapshots\": []\n";
        classes += "    }";
      }
      // The version is known only after the class loop, so it completes the line begun above it,
      // while the class text waits for the end of the document.
      json += version + ",\n";
      json += "  \"Factory Info\": {\n";
      json += "    \"Vendor\": " + Quoted(info.vendor) + ",\n";
      json += "    \"URL\": " + Quoted(info.url) + ",\n";
      json += "    \"E-Mail\": " + Quoted(info.email) + ",\n";
      json += "    \"Flags\": {\n";
      json += std::string("      \"Unicode\": ") + ((info.flags & PFactoryInfo::kUnicode) ? "true" : "false") + ",\n";
      json += std::string("      \"Classes Discardable\": ") +
              ((info.flags & PFactoryInfo::kClassesDiscardable) ? "true" : "false") + ",\n";
      json += std::string("      \"Component Non Discardable\": ") +
              ((info.flags & PFactoryInfo::kComponentNonDiscardable) ? "true" : "false") + "\n";
      json += "    }\n  },\n";
      json += "  \"Compatibility\": [],\n";
      json += "  \"Classes\": [\n" + classes + "\n  ]\n}\n";
      std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
      out << json;
      status = out ? 0 : 1;
      factory2->release();
    }
    factory->release();
  }
  // The factory is released before the module's exit runs, and the library is unloaded last
  // because both calls execute its code.
  exit_proc();
  dlclose(library);
  return status;
}
