// The module's only exported symbols.

#include <mutex>

#include "formats/vst3/PluginFactory.h"

#ifdef _WIN32
#include "resources/ModuleInstance.h"
#define RUVO_EXPORT extern "C" __declspec(dllexport)
#else
#define RUVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
std::mutex g_entry_lock;
int g_entry_count = 0;
void* g_library_handle = nullptr;
}  // namespace

RUVO_EXPORT vst3::IPluginFactory* GetPluginFactory() { return AcquireFactory(); }

#ifdef _WIN32
RUVO_DEFINE_DLLMAIN

// Windows counterparts of ModuleEntry/ModuleExit: the handle comes from the
// attach, not from the host. Hosts that never call them lose nothing.
RUVO_EXPORT bool InitDll() {
  std::lock_guard<std::mutex> lock(g_entry_lock);
  if (g_entry_count++ == 0) g_library_handle = win32::ModuleInstance();
  return true;
}

RUVO_EXPORT bool ExitDll() {
  std::lock_guard<std::mutex> lock(g_entry_lock);
  if (g_entry_count > 0 && --g_entry_count == 0) g_library_handle = nullptr;
  return true;
}
#else
// Hosts may nest entry and exit pairs: only the outermost pair counts.
RUVO_EXPORT bool ModuleEntry(void* library_handle) {
  std::lock_guard<std::mutex> lock(g_entry_lock);
  if (g_entry_count++ == 0) g_library_handle = library_handle;
  return true;
}

RUVO_EXPORT bool ModuleExit() {
  std::lock_guard<std::mutex> lock(g_entry_lock);
  if (g_entry_count == 0) return false;
  if (--g_entry_count == 0) g_library_handle = nullptr;
  return true;
}
#endif
