// The editor view: created only by name, and until the editor exists it
// refuses every platform type.

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

using ViewTest = EffectTest;

class CountingFrame : public HostObject<IPlugFrame> {
 public:
  tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

TEST_F(ViewTest, OnlyTheNameEditorGivesAView) {
  // The name must match exactly: a capital letter, a trailing space, an empty name and null each
  // give no view.
  for (const char* name : std::initializer_list<const char*>{"", "Editor", "editor ", "view", nullptr})
    EXPECT_EQ(effect.controller->createView(name), nullptr) << (name ? name : "null");
  IPlugView* view = effect.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->release(), 0u);
}

TEST_F(ViewTest, AViewKeepsItsPlugInAlive) {
  IPlugView* view = effect.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  IComponent* component = effect.component.get();
  // This reference is taken before the host's are dropped, so the raw pointer stays valid whether
  // or not the view holds one.
  component->addRef();
  effect = Effect();                   // the host lets go of every interface
  // addRef returns the new count: the view's reference is 1, the earlier addRef makes 2 and this
  // one 3. The two releases below leave only the view's.
  EXPECT_EQ(component->addRef(), 3u);  // this test's two and the view's
  component->release();
  component->release();
  EXPECT_EQ(view->release(), 0u);  // the last reference frees the plug-in too
}

TEST_F(ViewTest, WithoutAnEditorEveryPlatformTypeIsRefused) {
  IPlugView* view = effect.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  if (view->isPlatformTypeSupported("X11EmbedWindowID") == kResultTrue) {
    // GTEST_SKIP returns from the test, so the view has to be released before it.
    view->release();
    GTEST_SKIP() << "the module has an editor";
  }
  CountingFrame frame;
  for (const char* type : std::initializer_list<const char*>{"X11EmbedWindowID", "HWND", "NSView", "", nullptr}) {
    EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << (type ? type : "null");
    // The parent handle is a dummy value, usable only because attaching is refused for each of
    // these types.
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x42), type), kResultFalse) << (type ? type : "null");
  }
  ViewRect rect{1, 2, 3, 4};
  EXPECT_EQ(view->getSize(&rect), kResultFalse);
  EXPECT_EQ(view->setFrame(&frame), kResultTrue);
  // The frame lives on the stack, so its count must still be the initial 1 after setFrame.
  EXPECT_EQ(frame.refs, 1u);  // the frame is not counted
  // A size is accepted even though getSize has just refused to give one; only a null rectangle is
  // an error.
  EXPECT_EQ(view->onSize(&rect), kResultOk);
  EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
  EXPECT_EQ(view->canResize(), kResultFalse);
  EXPECT_EQ(view->checkSizeConstraint(&rect), kResultFalse);
  EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onFocus(1), kResultFalse);
  EXPECT_EQ(view->removed(), kResultOk);
  // Passing null detaches the frame while both objects still exist.
  EXPECT_EQ(view->setFrame(nullptr), kResultTrue);
  EXPECT_EQ(view->release(), 0u);
}

}  // namespace
