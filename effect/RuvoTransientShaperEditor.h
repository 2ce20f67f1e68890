#pragma once
// The effect's editor: the background and one knob per parameter in a row.

#include <memory>

#include "gui/GainTraceRing.h"
#include "gui/IGraphicsKit.h"

class IPlugBase;

inline constexpr int kEditorWidth = 1261;
inline constexpr int kEditorHeight = 155;
inline constexpr int kEditorFPS = 25;

// The gain trace in the title strip, right of the product name: 4 s of
// slices, one per column, then the text of the last second's extremes.
inline constexpr IRECT kGainTraceRect{264, 6, 1224, 27};
inline constexpr int kGainTraceColumns = 4 * kGainTraceSlicesPerSecond;

// The linked stereo variant's sign, right-aligned under the product name.
inline constexpr IRECT kVariantLabelRect{150, 26, 233, 39};

// The editor for plug (which must already define its twelve parameters),
// ready to be handed to AttachEditor; the trace shows what trace receives.
IGraphicsKit* MakeShaperEditor(IPlugBase* plug, std::shared_ptr<GainTraceBuffer> trace = nullptr);
// The same editor attached to plug.
void AttachShaperEditor(IPlugBase& plug, std::shared_ptr<GainTraceBuffer> trace = nullptr);
