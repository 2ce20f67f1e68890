// Our modules against mono compressors installed from Debian, in one
// process: our LV2 module against the LV2 compressors in one lilv host, our
// VST2 module against a VST2 compressor in the tests' VST2 host. The same
// drum-like float input and block sizes for all, every parameter at its
// default, flush-to-zero set on the calling thread as hosts do.
//
//   peer_bench [--lv2 BUNDLE_DIR] [--vst2 MODULE] [--ours] [--block N] [--turns N]
//
// --lv2 and --vst2 measure our modules built elsewhere (an older tree, say)
// against the same peers. For a profiler: --ours leaves the peers out,
// --block runs only blocks of N frames, --turns sets how many turns (a
// longer run gives more samples). Timings are noisy on a shared machine: each
// plug-in runs the whole signal in turns with the others, and the fastest
// turn of each counts, so that load from elsewhere falls on all alike.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/vst2/VstTestHost.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kMaxBlock = 4096;
constexpr int kFrames = 1 << 17;
constexpr int kDefaultTurns = 15;

struct Peer {
  const char* label;
  const char* bundle;  // a folder path ending in '/'; ours is given at run time
  const char* uri;
};

const Peer kOursLv2 = {"RuvoTransientShaper (LV2)", "", "https://harlwick.example/plugins/RuvoTransientShaper"};
const Peer kLv2Peers[] = {
    {"Calf Mono Compressor", "/usr/lib/lv2/calf.lv2/", "http://calf.sourceforge.net/plugins/MonoCompressor"},
    {"ZamComp", "/usr/lib/lv2/ZamComp.lv2/", "urn:zamaudio:ZamComp"},
    {"a-comp (mono)", "/usr/lib/lv2/a-comp.lv2/", "urn:ardour:a-comp"},
};

struct Vst2Module {
  const char* label;
  const char* path;
};
const char* const kOursVst2Label = "RuvoTransientShaper (VST2)";
const Vst2Module kVst2Peers[] = {{"LSP Compressor Mono (VST2)", "/usr/lib/vst/lsp-plugins/compressor-mono.so"}};

// What a turn runs: one instance on the whole signal.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual bool Valid() const = 0;
  virtual const char* Label() const = 0;
  // Nanoseconds per sample for the whole signal in blocks of block frames.
  double Pass(const std::vector<float>& in, int block) {
    const auto start = std::chrono::steady_clock::now();
    for (int pos = 0; pos + block <= kFrames; pos += block) Run(in.data() + pos, block);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(kFrames - kFrames % block);
  }

 protected:
  virtual void Run(const float* in, int frames) = 0;
};

// Drum-like material: decaying noise hits every 250 ms over a quiet bed
// (the effect benchmark's, in float).
std::vector<float> Drums() {
  std::vector<float> x(kFrames);
  uint32_t seed = 7u;
  for (int i = 0; i < kFrames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    const double t = static_cast<double>(i % 11025) / kRate;
    x[i] = static_cast<float>(noise * (0.6 * std::exp(-t / 0.04) + 0.02));
  }
  return x;
}

// URIs to integers for the plug-ins that ask.
class Urids {
 public:
  Urids() : map_{this, &Urids::MapThunk} {}
  LV2_URID_Map* Map() { return &map_; }
  LV2_URID Of(const char* uri) { return MapThunk(this, uri); }

 private:
  static LV2_URID MapThunk(LV2_URID_Map_Handle handle, const char* uri) {
    auto& uris = static_cast<Urids*>(handle)->uris_;
    for (size_t i = 0; i < uris.size(); ++i)
      if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
  }
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
};

