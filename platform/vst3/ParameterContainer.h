#pragma once
// The parameter descriptions a controller announces, in registration order,
// found by index or identifier.

#include <unordered_map>
#include <vector>

#include "platform/vst3/Controller.h"

namespace vst3 {

class ParameterContainer {
 public:
  // A second description with an identifier already present is refused.
  bool Add(const ParameterInfo& info);
  void Clear();

  int32 Count() const { return static_cast<int32>(infos_.size()); }
  const ParameterInfo* ByIndex(int32 index) const;
  const ParameterInfo* ById(ParamID id) const;

 private:
  std::vector<ParameterInfo> infos_;
  std::unordered_map<ParamID, size_t> index_of_;
};

}  // namespace vst3
