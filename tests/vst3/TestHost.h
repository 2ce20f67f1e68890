#pragma once
// A small VST3 host for tests: loads a bundle from disk, creates the effect
// through the factory and drives it only through the binary interface.

#include <memory>
#include <string>
#include <vector>

#include "platform/vst3/Controller.h"
#include "platform/vst3/View.h"

namespace testhost {

using namespace vst3;

// Path of the module inside the bundle under test, and of the linked
// stereo product's module.
std::string ModulePath();
std::string StereoModulePath();

// Owns one reference to an interface.
template <class I>
class Ptr {
 public:
  Ptr() = default;
  explicit Ptr(I* adopted) : p_(adopted) {}
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  Ptr(Ptr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Ptr& operator=(Ptr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ~Ptr() { reset(); }

  // Asks `from` for I; empty when refused.
  template <class From>
  static Ptr Query(From* from) {
    void* obj = nullptr;
    if (from == nullptr || from->queryInterface(I::iid.data, &obj) != kResultOk) return Ptr();
    return Ptr(static_cast<I*>(obj));
  }

  void reset() {
    if (p_ != nullptr) p_->release();
    p_ = nullptr;
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

// The loaded module: dlopen, ModuleEntry, the factory; undone in reverse.
class Module {
 public:
  explicit Module(const std::string& path = ModulePath());
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  void* Symbol(const char* name) const;
  IPluginFactory* factory() const { return factory_; }
  const std::string& error() const { return error_; }

 private:
  void* library_ = nullptr;
  ModuleExitProc exit_ = nullptr;
  IPluginFactory* factory_ = nullptr;
  std::string error_;
};

// Host-side objects live on the test's stack: their counts are only
// recorded, so a test can check that the plug-in returned what it took.
template <class I>
class HostObject : public I {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (UidEquals(iid, I::iid) || UidEquals(iid, FUnknown::iid)) {
      addRef();
      *obj = static_cast<I*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override { return --refs; }
  uint32 refs = 1;
};

class HostApplication : public HostObject<IHostApplication> {
 public:
  explicit HostApplication(std::string name = "Ruvo Test Host") : name_(std::move(name)) {}
  tresult getName(String128 name) override;
  tresult createInstance(TUID, TUID, void** obj) override {
    *obj = nullptr;
    return kNotImplemented;
  }

 private:
  std::string name_;
};

// Bytes in memory. `deliver_limit` caps what reads hand out (a stream that
// ends early); `fail_reads` makes every read report an error.
class MemoryStream : public HostObject<IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  tresult read(void* buffer, int32 num_bytes, int32* num_bytes_read) override;
  tresult write(void* buffer, int32 num_bytes, int32* num_bytes_written) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  void Rewind() { pos_ = 0; }
  int64_t deliver_limit = -1;
  bool fail_reads = false;
  bool fail_writes = false;

 private:
  std::vector<uint8_t> bytes_;
  int64_t pos_ = 0;
};

// Final: deleted through its own type, the interface has no virtual destructor.
class ValueQueue final : public HostObject<IParamValueQueue> {
 public:
  explicit ValueQueue(ParamID id) : id_(id) {}
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return static_cast<int32>(points_.size()); }
  tresult getPoint(int32 index, int32& sample_offset, ParamValue& value) override;
  tresult addPoint(int32 sample_offset, ParamValue value, int32& index) override;

 private:
  ParamID id_;
  std::vector<std::pair<int32, ParamValue>> points_;
};

class ParameterChanges : public HostObject<IParameterChanges> {
 public:
  int32 getParameterCount() override { return static_cast<int32>(queues_.size()); }
  IParamValueQueue* getParameterData(int32 index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;
  // Adds a point to the queue of id (created on first use).
  void Add(ParamID id, int32 offset, ParamValue value);

 private:
  std::vector<std::unique_ptr<ValueQueue>> queues_;
};

// One change of one parameter per block, rewritten in place: what a host's
// audio thread hands over, without allocating.
class OneChange : public HostObject<IParameterChanges> {
 public:
  void Set(ParamID id, ParamValue value) {
    queue_.id = id;
    queue_.value = value;
    active_ = true;
  }
  void Clear() { active_ = false; }
  int32 getParameterCount() override { return active_ ? 1 : 0; }
  IParamValueQueue* getParameterData(int32 index) override { return active_ && index == 0 ? &queue_ : nullptr; }
  IParamValueQueue* addParameterData(const ParamID&, int32&) override { return nullptr; }

 private:
  struct Queue : HostObject<IParamValueQueue> {
    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return 1; }
    tresult getPoint(int32 index, int32& sample_offset, ParamValue& point) override {
      if (index != 0) return kInvalidArgument;
      sample_offset = 0;
      point = value;
      return kResultOk;
    }
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    ParamID id = 0;
    ParamValue value = 0;
  };
  Queue queue_;
  bool active_ = false;
};

struct HandlerCall {
  char kind;  // 'b' begin, 'p' perform, 'e' end, 'r' restart
  ParamID id;
  ParamValue value;
};

class RecordingHandler : public HostObject<IComponentHandler> {
 public:
  tresult beginEdit(ParamID id) override;
  tresult performEdit(ParamID id, ParamValue value) override;
  tresult endEdit(ParamID id) override;
  tresult restartComponent(int32 flags) override;
  std::vector<HandlerCall> calls;
};

// One effect instance seen through all of its interfaces.
struct Effect {
  Ptr<IComponent> component;
  Ptr<IAudioProcessor> processor;
  Ptr<IEditController> controller;
  Ptr<IUnitInfo> units;
};

// The effect's class identifier as the factory lists it.
std::vector<uint8_t> ClassId(IPluginFactory* factory);

// Creates and initialises the effect (component asked for, the rest queried).
Effect CreateEffect(const Module& module, HostApplication* host);

// setupProcessing, the arrangement on both sides (mono unless said),
// setActive(true).
tresult Prepare(Effect& effect, double rate, int32 max_block, int32 sample_size = kSample64, int32 mode = kOffline,
                SpeakerArrangement arrangement = speaker::kMono);

// One block of one vector per channel through `process`, in the setup's
// sample size (double or float).
template <class Sample>
tresult ProcessChannels(Effect& effect, const std::vector<std::vector<Sample>>& in,
                        std::vector<std::vector<Sample>>& out, IParameterChanges* changes = nullptr,
                        int32 mode = kOffline);

// One block of mono audio through `process`, in the setup's sample size.
tresult Process64(Effect& effect, const std::vector<double>& in, std::vector<double>& out,
                  IParameterChanges* changes = nullptr, int32 mode = kOffline);
tresult Process32(Effect& effect, const std::vector<float>& in, std::vector<float>& out,
                  IParameterChanges* changes = nullptr, int32 mode = kOffline);

// Whole signal in blocks of `block` frames (64-bit).
std::vector<double> Render64(Effect& effect, const std::vector<double>& in, int block);

// A deterministic test signal: decaying bursts with sharp onsets.
std::vector<double> Drums(int frames, double rate = 44100.0);

// Controller state bytes.
std::vector<uint8_t> SaveState(Effect& effect);

std::string Text(const char16_t* text);
std::u16string Wide(const std::string& text);

}  // namespace testhost