// One instance with every port connected: the first audio input and output
// to the signal, other audio inputs to silence, controls at their defaults.
class Lv2Plugin : public Subject {
 public:
  Lv2Plugin(LilvWorld* world, const Peer& peer, Urids& urids) : label_(peer.label) {
    LilvNode* uri = lilv_new_uri(world, peer.uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (!plugin) return;
    block_length_ = kMaxBlock;
    options_ = {{LV2_OPTIONS_INSTANCE, 0, urids.Of(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                 urids.Of(LV2_ATOM__Int), &block_length_},
                {LV2_OPTIONS_INSTANCE, 0, urids.Of(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t),
                 urids.Of(LV2_ATOM__Int), &block_length_},
                {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    map_feature_ = {LV2_URID__map, urids.Map()};
    options_feature_ = {LV2_OPTIONS__options, options_.data()};
    bounded_feature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&map_feature_, &options_feature_, &bounded_feature_, nullptr};
    instance_ = lilv_plugin_instantiate(plugin, kRate, features);
    if (!instance_) return;
    Connect(world, plugin);
    lilv_instance_activate(instance_);
  }
  ~Lv2Plugin() override {
    if (!instance_) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  Lv2Plugin(const Lv2Plugin&) = delete;
  Lv2Plugin& operator=(const Lv2Plugin&) = delete;

  bool Valid() const override { return instance_ && in_port_ >= 0 && out_port_ >= 0; }
  const char* Label() const override { return label_; }

 protected:
  void Run(const float* in, int frames) override {
    lilv_instance_connect_port(instance_, static_cast<uint32_t>(in_port_), const_cast<float*>(in));
    lilv_instance_connect_port(instance_, static_cast<uint32_t>(out_port_), out_.data());
    lilv_instance_run(instance_, static_cast<uint32_t>(frames));
  }

 private:
  void Connect(LilvWorld* world, const LilvPlugin* plugin) {
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    const uint32_t n = lilv_plugin_get_num_ports(plugin);
    controls_.assign(n, 0.0f);
    silence_.assign(kMaxBlock, 0.0f);
    out_.assign(kMaxBlock, 0.0f);
    spare_.assign(n, std::vector<float>(kMaxBlock, 0.0f));
    for (uint32_t i = 0; i < n; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      const bool is_input = lilv_port_is_a(plugin, port, input);
      void* where = spare_[i].data();  // atom, CV and extra outputs: room of their own
      if (lilv_port_is_a(plugin, port, control)) {
        LilvNode* def = nullptr;
        lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
        controls_[i] = def ? lilv_node_as_float(def) : 0.0f;
        lilv_node_free(def);
        where = &controls_[i];
      } else if (lilv_port_is_a(plugin, port, audio) && is_input) {
        if (in_port_ < 0)
          in_port_ = static_cast<int>(i);
        else
          where = silence_.data();
      } else if (lilv_port_is_a(plugin, port, audio) && out_port_ < 0) {
        out_port_ = static_cast<int>(i);
        where = out_.data();
      }
      lilv_instance_connect_port(instance_, i, where);
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
  }

  const char* label_;
  LilvInstance* instance_ = nullptr;
  int in_port_ = -1, out_port_ = -1;
  int32_t block_length_ = 0;
  std::vector<LV2_Options_Option> options_;
  LV2_Feature map_feature_{}, options_feature_{}, bounded_feature_{};
  std::vector<float> controls_, silence_, out_;
  std::vector<std::vector<float>> spare_;
};

// A VST2 effect with one input and one output, started at the largest block.
class Vst2Plugin : public Subject {
 public:
  explicit Vst2Plugin(const Vst2Module& module) : label_(module.label), module_(module.path) {
    if (!module_.Loaded()) return;
    effect_ = std::make_unique<vst2test::Effect>(host_, module_.EntryPoint());
    if (!*effect_ || effect_->record()->numInputs < 1 || effect_->record()->numOutputs < 1) {
      effect_.reset();
      return;
    }
    effect_->Start(static_cast<float>(kRate), kMaxBlock);
    silence_.assign(kMaxBlock, 0.0f);
    outputs_.assign(static_cast<size_t>(effect_->record()->numOutputs), std::vector<float>(kMaxBlock, 0.0f));
  }
  bool Valid() const override { return effect_ != nullptr; }
  const char* Label() const override { return label_; }

 protected:
  void Run(const float* in, int frames) override {
    vst2::AEffect* e = effect_->record();
    float* ins[8] = {const_cast<float*>(in)};
    float* outs[8] = {};
    for (int c = 1; c < std::min(e->numInputs, 8); ++c) ins[c] = silence_.data();
    for (int c = 0; c < std::min(e->numOutputs, 8); ++c) outs[c] = outputs_[static_cast<size_t>(c)].data();
    // The test host records every callback: kept from growing, its record
    // costs a store per call instead of an allocation now and then.
    host_.ClearCalls();
    e->processReplacing(e, ins, outs, frames);
  }

 private:
  const char* label_;
  vst2test::LoadedModule module_;
  vst2test::TestHost host_;
  std::unique_ptr<vst2test::Effect> effect_;
  std::vector<float> silence_;
  std::vector<std::vector<float>> outputs_;
};

void LoadBundle(LilvWorld* world, const char* path) {
  LilvNode* bundle = lilv_new_file_uri(world, nullptr, path);
  lilv_world_load_bundle(world, bundle);
  lilv_node_free(bundle);
}

// Our module first, then the peers that load.
struct Group {
  std::vector<std::unique_ptr<Subject>> subjects;
  void Add(std::unique_ptr<Subject> s, bool ours) {
    if (s->Valid())
      subjects.push_back(std::move(s));
    else if (ours)
      std::fprintf(stderr, "%s did not load\n", s->Label()), std::exit(1);
    else
      std::printf("%s: not installed or not loadable (scripts/deps.sh --test installs it)\n", s->Label());
  }
};

// What a run measures: the block sizes and the number of turns.
struct Plan {
  std::vector<int> blocks = {32, 64, 512, 4096};
  int turns = kDefaultTurns;
  // Where a block size sits in blocks, -1 when it is not measured.
  int Column(int block) const {
    const auto it = std::find(blocks.begin(), blocks.end(), block);
    return it == blocks.end() ? -1 : static_cast<int>(it - blocks.begin());
  }
};

// Best time per sample per subject and block size, all subjects in turns.
std::vector<std::vector<double>> Measure(const Plan& plan, Group& group, const std::vector<float>& in) {
  std::vector<std::vector<double>> best(group.subjects.size(), std::vector<double>(plan.blocks.size(), HUGE_VAL));
  for (size_t b = 0; b < plan.blocks.size(); ++b)
    for (int turn = 0; turn < plan.turns; ++turn)
      for (size_t p = 0; p < group.subjects.size(); ++p)
        best[p][b] = std::min(best[p][b], group.subjects[p]->Pass(in, plan.blocks[b]));
  return best;
}

// The ratios print only when both of their block sizes were measured.
void Report(const Plan& plan, const Group& group, const std::vector<std::vector<double>>& best) {
  const int col32 = plan.Column(32), col64 = plan.Column(64), col512 = plan.Column(512);
  const bool ratio = col32 >= 0 && col512 >= 0;
  std::printf("\n%-28s", "ns per sample");
  for (int block : plan.blocks) std::printf(" %8d", block);
  std::printf(ratio ? "   32/512\n" : "\n");
  for (size_t p = 0; p < group.subjects.size(); ++p) {
    std::printf("%-28s", group.subjects[p]->Label());
    for (double t : best[p]) std::printf(" %8.2f", t);
    if (ratio) {
      const double r = best[p][col32] / best[p][col512];
      std::printf("   %6.3f%s", r, p == 0 ? (r <= 1.15 ? "  (target <= 1.15 met)" : "  (target <= 1.15 NOT MET)") : "");
    }
    std::printf("\n");
  }
  for (size_t p = 1; col64 >= 0 && col512 >= 0 && p < group.subjects.size(); ++p) {
    const double at64 = best[0][col64] / best[p][col64], at512 = best[0][col512] / best[p][col512];
    std::printf("  ours / %-26s block 64: %.3f (<= 0.45 %s)   block 512: %.3f (<= 0.40 %s)\n",
                group.subjects[p]->Label(), at64, at64 <= 0.45 ? "met" : "NOT MET", at512,
                at512 <= 0.40 ? "met" : "NOT MET");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string bundle = RUVO_LV2_BUNDLE_PATH, vst2_module = RUVO_VST2_MODULE_PATH;
  Plan plan;
  bool peers = true;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const int number = value ? std::atoi(value) : 0;
    if (flag == "--ours") {
      peers = false;
      continue;
    }
    if (value && flag == "--lv2") {
      bundle = value;
    } else if (value && flag == "--vst2") {
      vst2_module = value;
    } else if (flag == "--block" && number > 0 && number <= kMaxBlock) {
      plan.blocks = {number};
    } else if (flag == "--turns" && number > 0) {
      plan.turns = number;
    } else {
      std::fprintf(stderr, "usage: %s [--lv2 BUNDLE_DIR] [--vst2 MODULE] [--ours] [--block N (1..%d)] [--turns N]\n",
                   argv[0], kMaxBlock);
      return 2;
    }
    ++i;
  }
  std::printf("ours: %s and %s\n", bundle.c_str(), vst2_module.c_str());
  // As hosts run their audio threads: subnormal results flush to zero.
  _mm_setcsr(_mm_getcsr() | 0x8040);
  LilvWorld* world = lilv_world_new();
  LoadBundle(world, (bundle + "/").c_str());
  if (peers)
    for (const Peer& peer : kLv2Peers) LoadBundle(world, peer.bundle);
  Urids urids;
  Group lv2, vst2;
  lv2.Add(std::make_unique<Lv2Plugin>(world, kOursLv2, urids), true);
  if (peers)
    for (const Peer& peer : kLv2Peers) lv2.Add(std::make_unique<Lv2Plugin>(world, peer, urids), false);
  vst2.Add(std::make_unique<Vst2Plugin>(Vst2Module{kOursVst2Label, vst2_module.c_str()}), true);
  if (peers)
    for (const Vst2Module& module : kVst2Peers) vst2.Add(std::make_unique<Vst2Plugin>(module), false);

  const std::vector<float> drums = Drums();
  const auto lv2_best = Measure(plan, lv2, drums);
  const auto vst2_best = Measure(plan, vst2, drums);
  std::printf("\nFloat drums at 44.1 kHz, best of %d turns of %d samples each, the plug-ins of a format in turns:\n",
              plan.turns, kFrames);
  Report(plan, lv2, lv2_best);
  Report(plan, vst2, vst2_best);
  lv2.subjects.clear();
  lilv_world_free(world);
  return 0;
}
