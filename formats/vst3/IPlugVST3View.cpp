/*
 * Embeds the plug-in's editor in a host window and keeps the two agreed on its size. Attaching
 * opens the editor under the host's parent window and joins the frame's run loop, where there is
 * one; removal or destruction undoes both. In between, the run loop drives the editor through the
 * event and timer handlers. Size changes go out through EditorSizeChanged and RequestResize, and
 * the host's answer comes back in onSize. The open flag and the last told size are shared by these
 * calls and decide whether there is anything to close or to ask for.
 */
#include "formats/vst3/IPlugVST3View.h"

#include <cstring>
#include <mutex>

#include "formats/vst3/IPlugVST3.h"
#include "kit/GuardedCall.h"

using namespace vst3;

namespace {
// The window type the editor embeds into on this platform.
#ifdef _WIN32
constexpr const char* kEmbedType = kPlatformTypeHWND;
#else
constexpr const char* kEmbedType = kPlatformTypeX11EmbedWindowID;
#endif

bool IsEmbedType(FIDString type) { return type != nullptr && std::strcmp(type, kEmbedType) == 0; }
}  // namespace

// The reference keeps the plug-in alive for as long as the view uses plug_; the destructor gives
// it back.
IPlugVST3View::IPlugVST3View(IPlugVST3* plug) : plug_(plug) {
  plug_->addRef();
  plug_->AddView(this);
}

IPlugVST3View::~IPlugVST3View() {
  // A host that releases a view without removing it first still gets the
  // window closed.
  LeaveRunLoop();
  if (window_open_ && plug_->GetGUI() != nullptr) {
    plug_->OnGUIClose();
    plug_->GetGUI()->CloseWindow();
  }
  // Leaving the list must come before the release, which may drop the last reference and destroy
  // the plug-in.
  plug_->RemoveView(this);
  plug_->release();
}

tresult IPlugVST3View::queryInterface(const TUID iid, void** obj) {
  // The scale interface lives in a member object, so its address is handed out instead of the
  // view's. Its counting calls forward to the view, which is why the view's own count is raised
  // here.
  if (obj != nullptr && UidEquals(iid, IPlugViewContentScaleSupport::iid)) {
    addRef();
    *obj = static_cast<IPlugViewContentScaleSupport*>(&content_scale_);
    return kResultOk;
  }
  return PlugViewBase::queryInterface(iid, obj);
}

tresult IPlugVST3View::ContentScale::setContentScaleFactor(ScaleFactor factor) {
  IGraphics* editor = view_->plug_->GetGUI();
  if (editor == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    if (!editor->SetScale(factor)) return kResultFalse;
    // Before the window is open this asks for nothing; the host then learns the scaled size from
    // getSize.
    view_->EditorSizeChanged();
    return kResultOk;
  });
}

void IPlugVST3View::EditorSizeChanged() {
  IGraphics* editor = plug_->GetGUI();
  if (editor == nullptr || !window_open_) return;
  // If the host was told 800 by 600 and the editor is now 1200 by 900, one request goes out. The
  // new size is recorded first, so a repeated call with the same size stops here.
  if (editor->Width() == told_width_ && editor->Height() == told_height_) return;
  told_width_ = editor->Width();
  told_height_ = editor->Height();
  RequestResize(told_width_, told_height_);
}

tresult IPlugVST3View::isPlatformTypeSupported(FIDString type) {
  return plug_->GetGUI() != nullptr && IsEmbedType(type) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3View::attached(void* parent, FIDString type) {
  IGraphics* editor = plug_->GetGUI();
  if (editor == nullptr || !IsEmbedType(type) || parent == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    // A failed open returns before any state changes, so there is nothing for removed or the
    // destructor to undo.
    if (!editor->OpenWindow(parent)) return kResultFalse;
    // Must be set before EditorSizeChanged below, which does nothing while the window counts as
    // closed.
    window_open_ = true;
    PlugViewBase::attached(parent, type);
    JoinRunLoop();
    // The window may have taken the desktop's scale.
    EditorSizeChanged();
    plug_->OnGUIOpen();
    return kResultTrue;
  });
}

