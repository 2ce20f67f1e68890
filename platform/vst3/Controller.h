/*
 * Declares the abstract classes and plain records through which a host and an edit controller call
 * each other across a binary boundary. Each interface pairs a table of virtual methods with an
 * iid, and callers obtain it by passing that iid to queryInterface. The order of the virtual
 * methods and of the record fields is the contract itself: inserting, removing or reordering any
 * of them breaks callers built against the same layout. Edits made in the plug-in travel out
 * through the component handler, while host values come in through setParamNormalized.
 */
#pragma once
// Binary interface of the edit controller, unit information and the host
// interfaces a controller talks to.

#include "platform/vst3/Processor.h"

namespace vst3 {

using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using UCoord = int32;

// The root unit has identifier 0, so "no parent" and "no program list" need -1; a zeroed UnitInfo
// would name the root as its own parent.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

// Filled by getParameterInfo in memory the caller owns. Hosts keep the identifier in automation
// and projects, so it must stay the same between releases, while the index is only a position in
// the list.
struct ParameterInfo {
  // Bits to be combined: an automatable bypass switch is kCanAutomate | kIsBypass, which is
  // 0x10001. The gap between bits 4 and 15 belongs to the binary interface and must not be closed
  // up.
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 short_title;
  String128 units;
  // Counts the steps between states, not the states: 0 is continuous, 1 is a two-state switch, and
  // a list of five entries has 4.
  int32 step_count;
  // In the normalized range 0 to 1, not in the plain units shown to the user.
  ParamValue default_normalized_value;
  UnitID unit_id;
  int32 flags;
};

struct UnitInfo {
  UnitID id;
  UnitID parent_unit_id;
  String128 name;
  ProgramListID program_list_id;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 program_count;
};

// A bit mask for restartComponent, so several changes can go in one call: kIoChanged |
// kLatencyChanged is 2 + 8 = 10.
enum RestartFlags : int32 {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
};

// A forward declaration is enough because the view type appears here only as a pointer; code that
// calls it needs the full definition.
class IPlugView;

class IComponentHandler : public FUnknown {
 public:
  // One user gesture is a beginEdit, any number of performEdit calls and an endEdit for the same
  // identifier. The host uses the bracket to record automation, so a missing endEdit leaves the
  // gesture open.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue value_normalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
  static constexpr Uid iid = Uid::FromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IComponentHandler2 : public FUnknown {
 public:
  virtual tresult setDirty(TBool state) = 0;
  virtual tresult requestOpenEditor(FIDString name) = 0;
  // Brackets edits of several parameters as one group; each startGroupEdit needs its
  // finishGroupEdit.
  virtual tresult startGroupEdit() = 0;
  virtual tresult finishGroupEdit() = 0;
  static constexpr Uid iid = Uid::FromWords(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

class IContextMenuTarget : public FUnknown {
 public:
  virtual tresult executeMenuItem(int32 tag) = 0;
  static constexpr Uid iid = Uid::FromWords(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
};

struct ContextMenuItem {
  String128 name;
  int32 tag;
  int32 flags;
};

class IContextMenu : public FUnknown {
 public:
  using Item = ContextMenuItem;
  virtual int32 getItemCount() = 0;
  // The target comes back through an out pointer beside the copied item; its executeMenuItem is
  // what a chosen entry runs, with the item's tag.
  virtual tresult getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;
  virtual tresult addItem(const Item& item, IContextMenuTarget* target) = 0;
  virtual tresult removeItem(const Item& item, IContextMenuTarget* target) = 0;
  virtual tresult popup(UCoord x, UCoord y) = 0;
  static constexpr Uid iid = Uid::FromWords(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
};

class IComponentHandler3 : public FUnknown {
 public:
  // The parameter is passed by pointer so that a menu tied to no parameter can be asked for with
  // null. The caller owns the returned menu and must release it.
  virtual IContextMenu* createContextMenu(IPlugView* plug_view, const ParamID* param_id) = 0;
  static constexpr Uid iid = Uid::FromWords(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  // Both identifiers are raw byte arrays: cid picks the class, iid the interface wanted on it. The
  // object arrives with a reference that the caller has to release.
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
  static constexpr Uid iid = Uid::FromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

class IMessage;

class IConnectionPoint : public FUnknown {
 public:
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
  static constexpr Uid iid = Uid::FromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

class IEditController : public IPluginBase {
 public:
  // Receives the stream the component wrote, so the controller can mirror the processor's values;
  // setState and getState carry the controller's own data.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 param_index, ParameterInfo& info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue value_normalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& value_normalized) = 0;
  // Plain values are in the parameter's own units. The two conversions should undo each other, or
  // a value drifts when it is passed back and forth.
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue value_normalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plain_value) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
  static constexpr Uid iid = Uid::FromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

class IEditController2 : public FUnknown {
 public:
  virtual tresult setKnobMode(KnobMode mode) = 0;
  virtual tresult openHelp(TBool only_check) = 0;
  virtual tresult openAboutBox(TBool only_check) = 0;
  static constexpr Uid iid = Uid::FromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

class IUnitInfo : public FUnknown {
 public:
  virtual int32 getUnitCount() = 0;
  virtual tresult getUnitInfo(int32 unit_index, UnitInfo& info) = 0;
  virtual int32 getProgramListCount() = 0;
  virtual tresult getProgramListInfo(int32 list_index, ProgramListInfo& info) = 0;
  virtual tresult getProgramName(ProgramListID list_id, int32 program_index, String128 name) = 0;
  virtual tresult getProgramInfo(ProgramListID list_id, int32 program_index, CString attribute_id,
                                 String128 attribute_value) = 0;
  virtual tresult hasProgramPitchNames(ProgramListID list_id, int32 program_index) = 0;
  virtual tresult getProgramPitchName(ProgramListID list_id, int32 program_index, int16 midi_pitch, String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual tresult selectUnit(UnitID unit_id) = 0;
  virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 bus_index, int32 channel, UnitID& unit_id) = 0;
  virtual tresult setUnitProgramData(int32 list_or_unit_id, int32 program_index, IBStream* data) = 0;
  static constexpr Uid iid = Uid::FromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

// These sizes catch layout changes at build time. A String128 takes 256 bytes, so ParameterInfo is
// 4 + 3 * 256 + 4 + 8 + 4 + 4 = 792, with the double already aligned at offset 776.
static_assert(sizeof(ParameterInfo) == 792);
static_assert(sizeof(UnitInfo) == 268);
static_assert(sizeof(ProgramListInfo) == 264);

}  // namespace vst3
