#pragma once
// The plug-in as its editor sees it: parameter reads the controls need and
// the edits they make. The plug-in base implements it; the editor kit knows
// nothing else of the plug-in.

#include <string>

// What the value entry opens with for one parameter.
struct ParamEntryFormat {
  bool numeric_only = false;  // a number parameter: only number characters
  bool negate = false;        // shown negated
  double value = 0.0;         // the plain value
  int precision = 0;          // decimals shown
};

class IEditorDelegate {
 public:
  virtual int EditorParamCount() const = 0;
  // Each answers false when there is no parameter index.
  // Its plain value as a normalised position.
  virtual bool EditorToNormalized(int index, double plain, double* normalized) const = 0;
  virtual bool EditorDisplayText(int index, std::string* text) const = 0;
  virtual bool EditorEntryFormat(int index, ParamEntryFormat* format) const = 0;

  // Editor control bound to index moved to normalised n.
  virtual void SetParameterFromEditor(int index, double normalized) = 0;
  virtual void BeginHostEdit(int index) = 0;
  virtual void EndHostEdit(int index) = 0;
  // The host's context menu for the parameter at (x, y); false when none opened.
  virtual bool PopupHostContextMenuForParam(int index, int x, int y) = 0;

 protected:
  ~IEditorDelegate() = default;
};
