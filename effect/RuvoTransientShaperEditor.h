#pragma once
// The effect's editor: the background and one knob per parameter in a row.

#include "gui/IGraphicsKit.h"

class IPlugBase;

inline constexpr int kEditorWidth = 1261;
inline constexpr int kEditorHeight = 155;
inline constexpr int kEditorFPS = 25;

// The editor for plug (which must already define its twelve parameters),
// ready to be handed to AttachEditor.
IGraphicsKit* MakeShaperEditor(IPlugBase* plug);
