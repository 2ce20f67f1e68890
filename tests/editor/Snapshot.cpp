// editor-snapshot OUT.png: the editor at the defaults, drawn offscreen.
#include <cstdio>

#include "effect/RuvoTransientShaper.h"
#include "effect/RuvoTransientShaperEditor.h"
#include "gui/IGraphicsCairo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: editor-snapshot OUT.png\n");
    return 2;
  }
  RuvoTransientShaper plug{PlugInstanceInfo{}};
  if (!plug.GetGUI()) plug.AttachEditor(MakeShaperEditor(&plug));
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  if (!gui) return 1;
  gui->DrawDirty();
  if (!gui->WritePNG(argv[1])) {
    std::fprintf(stderr, "editor-snapshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
