// The module as a host first meets it: entry points, factory, class,
// instance creation and the interface rules.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/vst3/TestHost.h"

using namespace testhost;

namespace {

// The same sixteen bytes stand as hex digits in the CID text that ModuleInfoDescribesTheSameClass
// looks for, so the two must change together.
const uint8_t kClassIdBytes[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                   'H',  'w',  'c',  'k',  'R',  'v',  't',  's'};

// GoogleTest builds a new fixture object for every test, so each one starts with its own Module
// and the counts that go with it.
class ModuleTest : public ::testing::Test {
 protected:
  Module module;
};

TEST_F(ModuleTest, LoadsAndExportsTheThreeEntryPoints) {
  ASSERT_EQ(module.error(), "");
  for (const char* name : {"GetPluginFactory", "ModuleEntry", "ModuleExit"})
    EXPECT_NE(module.Symbol(name), nullptr) << name;
  // Nothing of the implementation is visible.
  for (const char* name : {"MakePlug", "AcquireFactory", "InitDll", "ExitDll"})
    EXPECT_EQ(module.Symbol(name), nullptr) << name;
}

TEST_F(ModuleTest, NestedEntryAndExitPairsAreCounted) {
  auto entry = reinterpret_cast<ModuleEntryProc>(module.Symbol("ModuleEntry"));
  auto exit_proc = reinterpret_cast<ModuleExitProc>(module.Symbol("ModuleExit"));
  // Both symbols are checked before use because calling a null function pointer would crash the
  // run instead of failing the test.
  ASSERT_TRUE(entry && exit_proc);
  // The count starts at 1 from the Module's own entry. This call makes it 2, the two exits bring
  // it to 1 and 0, the third exit is refused, and the last entry restores 1.
  EXPECT_TRUE(entry(nullptr));
  EXPECT_TRUE(exit_proc());
  EXPECT_TRUE(exit_proc());     // the Module's own entry
  EXPECT_FALSE(exit_proc());    // one exit too many is refused
  EXPECT_TRUE(entry(nullptr));  // balance again for the Module's destructor
}

TEST_F(ModuleTest, FactoryIsSharedAndCounted) {
  auto get_factory = reinterpret_cast<GetFactoryProc>(module.Symbol("GetPluginFactory"));
  // Each call to the entry point hands out a counted reference, which this test has to give back
  // itself.
  IPluginFactory* again = get_factory();
  EXPECT_EQ(again, module.factory());
  // One reference belongs to the Module and one came from get_factory, so addRef reports 3. The
  // two releases drop this extra one and then the one from get_factory, leaving the Module's.
  EXPECT_EQ(again->addRef(), 3u);
  EXPECT_EQ(again->release(), 2u);
  EXPECT_EQ(again->release(), 1u);
}

TEST_F(ModuleTest, FactoryInfoNamesTheVendorWithUnicodeStrings) {
  PFactoryInfo info{};
  ASSERT_EQ(module.factory()->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Harlwick");
  EXPECT_EQ(info.flags, 0x10);
  // The exact url and email are not pinned. Because info starts zeroed, a field the factory leaves
  // unwritten has length 0 and fails here.
  EXPECT_NE(std::strlen(info.url), 0u);
  EXPECT_NE(std::strlen(info.email), 0u);
  EXPECT_EQ(module.factory()->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(ModuleTest, TheOneClassHasTheListedIdentifierBytes) {
  // The index checks below depend on this count: with one class, 0 is the only valid index and 1
  // is the first one refused.
  ASSERT_EQ(module.factory()->countClasses(), 1);
  PClassInfo info{};
  ASSERT_EQ(module.factory()->getClassInfo(0, &info), kResultOk);
  // Compared as raw memory because the identifier contains a zero byte, at which a string
  // comparison would stop.
  EXPECT_EQ(std::memcmp(info.cid, kClassIdBytes, 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "RuvoTransientShaper");
  for (int32 index : {-1, 1, 1000}) EXPECT_EQ(module.factory()->getClassInfo(index, &info), kInvalidArgument);
}

TEST_F(ModuleTest, ExtendedClassInfoInBothStringForms) {
  // The extended descriptions are reached by querying the same factory object; an empty Ptr means
  // the interface was refused, which the ASSERT below catches.
  auto factory2 = Ptr<IPluginFactory2>::Query(module.factory());
  auto factory3 = Ptr<IPluginFactory3>::Query(module.factory());
  ASSERT_TRUE(factory2 && factory3);
  PClassInfo2 info{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kClassIdBytes, 16), 0);
  EXPECT_EQ(info.class_flags, 2u);
  EXPECT_STREQ(info.sub_categories, "Fx|Dynamics");
  EXPECT_STREQ(info.vendor, "Harlwick");  // the factory's vendor
  EXPECT_STREQ(info.version, "1.0.0");
  EXPECT_STREQ(info.sdk_version, "VST 3.6.0");
  EXPECT_EQ(factory2->getClassInfo2(1, &info), kInvalidArgument);

  // In the wide form name, vendor, version and SDK version are converted with Text before
  // comparing, while category and sub categories are still plain char strings.
  PClassInfoW wide{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(std::memcmp(wide.cid, kClassIdBytes, 16), 0);
  EXPECT_EQ(Text(wide.name), "RuvoTransientShaper");
  EXPECT_STREQ(wide.category, "Audio Module Class");
  EXPECT_STREQ(wide.sub_categories, "Fx|Dynamics");
  EXPECT_EQ(Text(wide.vendor), "Harlwick");
  EXPECT_EQ(Text(wide.version), "1.0.0");
  EXPECT_EQ(Text(wide.sdk_version), "VST 3.6.0");
  EXPECT_EQ(wide.class_flags, 2u);
}

TEST_F(ModuleTest, ModuleInfoDescribesTheSameClass) {
  // The macro has to expand to a string literal, since it is joined to the rest of the path at
  // compile time.
  std::ifstream file(RUVO_VST3_BUNDLE_PATH "/Contents/Resources/moduleinfo.json");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  // The file is searched as text and not parsed, so a changed space after a colon fails the test
  // even if the JSON means the same. The closing quote keeps the plain name from matching the one
  // that ends in 3.
  for (const char* expected :
       {"\"CID\": \"F2AEE70D00DE4F4E4877636B52767473\"", "\"Category\": \"Audio Module Class\"",
        "\"Name\": \"RuvoTransientShaper\"", "\"Sub Categories\": [\"Fx\", \"Dynamics\"]",
        "\"SDKVersion\": \"VST 3.6.0\"", "\"Vendor\": \"Harlwick\"", "\"Name\": \"RuvoTransientShaper3\""})
    EXPECT_NE(text.str().find(expected), std::string::npos) << expected;
}

TEST_F(ModuleTest, CreateInstanceAnswersTheAskedInterfaceOrNothing) {
  // This vector owns the bytes class_id points to and must live as long as the case table uses
  // them.
  const std::vector<uint8_t> cid = ClassId(module.factory());
  const char* class_id = reinterpret_cast<const char*>(cid.data());
  const Uid unknown = Uid::FromWords(1, 2, 3, 4);
  struct Case {
    const char* what;
    const char* cid;
    const char* iid;
    tresult expected;
  } cases[] = {
      {"component", class_id, IComponent::iid.data, kResultOk},
      {"processor", class_id, IAudioProcessor::iid.data, kResultOk},
      {"controller", class_id, IEditController::iid.data, kResultOk},
      {"unknown interface", class_id, unknown.data, kNoInterface},
      {"connection point", class_id, IConnectionPoint::iid.data, kNoInterface},
      {"unknown class", unknown.data, IComponent::iid.data, kNoInterface},
      {"null class", nullptr, IComponent::iid.data, kInvalidArgument},
  };
  for (const Case& c : cases) {
    // Starts as a non-null dummy so that a null afterwards proves the factory cleared it; a null
    // start would hide a factory that leaves the pointer untouched.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(module.factory()->createInstance(c.cid, c.iid, &obj), c.expected) << c.what;
    if (c.expected == kResultOk) {
      ASSERT_NE(obj, nullptr) << c.what;
      // The caller holds the only reference.
      EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u) << c.what;
    } else {
      EXPECT_EQ(obj, nullptr) << c.what;
    }
  }
  // With nowhere to store the answer the call is refused as a bad argument, even though class and
  // interface are both valid.
  EXPECT_EQ(module.factory()->createInstance(class_id, IComponent::iid.data, nullptr), kInvalidArgument);
}

// Holds one created but not yet initialised component with a single reference. Tests that need a
// host call initialize and terminate themselves, and each must give back every reference it takes,
// because TearDown expects its release to be the last one.
class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* obj = nullptr;
    const std::vector<uint8_t> cid = ClassId(module.factory());
    ASSERT_EQ(module.factory()->createInstance(reinterpret_cast<const char*>(cid.data()), IComponent::iid.data, &obj),
              kResultOk);
    component = static_cast<IComponent*>(obj);
  }
  void TearDown() override {
    // TearDown also runs after SetUp has failed, when there may be no component to release.
    if (component != nullptr) {
      // A result above 0 means the test or the module still holds a reference. Ptr objects local
      // to a test body are already gone by now.
      EXPECT_EQ(component->release(), 0u);
    }
  }
  Module module;
  IComponent* component = nullptr;
};

TEST_F(InterfaceTest, EveryAnsweredInterfaceAddsOneReferenceToOneObject) {
  struct Case {
    const char* what;
    const Uid& iid;
  } cases[] = {
      {"FUnknown", FUnknown::iid},
      {"IPluginBase", IPluginBase::iid},
      {"IComponent", IComponent::iid},
      {"IAudioProcessor", IAudioProcessor::iid},
      {"IEditController", IEditController::iid},
      {"IEditController2", IEditController2::iid},
      {"IUnitInfo", IUnitInfo::iid},
  };
  // The FUnknown pointer stands for the object's identity: whichever interface is asked, querying
  // FUnknown has to give this same address.
  void* identity = nullptr;
  ASSERT_EQ(component->queryInterface(FUnknown::iid.data, &identity), kResultOk);
  for (const Case& c : cases) {
    void* obj = nullptr;
    ASSERT_EQ(component->queryInterface(c.iid.data, &obj), kResultOk) << c.what;
    ASSERT_NE(obj, nullptr) << c.what;
    auto* unknown = static_cast<FUnknown*>(obj);
    EXPECT_EQ(unknown->addRef(), 4u) << c.what;  // creator, identity, this answer, this addRef
    EXPECT_EQ(unknown->release(), 3u) << c.what;
    // Asking the answer again leads back to the same object.
    void* back = nullptr;
    // This query takes the count from 3 to 4 and the release of back returns it to 3, so dropping
    // the answer itself ends at 2, where the next case starts.
    ASSERT_EQ(unknown->queryInterface(FUnknown::iid.data, &back), kResultOk) << c.what;
    EXPECT_EQ(back, identity) << c.what;
    static_cast<FUnknown*>(back)->release();
    EXPECT_EQ(unknown->release(), 2u) << c.what;
  }
  static_cast<FUnknown*>(identity)->release();
}

TEST_F(InterfaceTest, RefusalAnswersNoInterfaceAndClearsTheOutPointer) {
  const Uid unknown = Uid::FromWords(0xDEADBEEF, 0, 0, 1);
  // Two of these belong to other objects of the module, the factory and the view, and must not be
  // answered by the component.
  for (const Uid* iid : {&IConnectionPoint::iid, &unknown, &IPluginFactory::iid, &IPlugView::iid}) {
    void* obj = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(component->queryInterface(iid->data, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(component->addRef(), 2u);  // nothing was added by the refusals
  EXPECT_EQ(component->release(), 1u);
  // Only a refusal is required here, not a particular code, unlike the null case of
  // createInstance.
  EXPECT_NE(component->queryInterface(IComponent::iid.data, nullptr), kResultOk);
}

TEST_F(InterfaceTest, HostObjectsAreHeldWhileInitialisedAndReturnedByTerminate) {
  HostApplication host;
  RecordingHandler handler;
  // Queried from the component, so handler calls through the controller and initialize or
  // terminate through the component act on one object.
  auto controller = Ptr<IEditController>::Query(component);
  ASSERT_EQ(component->initialize(&host), kResultOk);
  EXPECT_EQ(host.refs, 2u);
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  EXPECT_EQ(handler.refs, 2u);
  EXPECT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  EXPECT_EQ(handler.refs, 2u);                            // the same handler twice is still one reference
  EXPECT_EQ(component->initialize(&host), kResultFalse);  // already initialised
  EXPECT_EQ(host.refs, 2u);
  // A single terminate gives back both the host and the handler, each dropping to the one
  // reference it started with.
  EXPECT_EQ(component->terminate(), kResultOk);
  EXPECT_EQ(host.refs, 1u);
  EXPECT_EQ(handler.refs, 1u);
  // After terminate the object initialises again with one set of parameters.
  ASSERT_EQ(controller->initialize(&host), kResultOk);
  EXPECT_EQ(controller->getParameterCount(), 14);
  EXPECT_EQ(component->terminate(), kResultOk);
  EXPECT_EQ(host.refs, 1u);
}

TEST_F(InterfaceTest, ComponentStateIsSeparateFromControllerState) {
  HostApplication host;
  ASSERT_EQ(component->initialize(&host), kResultOk);
  auto controller = Ptr<IEditController>::Query(component);
  MemoryStream component_stream;
  MemoryStream controller_stream;
  // The state travels through the controller interface: the component refuses both directions and
  // must not write a byte into the stream before refusing.
  EXPECT_EQ(component->getState(&component_stream), kNotImplemented);
  EXPECT_EQ(component->setState(&component_stream), kNotImplemented);
  EXPECT_TRUE(component_stream.bytes().empty());
  EXPECT_EQ(controller->getState(&controller_stream), kResultOk);
  // Pins the size of the saved state, so a change to what the controller writes shows up here.
  EXPECT_EQ(controller_stream.bytes().size(), 100u);
  EXPECT_EQ(controller->setComponentState(&controller_stream), kNotImplemented);
  component->terminate();
}

TEST_F(InterfaceTest, ComponentAnswersOfTheSingleObject) {
  HostApplication host;
  ASSERT_EQ(component->initialize(&host), kResultOk);
  TUID cid{};
  RoutingInfo a{}, b{};
  // Component and controller are one object, so there is no separate controller class to name.
  EXPECT_EQ(component->getControllerClassId(cid), kNotImplemented);
  EXPECT_EQ(component->setIoMode(kSimple), kNotImplemented);
  EXPECT_EQ(component->getRoutingInfo(a, b), kNotImplemented);
  EXPECT_EQ(component->setActive(1), kResultOk);
  EXPECT_EQ(component->setActive(0), kResultOk);
  auto processor = Ptr<IAudioProcessor>::Query(component);
  EXPECT_EQ(processor->setProcessing(1), kNotImplemented);
  EXPECT_EQ(processor->getLatencySamples(), 0u);
  EXPECT_EQ(processor->getTailSamples(), 0u);
  struct SizeCase {
    int32 size;
    tresult expected;
  } sizes[] = {{kSample32, kResultOk}, {kSample64, kResultOk}, {2, kResultFalse}, {-1, kResultFalse}};
  for (const SizeCase& c : sizes) EXPECT_EQ(processor->canProcessSampleSize(c.size), c.expected) << c.size;
  auto controller2 = Ptr<IEditController2>::Query(component);
  EXPECT_EQ(controller2->setKnobMode(2), kResultOk);
  EXPECT_EQ(controller2->openHelp(0), kResultFalse);
  EXPECT_EQ(controller2->openAboutBox(0), kResultFalse);
  component->terminate();
}

}  // namespace
