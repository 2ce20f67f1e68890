#pragma once
// A small LV2 host on lilv: loads the built bundle, instantiates the plug-in
// with a URID map (and optionally a block length option), owns the control
// port values and drives run, state and presets as hosts do.

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2test {

// URIs to integers, as a host's map does.
class UridMap {
 public:
  UridMap();
  LV2_URID Map(const char* uri);
  const char* Unmap(LV2_URID urid) const;
  LV2_URID_Map* MapFeature() { return &map_; }
  LV2_URID_Unmap* UnmapFeature() { return &unmap_; }

 private:
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
};

// The world with only our bundle loaded; one per test.
class LilvHost {
 public:
  // The mono bundle unless told another bundle and plug-in URI.
  explicit LilvHost(const char* bundle = nullptr, const char* plugin_uri = nullptr);
  ~LilvHost();
  LilvHost(const LilvHost&) = delete;
  LilvHost& operator=(const LilvHost&) = delete;

  LilvWorld* World() const { return world_; }
  const LilvPlugin* Plugin() const { return plugin_; }
  UridMap& Urids() { return urids_; }
  // The plug-in's state property: its URI and "#state".
  const std::string& StateKey() const { return state_key_; }
  uint32_t PortIndex(const char* symbol) const;
  uint32_t NumPorts() const;
  // The preset URIs lilv finds for the plug-in, by label.
  std::map<std::string, std::string> Presets() const;

 private:
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  std::string state_key_;
  UridMap urids_;
};

// One plug-in instance with the host's port memory: every control port holds
// its default and is connected, audio goes through Process.
class Instance {
 public:
  // max_block > 0 offers bufsz:maxBlockLength through the options feature;
  // without_map instantiates with no features at all.
  Instance(LilvHost& host, double rate, int max_block = 0, bool without_map = false);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Valid() const { return instance_ != nullptr; }
  LilvInstance* Raw() const { return instance_; }
  float& Control(const char* symbol);
  float& ControlAt(uint32_t port) { return controls_[port]; }

  void Activate() { lilv_instance_activate(instance_); }
  void Deactivate() { lilv_instance_deactivate(instance_); }
  // Runs input through in blocks cycling through the sizes given.
  std::vector<float> Process(const std::vector<float>& input, const std::vector<uint32_t>& blocks);
  // One run on buffers the caller connected (nullptr disconnects).
  void RunOn(const float* in, float* out, uint32_t frames);
  // One run of one vector per channel, on the ports in_1, in_2, ... (or in
  // and out for one channel).
  std::vector<std::vector<float>> ProcessChannels(const std::vector<std::vector<float>>& input);

  // State through lilv, the way hosts save and restore it: the property and
  // the port values.
  LilvState* SaveState();
  void RestoreState(const LilvState* state);
  // The state interface itself, for properties lilv would never hand over.
  const LV2_State_Interface* StateInterface() const;
  // The bytes of our property in a fresh save, empty when it fails.
  std::vector<uint8_t> StateBytes();
  // Calls restore with one property of the given bytes, type and key.
  LV2_State_Status RestoreBytes(const void* data, size_t size, LV2_URID type, LV2_URID key = 0);

 private:
  LilvHost& host_;
  LilvInstance* instance_ = nullptr;
  std::vector<float> controls_;
  LV2_Feature map_feature_;
  LV2_Feature unmap_feature_;
  LV2_Feature options_feature_;
  std::vector<LV2_Options_Option> options_;
  int32_t block_length_ = 0;
  std::vector<const LV2_Feature*> features_;
};

inline constexpr const char* kPluginUri = "https://harlwick.example/plugins/RuvoTransientShaper";
inline constexpr const char* kStateKey = "https://harlwick.example/plugins/RuvoTransientShaper#state";
// The linked stereo product's bundle and URI.
inline constexpr const char* kStereoBundle = RUVO_LV2_STEREO_BUNDLE_PATH;
inline constexpr const char* kStereoPluginUri = "https://harlwick.example/plugins/RuvoTransientShaperStereo";

// The parameter symbols in parameter order.
extern const char* const kSymbols[12];

}  // namespace lv2test
