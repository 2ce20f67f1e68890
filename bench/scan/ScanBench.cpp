// What a host's plug-in scan costs: load the module, read what it offers,
// unload it. VST3 asks the factory for its class; VST2 has to open an
// effect to read its record.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "platform/vst2/Vst2Interface.h"
#include "platform/vst3/Base.h"

namespace {

intptr_t SilentHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void Vst3Scan(benchmark::State& state) {
  for (auto _ : state) {
    void* library = dlopen(RUVO_VST3_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return state.SkipWithError(dlerror());
    auto entry = reinterpret_cast<vst3::ModuleEntryProc>(dlsym(library, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit"));
    auto get_factory = reinterpret_cast<vst3::GetFactoryProc>(dlsym(library, "GetPluginFactory"));
    entry(library);
    vst3::IPluginFactory* factory = get_factory();
    vst3::PClassInfo info{};
    benchmark::DoNotOptimize(factory->getClassInfo(0, &info));
    factory->release();
    exit();
    dlclose(library);
  }
}
BENCHMARK(Vst3Scan)->Unit(benchmark::kMillisecond);

void Vst2Scan(benchmark::State& state) {
  for (auto _ : state) {
    void* library = dlopen(RUVO_VST2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return state.SkipWithError(dlerror());
    auto main = reinterpret_cast<vst2::VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    vst2::AEffect* effect = main(&SilentHost);
    benchmark::DoNotOptimize(effect->uniqueID);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
  }
}
BENCHMARK(Vst2Scan)->Unit(benchmark::kMillisecond);

}  // namespace
