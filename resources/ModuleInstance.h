#pragma once
// The module instance handle Windows passes when it attaches a module: the
// handle the module's own resources (editor pictures) are loaded from.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace win32 {

// One per module: each DLL compiles its own copy of this inline variable.
inline std::atomic<HINSTANCE> g_module_instance{nullptr};

inline void RecordModuleInstance(HINSTANCE instance) { g_module_instance.store(instance); }
inline HINSTANCE ModuleInstance() { return g_module_instance.load(); }

// The recorded handle, else the module this code is linked into (a program
// has no attach call): where the module's resources and window classes live.
inline HINSTANCE ResourceModule() {
  if (HINSTANCE recorded = ModuleInstance()) return recorded;
  static const char inside_this_module = 0;
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&inside_this_module), &self);
  return self;
}

}  // namespace win32

// Every module defines DllMain with this body: record the handle on attach.
// Thread notifications stay on: the statically linked thread runtime keeps
// per-thread data.
#define RUVO_DEFINE_DLLMAIN                                                  \
  extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { \
    if (reason == DLL_PROCESS_ATTACH) win32::RecordModuleInstance(instance); \
    return TRUE;                                                             \
  }
#endif
