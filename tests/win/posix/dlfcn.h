#pragma once
// Just enough of the POSIX loader for our Linux test hosts to load modules
// on Windows: the same host code then drives both platforms' modules.

#include <windows.h>

#include <cstdio>

#define RTLD_NOW 2
#define RTLD_LOCAL 0

inline void* dlopen(const char* path, int) { return reinterpret_cast<void*>(LoadLibraryA(path)); }

inline void* dlsym(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

inline int dlclose(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) ? 0 : 1; }

inline char* dlerror() {
  static char text[64];
  std::snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(GetLastError()));
  return text;
}
