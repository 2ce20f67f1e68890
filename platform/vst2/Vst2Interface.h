/*
 * Declares the records, codes and function types through which a host and an effect module call
 * each other. The module's entry point receives the host's callback and returns an AEffect, whose
 * function pointers the host then calls; the effect reaches the host through that callback. Both
 * directions share one signature, so the opcode decides what index, value, ptr and opt mean. Field
 * order, widths and code values form the binary contract, and the assertions at the end stop the
 * build when a checked offset or size moves.
 */
#pragma once
// Binary interface between a VST 2.4 host and an effect module on Linux
// x86-64: the effect record, dispatcher and host opcodes, and the structures
// passed through them. Plain C layout, 64-bit pointers, the platform's normal
// calling convention.

#include <cstddef>
#include <cstdint>

namespace vst2 {

// Declared ahead because the function types below take a pointer to it, while the record itself
// holds pointers of those types.
struct AEffect;

extern "C" {
// The host callback and the effect's dispatcher share one signature.
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                         float opt);
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sample_frames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sample_frames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);
// What a module exports as its entry point.
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);
}

// The first character sits in the high byte, so in x86-64 memory the bytes run P, t, s, V.
constexpr int32_t kEffectMagic = 0x56737450;  // 'VstP'

struct AEffect {
  // Four bytes of padding follow, since the dispatcher pointer needs 8-byte alignment.
  int32_t magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // accumulating
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  // Sits at offset 56 with four bytes of padding behind it, which puts resvd1 at 64.
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;  // the plug-in
  void* user;    // free for the host
  int32_t uniqueID;
  int32_t version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  // Starts at offset 136 and fills the record up to its 192 bytes; a field added before it would
  // move what follows.
  char future[56];
};

// AEffect::flags
enum : int32_t {
  // Each flag is a separate bit, to be combined with |. The gaps belong to the interface's
  // numbering and must not be closed up.
  effFlagsHasEditor = 1 << 0,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  // Tells the host to save and restore through effGetChunk and effSetChunk instead of parameter by
  // parameter.
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to effect).
enum : int32_t {
  // Host and effect are built separately and share only these numbers, so each is written out:
  // counting on from 8 would give effSetSampleRate 9 instead of 10.
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  // The effect hands back a pointer to its own ERect through ptr, so the rectangle must outlive
  // the call.
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  // The effect hands out a pointer to its own bytes and returns their size, so the buffer must
  // stay valid after the call returns.
  effGetChunk = 23,
  effSetChunk = 24,
  // ptr leads to a VstEvents list that belongs to the host; whatever is needed later has to be
  // copied during the call.
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effProcessVarIo = 41,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  effGetMidiKeyName = 66,
  effGetSpeakerArrangement = 69,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetProcessPrecision = 77,
};

// Host callback opcodes (effect to host).
enum : int32_t {
  // A numbering of its own: 0 here is a parameter change told to the host, while 0 to the
  // dispatcher is effOpen.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterWantMidi = 6,
  // The answer is a VstTimeInfo pointer carried in the intptr_t result, and it can be null when
  // the host has no time to report.
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// audioMasterGetCurrentProcessLevel answers.
enum : int32_t {
  kVstProcessLevelUnknown = 0,
  kVstProcessLevelUser = 1,
  kVstProcessLevelRealtime = 2,
  kVstProcessLevelPrefetch = 3,
  kVstProcessLevelOffline = 4,
};

// effGetPlugCategory answers.
enum : int32_t {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
};

// Text sizes the interface names, terminator included.
inline constexpr size_t kVstMaxProgNameLen = 24;
// Room for seven characters and the terminator, while the kit's parameter texts hold up to 31, so
// a copy bounded by this size may cut them.
inline constexpr size_t kVstMaxParamStrLen = 8;
inline constexpr size_t kVstMaxVendorStrLen = 64;
inline constexpr size_t kVstMaxProductStrLen = 64;
inline constexpr size_t kVstMaxEffectNameLen = 32;
inline constexpr size_t kVstMaxNameLen = 64;
inline constexpr size_t kVstMaxLabelLen = 64;
inline constexpr size_t kVstMaxShortLabelLen = 8;

// Eight doubles take 64 bytes and six int32 fields 24, which makes 88 without padding.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  // Says which of the fields above hold data; ppqPos, for instance, means something only with
  // kVstPpqPosValid set.
  int32_t flags;
};

// VstTimeInfo::flags; the *Valid ones double as the request filter.
enum : int32_t {
  // As a filter, tempo and time signature together are 1 << 10 | 1 << 13, which is 9216.
  kVstTransportChanged = 1 << 0,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

// VstEvent::type
enum : int32_t {
  kVstMidiType = 1,
  kVstSysExType = 6,
};

// The common view of an event: type decides whether the pointer is really to a VstMidiEvent or a
// VstMidiSysexEvent, which start with the same four fields.
struct VstEvent {
  int32_t type;
  // For a 32-byte MIDI event this is 32 - 8 = 24.
  int32_t byteSize;  // of the whole event minus type and byteSize
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

struct VstMidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  // Lies at offset 24, behind six int32 fields; a short message uses the first three bytes at
  // most.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

// At 48 bytes it is larger than VstEvent, so copying one through a VstEvent value would lose
// sysexDump.
struct VstMidiSysexEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t dumpBytes;
  intptr_t resvd1;
  // Points to dumpBytes bytes outside the record; copying the event does not copy the message.
  char* sysexDump;
  intptr_t resvd2;
};

// The host's declaration holds a variable number of events; two is nominal.
struct VstEvents {
  int32_t numEvents;
  intptr_t reserved;
  // Loops must run to numEvents, not to the declared bound. The pointers start at offset 16, so a
  // list of n events needs 16 + 8n bytes: 56 for five.
  VstEvent* events[2];
};

// Stores edges, not a size: the width is right - left and the height bottom - top.
struct ERect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// VstPinProperties::flags
enum : int32_t {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

// The fields add up to 64 + 4 + 4 + 8 + 48 = 128 bytes.
struct VstPinProperties {
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

// VstSpeakerArrangement::type
enum : int32_t {
  kSpeakerArrUserDefined = -2,
  kSpeakerArrEmpty = -1,
  kSpeakerArrMono = 0,
  // A code, not a channel count: stereo is 1 but has two channels, which numChannels states.
  kSpeakerArrStereo = 1,
};

// Four floats, the name, the type and the spare bytes make 16 + 64 + 4 + 28 = 112, the stride of
// the speaker array.
struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[kVstMaxNameLen];
  int32_t type;
  char future[28];
};

// The host's declaration holds a variable number of speakers; eight is nominal.
struct VstSpeakerArrangement {
  int32_t type;
  int32_t numChannels;
  // An arrangement of n channels takes 8 + 112n bytes, so stereo fills 232; more than eight
  // channels need a larger allocation than this type's size.
  VstSpeakerProperties speakers[8];
};

struct MidiKeyName {
  int32_t thisProgramIndex;
  int32_t thisKeyNumber;
  char keyName[kVstMaxNameLen];
  int32_t reserved;
  int32_t flags;
};

// The 64-bit layout hosts are built against.
static_assert(offsetof(AEffect, dispatcher) == 8);
// Follows from the dispatcher at 8 and four pointers of 8 bytes. The numbers in these checks are
// the given side: when one fails, a declaration above has drifted from what hosts expect.
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstMidiSysexEvent) == 48);
// The 4-byte count, 4 bytes of padding and the 8-byte reserved field come first.
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(ERect) == 8);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(MidiKeyName) == 80);

}  // namespace vst2
