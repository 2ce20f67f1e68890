/*
 * Lets the tests drive the built plug-in as a host would. LilvHost loads one bundle into a lilv
 * world, finds the plug-in there and owns the URID map; Instance borrows that host, instantiates
 * the plug-in and holds the control values its ports point at. Audio buffers are connected by port
 * symbol just before a run. State takes two routes: through lilv, with callbacks that read and
 * write the port values, or straight through the plug-in's state interface with callbacks that
 * carry a single property. URIDs mean something only within the host that mapped them, and a host
 * must outlive its instances.
 */
#include "tests/lv2/LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lv2test {

const char* const kSymbols[12] = {"power", "attack",   "attack_ratio", "release", "release_ratio", "threshold",
                                  "slope", "softness", "color",        "quality", "makeup_gain",   "dry_wet"};

namespace {

LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->Map(uri); }
const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridMap*>(handle)->Unmap(urid); }

// Lives on the stack of SaveState or RestoreState, so the port callbacks may use it only during
// that one lilv call.
struct PortContext {
  Instance* instance;
  LilvHost* host;
};

const void* GetPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto* c = static_cast<PortContext*>(user);
  *size = sizeof(float);
  *type = c->host->Urids().Map(LV2_ATOM__Float);
  // Points straight into the instance's control memory, so nothing is copied here; an unknown
  // symbol throws from PortIndex.
  return &c->instance->Control(symbol);
}

void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* c = static_cast<PortContext*>(user);
  // A value of another type or size is ignored and the port keeps what it had.
  if (size == sizeof(float) && type == c->host->Urids().Map(LV2_ATOM__Float))
    std::memcpy(&c->instance->Control(symbol), value, sizeof(float));
}

// Borrows the bytes given to RestoreBytes, which must stay alive until restore returns.
struct OneProperty {
  LV2_URID key, type;
  const void* data;
  size_t size;
};

const void* RetrieveOne(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* p = static_cast<OneProperty*>(handle);
  // Any other key looks like a property missing from the state.
  if (key != p->key) return nullptr;
  *size = p->size;
  *type = p->type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return p->data;
}

// Key 0 is no URID that Map hands out, so a save that stores nothing fails the key check in
// StateBytes.
struct Stored {
  LV2_URID key = 0, type = 0;
  std::vector<uint8_t> bytes;
};

LV2_State_Status StoreOne(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                          uint32_t) {
  auto* s = static_cast<Stored*>(handle);
  // A second property would overwrite the first: only the last one stored is kept.
  s->key = key;
  s->type = type;
  s->bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
  return LV2_STATE_SUCCESS;
}

}  // namespace

// Both features carry this object's address as their handle, so the map must stay where it was
// built.
UridMap::UridMap() : map_{this, MapUri}, unmap_{this, UnmapUri} {}

LV2_URID UridMap::Map(const char* uri) {
  const auto at = std::find(uris_.begin(), uris_.end(), uri);
  // LV2 reserves URID 0 for "none", so ids are the position plus one: the first URI gets 1, the
  // second 2, and a repeated URI gets its old id back.
  if (at != uris_.end()) return static_cast<LV2_URID>(at - uris_.begin() + 1);
  uris_.push_back(uri);
  return static_cast<LV2_URID>(uris_.size());
}

const char* UridMap::Unmap(LV2_URID urid) const {
  return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

LilvHost::LilvHost(const char* bundle_path, const char* plugin_uri) {
  world_ = lilv_world_new();
  // lilv expects a bundle URI to end in a slash, as it names a directory.
  const std::string folder = std::string(bundle_path ? bundle_path : RUVO_LV2_BUNDLE_PATH) + "/";
  LilvNode* bundle = lilv_new_file_uri(world_, nullptr, folder.c_str());
  lilv_world_load_bundle(world_, bundle);
  lilv_node_free(bundle);
  if (!plugin_uri) plugin_uri = kPluginUri;
  state_key_ = std::string(plugin_uri) + "#state";
  LilvNode* uri = lilv_new_uri(world_, plugin_uri);
  // The plug-in belongs to the world and is not freed on its own.
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
  if (!plugin_) throw std::runtime_error("the bundle does not describe the plug-in");
}

LilvHost::~LilvHost() { lilv_world_free(world_); }

// Throws on an unknown symbol, so a misspelt port stops the test and never yields a wrong index.
uint32_t LilvHost::PortIndex(const char* symbol) const {
  LilvNode* s = lilv_new_string(world_, symbol);
  const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, s);
  lilv_node_free(s);
  if (!port) throw std::runtime_error(std::string("no port ") + symbol);
  return lilv_port_get_index(plugin_, port);
}

uint32_t LilvHost::NumPorts() const { return lilv_plugin_get_num_ports(plugin_); }

std::map<std::string, std::string> LilvHost::Presets() const {
  std::map<std::string, std::string> out;
  LilvNode* preset_class = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(plugin_, preset_class);
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    // A preset's label usually sits in a file of its own, which has to be loaded before the query
    // below can find it.
    lilv_world_load_resource(world_, preset);
    LilvNode* name = lilv_world_get(world_, preset, label, nullptr);
    if (name) out[lilv_node_as_string(name)] = lilv_node_as_uri(preset);
    lilv_node_free(name);
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(preset_class);
  return out;
}

