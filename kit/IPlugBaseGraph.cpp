// The plug-in base's parameter changes on their way to the effect, and the
// holds that say who may run the filter graph (GraphOwner).

#include <mutex>

#include "kit/IPlugBase.h"

void IPlugBase::ParameterValueChanged(int index) {
  graph_.Mark(index);
  ApplyWhileInactive();
}

void IPlugBase::ApplyWhileInactive() {
  if (graph_.Active()) return;
  const SetupHold hold = HoldForSetup();
  ApplyMarkedChanges();
}

void IPlugBase::ParameterValueChangedNoWait(int index) {
  graph_.Mark(index);
  if (graph_.Active()) return;
  std::unique_lock<std::recursive_mutex> state(state_lock, std::try_to_lock);
  if (!state.owns_lock()) return;
  std::unique_lock<GraphOwner> graph(graph_, std::try_to_lock);
  if (graph.owns_lock()) ApplyMarkedChanges();
}

void IPlugBase::ApplyMarkedChanges() {
  graph_.TakeMarks([this](int index) { ParameterChanged(index); });
}

IPlugBase::SetupHold IPlugBase::HoldForSetup() {
  // Always in this order; the audio thread only tries, so it cannot deadlock.
  SetupHold hold{std::unique_lock<std::recursive_mutex>(state_lock), {}};
  hold.graph = std::unique_lock<GraphOwner>(graph_);
  return hold;
}

std::vector<uint32_t> IPlugBase::HostChangeCounts() const {
  std::vector<uint32_t> counts;
  counts.reserve(params_.size());
  for (const auto& p : params_) counts.push_back(p->HostChanges());
  return counts;
}

void IPlugBase::KeepHostChangesSince(const std::vector<uint32_t>& counts) {
  for (size_t i = 0; i < params_.size() && i < counts.size(); ++i)
    if (params_[i]->KeepHostChangesSince(counts[i])) graph_.Mark(static_cast<int>(i));
}
