/*
 * Keeps the descriptions in a vector for index order and a map from identifier to position, both
 * updated together so the two lookups agree.
 */
#include "platform/vst3/ParameterContainer.h"

namespace vst3 {

bool ParameterContainer::Add(const ParameterInfo& info) {
  if (index_of_.count(info.id) != 0) return false;
  // The size before the push is the new element's position: the first identifier maps to 0.
  index_of_.emplace(info.id, infos_.size());
  infos_.push_back(info);
  return true;
}

void ParameterContainer::Clear() {
  infos_.clear();
  index_of_.clear();
}

const ParameterInfo* ParameterContainer::ByIndex(int32 index) const {
  // The pointer goes into the vector, so a later Add or Clear can invalidate it.
  return index >= 0 && index < Count() ? &infos_[static_cast<size_t>(index)] : nullptr;
}

const ParameterInfo* ParameterContainer::ById(ParamID id) const {
  auto it = index_of_.find(id);
  return it == index_of_.end() ? nullptr : &infos_[it->second];
}

}  // namespace vst3