tresult IPlugVST3View::removed() {
  IGraphics* editor = plug_->GetGUI();
  GuardedCall([&] {
    // The handlers leave the run loop before the window closes, so no event or timer tick reaches
    // an editor that is shutting down.
    LeaveRunLoop();
    if (editor != nullptr && window_open_) {
      plug_->OnGUIClose();
      editor->CloseWindow();
    }
  });
  // Cleared outside the guarded call, so the destructor does not close the window a second time
  // even if closing it failed.
  window_open_ = false;
  return PlugViewBase::removed();
}

tresult IPlugVST3View::getSize(ViewRect* size) {
  IGraphics* editor = plug_->GetGUI();
  if (editor == nullptr || size == nullptr) return kResultFalse;
  told_width_ = editor->Width();
  told_height_ = editor->Height();
  *size = ViewRect{0, 0, told_width_, told_height_};
  return kResultTrue;
}

tresult IPlugVST3View::onSize(ViewRect* new_size) {
  if (new_size == nullptr) return kInvalidArgument;
  PlugViewBase::onSize(new_size);
  // Just the first size after a request reaches OnWindowResize; sizes the host sends on its own go
  // to the base class alone. The flag drops before the call, so a request made from inside it can
  // set it again.
  if (waiting_for_size_) {
    waiting_for_size_ = false;
    GuardedCall([&] { plug_->OnWindowResize(); });
  }
  return kResultOk;
}

void IPlugVST3View::RequestResize(int width, int height) {
  if (frame() == nullptr) return;
  // Set before resizeView because a host may answer with onSize from within that call.
  waiting_for_size_ = true;
  ViewRect rect{0, 0, width, height};
  frame()->resizeView(this, &rect);
}

// A host whose frame offers no run loop leaves run_loop_ null, and LeaveRunLoop then has nothing
// to do. A second join while one is held is ignored, so nothing registers twice.
void IPlugVST3View::JoinRunLoop() {
  IGraphics* editor = plug_->GetGUI();
  if (editor == nullptr || frame() == nullptr || run_loop_ != nullptr) return;
  void* obj = nullptr;
  if (frame()->queryInterface(linux_ui::IRunLoop::iid.data, &obj) != kResultOk || obj == nullptr) return;
  run_loop_ = static_cast<linux_ui::IRunLoop*>(obj);
  // A negative descriptor or a period of zero means there is nothing to register. The flags keep
  // whether the host accepted, so LeaveRunLoop takes back just what was registered.
  if (editor->EventFd() >= 0)
    handler_registered_ = run_loop_->registerEventHandler(&event_handler_, editor->EventFd()) == kResultOk;
  if (editor->TimerPeriodMs() > 0)
    timer_registered_ = run_loop_->registerTimer(&timer_handler_, editor->TimerPeriodMs()) == kResultOk;
}

void IPlugVST3View::LeaveRunLoop() {
  if (run_loop_ == nullptr) return;
  if (handler_registered_) run_loop_->unregisterEventHandler(&event_handler_);
  if (timer_registered_) run_loop_->unregisterTimer(&timer_handler_);
  handler_registered_ = timer_registered_ = false;
  // The member is cleared before the release, so a nested call finds no run loop and cannot
  // release it twice.
  linux_ui::IRunLoop* run_loop = run_loop_;
  run_loop_ = nullptr;
  run_loop->release();
}

tresult IPlugVST3View::EventHandler::queryInterface(const TUID iid, void** obj) {
  if (AnswerInterface<linux_ui::IEventHandler>(this, iid, obj) || AnswerInterface<FUnknown>(this, iid, obj))
    return kResultOk;
  return RefuseInterface(obj);
}

// The descriptor is ignored because the handler is registered for one alone, the editor's.
void IPlugVST3View::EventHandler::onFDIsSet(linux_ui::FileDescriptor) {
  GuardedCall([&] {
    if (IGraphics* editor = view_->plug_->GetGUI()) editor->ProcessEvents();
  });
}

tresult IPlugVST3View::TimerHandler::queryInterface(const TUID iid, void** obj) {
  if (AnswerInterface<linux_ui::ITimerHandler>(this, iid, obj) || AnswerInterface<FUnknown>(this, iid, obj))
    return kResultOk;
  return RefuseInterface(obj);
}

void IPlugVST3View::TimerHandler::onTimer() {
  GuardedCall([&] {
    if (IGraphics* editor = view_->plug_->GetGUI()) editor->OnTimer();
  });
}