// Features and options point at members of this object, and the ports at controls_, which is why
// an Instance cannot be copied.
Instance::Instance(LilvHost& host, double rate, int max_block, bool without_map) : host_(host) {
  map_feature_ = {LV2_URID__map, host.Urids().MapFeature()};
  unmap_feature_ = {LV2_URID__unmap, host.Urids().UnmapFeature()};
  if (!without_map) {
    features_.push_back(&map_feature_);
    features_.push_back(&unmap_feature_);
  }
  // Options name their keys and types by URID, so they are left out together with the map.
  if (max_block > 0 && !without_map) {
    block_length_ = max_block;
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, host.Urids().Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                        host.Urids().Map(LV2_ATOM__Int), &block_length_});
    // The zeroed entry ends the option list. The data pointer is taken only after both pushes,
    // since a push may move the array.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    options_feature_ = {LV2_OPTIONS__options, options_.data()};
    features_.push_back(&options_feature_);
  }
  features_.push_back(nullptr);
  instance_ = lilv_plugin_instantiate(host.Plugin(), rate, features_.data());
  // A refused instantiation leaves controls_ empty and Valid() false.
  if (!instance_) return;

  const uint32_t n = host.NumPorts();
  // One slot for each port, audio included, so a port index is also the index here. The plug-in
  // keeps the addresses, so the vector must not be resized later.
  controls_.assign(n, 0.0f);
  std::vector<float> defaults(n, 0.0f);
  lilv_plugin_get_port_ranges_float(host.Plugin(), nullptr, nullptr, defaults.data());
  LilvNode* control = lilv_new_uri(host.World(), LV2_CORE__ControlPort);
  for (uint32_t p = 0; p < n; ++p) {
    if (!lilv_port_is_a(host.Plugin(), lilv_plugin_get_port_by_index(host.Plugin(), p), control)) continue;
    controls_[p] = defaults[p];
    lilv_instance_connect_port(instance_, p, &controls_[p]);
  }
  lilv_node_free(control);
}

Instance::~Instance() {
  if (instance_) lilv_instance_free(instance_);
}

float& Instance::Control(const char* symbol) { return controls_.at(host_.PortIndex(symbol)); }

void Instance::RunOn(const float* in, float* out, uint32_t frames) {
  // Buffers are connected anew for each run, and a null pointer goes through as a disconnected
  // port. LV2 takes ports as non-const pointers, hence the cast.
  lilv_instance_connect_port(instance_, host_.PortIndex("in"), const_cast<float*>(in));
  lilv_instance_connect_port(instance_, host_.PortIndex("out"), out);
  lilv_instance_run(instance_, frames);
}

std::vector<std::vector<float>> Instance::ProcessChannels(const std::vector<std::vector<float>>& input) {
  // The filler makes samples the plug-in leaves unwritten stand out from silence. Every channel
  // must be as long as the first, whose length sets the frame count.
  std::vector<std::vector<float>> out(input.size(), std::vector<float>(input.empty() ? 0 : input[0].size(), -12345.0f));
  for (size_t c = 0; c < input.size(); ++c) {
    std::string in_symbol = "in", out_symbol = "out";
    if (input.size() > 1) {
      const std::string number = std::to_string(c + 1);
      for (std::string* symbol : {&in_symbol, &out_symbol}) *symbol += '_' + number;
    }
    lilv_instance_connect_port(instance_, host_.PortIndex(in_symbol.c_str()), const_cast<float*>(input[c].data()));
    lilv_instance_connect_port(instance_, host_.PortIndex(out_symbol.c_str()), out[c].data());
  }
  lilv_instance_run(instance_, static_cast<uint32_t>(out.empty() ? 0 : out[0].size()));
  return out;
}

std::vector<float> Instance::Process(const std::vector<float>& input, const std::vector<uint32_t>& blocks) {
  std::vector<float> out(input.size(), -12345.0f);
  size_t done = 0;
  for (size_t k = 0; done < input.size(); ++k) {
    // With 5000 samples and blocks {1, 64, 4097, 13}, the first round covers 4175, then come 1, 64
    // and a last block cut to 760. The block list must not be empty or hold only zeros, or the
    // loop cannot advance.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blocks[k % blocks.size()], input.size() - done));
    RunOn(input.data() + done, out.data() + done, n);
    done += n;
  }
  return out;
}

// The caller owns the result and releases it with lilv_state_free.
LilvState* Instance::SaveState() {
  PortContext context{this, &host_};
  return lilv_state_new_from_instance(host_.Plugin(), instance_, host_.Urids().MapFeature(), nullptr, nullptr, nullptr,
                                      nullptr, GetPortValue, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                      features_.data());
}

void Instance::RestoreState(const LilvState* state) {
  PortContext context{this, &host_};
  lilv_state_restore(state, instance_, SetPortValue, &context, 0, features_.data());
}

const LV2_State_Interface* Instance::StateInterface() const {
  return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}

std::vector<uint8_t> Instance::StateBytes() {
  Stored stored;
  const LV2_State_Interface* state = StateInterface();
  if (!state ||
      state->save(lilv_instance_get_handle(instance_), StoreOne, &stored, 0, features_.data()) != LV2_STATE_SUCCESS)
    return {};
  // A property saved under another key or type counts as a failed save.
  if (stored.key != host_.Urids().Map(host_.StateKey().c_str()) || stored.type != host_.Urids().Map(LV2_ATOM__Chunk))
    return {};
  return stored.bytes;
}

LV2_State_Status Instance::RestoreBytes(const void* data, size_t size, LV2_URID type, LV2_URID key) {
  // Key 0 stands for the plug-in's own state key; another key lets a test offer a property the
  // plug-in does not know.
  OneProperty p{key ? key : host_.Urids().Map(host_.StateKey().c_str()), type, data, size};
  return StateInterface()->restore(lilv_instance_get_handle(instance_), RetrieveOne, &p, 0, features_.data());
}

}  // namespace lv2test
