#pragma once
// The module's factory: one class, the effect, described from its identity
// without building an instance.

#include <string>

#include "kit/IPlugStructs.h"
#include "platform/vst3/Base.h"
#include "platform/vst3/RefCount.h"

// What the factory tells hosts, read once from the effect's identity.
struct FactoryDescription {
  std::string vendor;
  std::string effect_name;
  std::string version;  // "major.minor.revision"
  vst3::Uid class_id{};
};

class PluginFactory final : public vst3::IPluginFactory3 {
 public:
  explicit PluginFactory(FactoryDescription description);
  PluginFactory(const PluginFactory&) = delete;
  PluginFactory& operator=(const PluginFactory&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
  vst3::int32 countClasses() override;
  vst3::tresult getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override;
  vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override;
  vst3::tresult getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override;
  vst3::tresult getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override;
  vst3::tresult setHostContext(vst3::FUnknown* context) override;

 private:
  ~PluginFactory() = default;
  friend vst3::IPluginFactory* AcquireFactory();

  vst3::RefCount refs_;
  FactoryDescription description_;
};

// The class identifier of an effect: two fixed words, then the manufacturer
// and plug-in codes.
vst3::Uid EffectClassId(int32_t manufacturer_code, int32_t unique_code);

// The module's one factory: built on first use, counted afterwards.
vst3::IPluginFactory* AcquireFactory();
