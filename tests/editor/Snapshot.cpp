// editor-snapshot [--stereo] [--demo serial|attack-boost] [--scale S] OUT.png:
// the editor drawn offscreen, at the defaults or after 4 s of the demo's
// drum hits processed with the editor open, so its gain trace shows what
// the setting did; at screen scale S (1 when not given). --stereo: the
// linked stereo product's editor after the stereo demo's one-sided hits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect/RuvoTransientShaper.h"
#include "effect/RuvoTransientShaperEditor.h"
#include "gui/IGraphicsCairo.h"
#include "tools/ruvo-render/DemoSignal.h"

namespace {

struct DemoSetting {
  const char* name;
  double slope, threshold;  // on top of "Serial Shaper"
};
// The renderer's demo settings.
constexpr DemoSetting kSettings[] = {{"serial", 2.0, -30.0}, {"attack-boost", 0.7, -38.0}};

void RunDemo(RuvoTransientShaper& plug, const DemoSetting& setting, bool stereo) {
  constexpr int kRate = 44100, kBlock = 512;
  plug.Setup(kRate, kBlock);
  plug.RecallPreset(0);
  plug.SetParameterNormalized(kSlope, plug.GetParam(kSlope)->ToNormalized(setting.slope));
  plug.SetParameterNormalized(kThreshold, plug.GetParam(kThreshold)->ToNormalized(setting.threshold));
  plug.WaitForBackgroundWork();
  plug.OnGUIOpen();
  // One plane per channel.
  std::vector<std::vector<double>> input(1, synthesize_drum_demo(kRate, 4.0));
  if (stereo) {
    const std::vector<double> frames = synthesize_stereo_demo(kRate, 4.0);
    input.assign(2, std::vector<double>(frames.size() / 2));
    for (size_t i = 0; i < frames.size(); ++i) input[i % 2][i / 2] = frames[i];
  }
  std::vector<std::vector<double>> output(input.size(), std::vector<double>(input[0].size()));
  for (size_t done = 0; done < input[0].size(); done += kBlock) {
    const int n = static_cast<int>(std::min<size_t>(kBlock, input[0].size() - done));
    double* ins[] = {input[0].data() + done, input.back().data() + done};
    double* outs[] = {output[0].data() + done, output.back().data() + done};
    plug.Process(ins, outs, n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool stereo = argc > 1 && std::strcmp(argv[1], "--stereo") == 0;
  if (stereo) {
    --argc;
    ++argv;
  }
  const DemoSetting* demo = nullptr;
  double scale = 1.0;
  bool usage = argc < 2;
  for (int i = 1; i + 1 < argc && !usage; i += 2) {
    if (std::strcmp(argv[i], "--demo") == 0) {
      demo = nullptr;
      for (const DemoSetting& s : kSettings)
        if (std::strcmp(argv[i + 1], s.name) == 0) demo = &s;
      usage = !demo;
    } else if (std::strcmp(argv[i], "--scale") == 0) {
      char* end = nullptr;
      scale = std::strtod(argv[i + 1], &end);
      usage = *end != '\0';
    } else {
      usage = true;
    }
  }
  if (usage || argc % 2 != 0) {
    std::fprintf(stderr, "usage: editor-snapshot [--stereo] [--demo serial|attack-boost] [--scale S] OUT.png\n");
    return 2;
  }
  const char* out = argv[argc - 1];
  RuvoTransientShaper plug{PlugInstanceInfo{}, stereo ? MakeStereoPlugIdentity() : MakePlugIdentity()};
  if (!plug.GetGUI()) plug.AttachEditor(MakeShaperEditor(&plug, plug.GainTrace()));
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  if (!gui) return 1;
  if (!gui->SetScale(scale)) {
    std::fprintf(stderr, "editor-snapshot: cannot show the editor at scale %g\n", scale);
    return 2;
  }
  if (demo) RunDemo(plug, *demo, stereo);
  gui->DrawDirty();
  if (!gui->WritePNG(out)) {
    std::fprintf(stderr, "editor-snapshot: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
