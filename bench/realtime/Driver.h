#pragma once
// One module as a host drives it: what its audio thread calls and what its
// GUI thread calls. Each driver owns one instance, created in the
// constructor and destroyed in the destructor.

#include <memory>
#include <string>

namespace realtime {

inline constexpr int kFrames = 64;
inline constexpr double kRate = 48000.0;
// Slope, Softness, Color and Quality: each change rebuilds the gain table.
inline constexpr int kCurveParameters[] = {6, 7, 8, 9};
inline constexpr int kParameterCount = 12;

class Driver {
 public:
  virtual ~Driver() = default;
  // Audio thread: one block of kFrames; with `change` 0 or more, the block
  // carries change number `change` of a curve parameter, as the host
  // delivers automation there.
  virtual void Process(int block, int change) = 0;
  // GUI thread: the editor in `parent` (an X window), its idle/redraw tick,
  // one host call of a busy GUI thread (step picks which), closing it.
  virtual void OpenEditor(unsigned long parent) = 0;
  virtual void Tick() = 0;
  virtual void Busy(int step) = 0;
  virtual void CloseEditor() = 0;
};

std::unique_ptr<Driver> MakeVst3Driver(const std::string& module_path);
std::unique_ptr<Driver> MakeVst2Driver(const std::string& module_path);

// A normalised position that changes from call to call.
inline double Position(int step) { return (step % 29) / 28.0; }

}  // namespace realtime
