/*
 * Tells a host which effect the module holds and builds instances of it. AcquireFactory hands out
 * one shared factory, made on the first request and made anew if asked for after its last release.
 * A description taken from the plug-in's identity answers the class queries, and createInstance is
 * the step that builds an effect. The shared pointer and the count's way to zero are guarded by
 * the same lock, and the two have to stay under it together.
 */
#include "formats/vst3/PluginFactory.h"

#include <memory>
#include <mutex>
#include <new>

#include "formats/vst3/RuvoPlugAdapter.h"
#include "kit/GuardedCall.h"
#include "kit/HostRules.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/Strings.h"

using namespace vst3;

namespace {

// Hosts look for this exact text to recognise a class as an audio effect, so it is not free to
// change.
constexpr const char* kCategory = "Audio Module Class";
// The bar separates the subcategories, which hosts use to sort the effect into their menus.
constexpr const char* kSubCategories = "Fx|Dynamics";
constexpr const char* kSdkVersion = "VST 3.6.0";
constexpr const char* kVendorUrl = "https://harlwick.example";
constexpr const char* kVendorEmail = "support@harlwick.example";
constexpr uint32 kSimpleModeSupported = 1 << 1;

// Guards the factory pointer.
std::mutex& ModuleLock() {
  static std::mutex lock;
  return lock;
}
// Holds no reference of its own: release clears it when the last caller lets go.
PluginFactory* g_factory = nullptr;

}  // namespace

// The first two words are fixed and the last two carry the plug-in's codes. Hosts store this
// identifier in projects, so changing a word or a code makes saved projects lose the effect.
Uid EffectClassId(int32_t manufacturer_code, int32_t unique_code) {
  return Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(manufacturer_code),
                        static_cast<uint32>(unique_code));
}

PluginFactory::PluginFactory(FactoryDescription description) : description_(std::move(description)) {}

tresult PluginFactory::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (AnswerInterface<IPluginFactory3>(this, iid, obj) || AnswerInterface<IPluginFactory2>(this, iid, obj) ||
      AnswerInterface<IPluginFactory>(this, iid, obj))
    return kResultOk;
  if (UidEquals(iid, FUnknown::iid)) {
    addRef();
    *obj = static_cast<FUnknown*>(this);
    return kResultOk;
  }
  return RefuseInterface(obj);
}

uint32 PluginFactory::addRef() { return refs_.Add(); }

uint32 PluginFactory::release() {
  // Dropping the count and clearing g_factory happen under the lock AcquireFactory takes.
  // Otherwise it could find the pointer, add a reference and return a factory that is already
  // being deleted. The lock lives outside the object, so it can still be unlocked after the
  // delete.
  std::lock_guard<std::mutex> lock(ModuleLock());
  const uint32 left = refs_.Drop();
  if (left == 0) {
    if (g_factory == this) g_factory = nullptr;
    delete this;
  }
  return left;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  CopyInto(description_.vendor.c_str(), info->vendor, sizeof info->vendor);
  CopyInto(kVendorUrl, info->url, sizeof info->url);
  CopyInto(kVendorEmail, info->email, sizeof info->email);
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

// One class is enough because component and controller are a single object; the class queries
// accept index 0 alone.
int32 PluginFactory::countClasses() { return 1; }

namespace {
// The fields every class record starts with.
template <class Record>
void FillIdentity(const FactoryDescription& description, Record* info) {
  // The identifier is 16 raw bytes that may contain zeros, so it is copied as memory rather than
  // as text.
  std::memcpy(info->cid, description.class_id.data, sizeof info->cid);
  info->cardinality = kManyInstances;
  CopyInto(kCategory, info->category, sizeof info->category);
}
}  // namespace

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  FillIdentity(description_, info);
  CopyInto(description_.effect_name.c_str(), info->name, sizeof info->name);
  return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  FillIdentity(description_, info);
  CopyInto(description_.effect_name.c_str(), info->name, sizeof info->name);
  info->class_flags = kSimpleModeSupported;
  CopyInto(kSubCategories, info->sub_categories, sizeof info->sub_categories);
  // Validators compare each class's vendor with the factory's.
  CopyInto(description_.vendor.c_str(), info->vendor, sizeof info->vendor);
  CopyInto(description_.version.c_str(), info->version, sizeof info->version);
  CopyInto(kSdkVersion, info->sdk_version, sizeof info->sdk_version);
  return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  FillIdentity(description_, info);
  // The limit here counts characters, not bytes: sizeof on an array of 64 16-bit characters would
  // give 128 and allow writing past its end. The category and subcategories stay 8-bit in this
  // record, so they still use sizeof.
  WidenInto(description_.effect_name.c_str(), info->name, 64);
  info->class_flags = kSimpleModeSupported;
  CopyInto(kSubCategories, info->sub_categories, sizeof info->sub_categories);
  WidenInto(description_.vendor.c_str(), info->vendor, 64);
  WidenInto(description_.version.c_str(), info->version, 64);
  WidenInto(kSdkVersion, info->sdk_version, 64);
  return kResultOk;
}

// Builds the effect, asks it for the wanted interface and then drops the creating reference.
// Whatever goes wrong, the caller finds a null pointer or what queryInterface left there, and an
// exception becomes a result code instead of crossing into the host.
tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  // Despite their string type, cid and iid hold raw identifier bytes, so they are compared as
  // identifiers and not with strcmp.
  if (!UidEquals(cid, description_.class_id)) return kNoInterface;
  IAudioProcessor* processor = nullptr;
  try {
    // Goes through CreateOneAtATime, so instances requested from several threads are not
    // constructed side by side.
    processor = CreateOneAtATime([] { return MakePlug(PlugInstanceInfo{}); });
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
  if (processor == nullptr) return kInternalError;
  // The creator's reference goes; the caller keeps the one it asked for.
  const tresult result = processor->queryInterface(iid, obj);
  // The release comes after the query, which needs the object alive. If the interface was refused,
  // no reference is left and the effect goes away here.
  processor->release();
  return result;
}

tresult PluginFactory::setHostContext(FUnknown*) { return kNotImplemented; }

// Each call hands the caller one reference to release. A later call adds it explicitly, while a
// new factory is returned with the count it was built with.
IPluginFactory* AcquireFactory() {
  std::lock_guard<std::mutex> lock(ModuleLock());
  if (g_factory != nullptr) {
    g_factory->addRef();
    return g_factory;
  }
  return GuardedCall<IPluginFactory*>(nullptr, [] {
    // Names and identifiers come from the identity alone: a scan builds no
    // effect (no filters, no gain table, no editor).
    const PlugIdentity identity = MakePlugIdentity();
    FactoryDescription description;
    description.vendor = identity.manufacturer_name;
    description.effect_name = identity.effect_name;
    description.version = VersionText(identity.version);
    description.class_id = EffectClassId(identity.manufacturer_code, identity.unique_code);
    // g_factory is assigned once construction has succeeded. If anything before that throws, it
    // stays null, the caller gets null and the next call tries again.
    g_factory = new PluginFactory(std::move(description));
    return g_factory;
  });
}
