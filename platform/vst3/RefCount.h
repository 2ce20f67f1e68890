#pragma once
// Reference counting and interface lookup shared by our objects.

#include <atomic>

#include "platform/vst3/Base.h"

namespace vst3 {

// Starts at one: the creator holds the first reference.
class RefCount {
 public:
  uint32 Add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Answers the count left; the caller deletes the object at zero.
  uint32 Drop() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  uint32 Value() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32> count_{1};
};

// Answers interface I of `self` when `iid` names it: the out pointer gets
// the interface and the object gains a reference.
template <class I, class Self>
bool AnswerInterface(Self* self, const TUID iid, void** obj) {
  if (!UidEquals(iid, I::iid)) return false;
  I* answer = static_cast<I*>(self);
  answer->addRef();
  *obj = answer;
  return true;
}

// Holds one reference that a queryInterface answer gave, for one scope.
template <class I>
class ScopedInterface {
 public:
  // Asks `from` for I; holds nothing when refused.
  explicit ScopedInterface(FUnknown* from) {
    void* obj = nullptr;
    if (from != nullptr && from->queryInterface(I::iid.data, &obj) == kResultOk) held_ = static_cast<I*>(obj);
  }
  ~ScopedInterface() {
    if (held_ != nullptr) held_->release();
  }
  ScopedInterface(const ScopedInterface&) = delete;
  ScopedInterface& operator=(const ScopedInterface&) = delete;
  I* get() const { return held_; }

 private:
  I* held_ = nullptr;
};

// The refusal every queryInterface ends with.
inline tresult RefuseInterface(void** obj) {
  if (obj != nullptr) *obj = nullptr;
  return kNoInterface;
}

}  // namespace vst3
