/*
 * Declares the interfaces and records through which a host configures an audio component and hands
 * it blocks of samples. The host reads the buses through IComponent, agrees on arrangements and a
 * ProcessSetup, activates the component, and then calls process with one ProcessData per block.
 * That record leads to everything else: channel buffers, parameter queues, events and transport.
 * Field order, padding and virtual method order are shared with the host, so none of them can
 * change; the assertions at the end check the record sizes for 64-bit pointers.
 */
#pragma once
// Binary interface of the audio component and audio processor, with the
// records a host passes per block.

#include "platform/vst3/Base.h"

namespace vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using SpeakerArrangement = uint64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using ParamID = uint32;
using ParamValue = double;

// Signatures use the plain int32 aliases, and these enums only name the values. A host can
// therefore pass a number outside the enum, and receivers must handle it.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

namespace speaker {
inline constexpr SpeakerArrangement kEmpty = 0;
// An arrangement is a set of speaker bits, not a channel count. Mono has its own bit 19 rather
// than the left speaker's bit 0, so comparing with 1 does not find it.
inline constexpr SpeakerArrangement kMono = 1ULL << 19;
inline constexpr SpeakerArrangement kStereo = 0x3;
inline constexpr SpeakerArrangement k30Music = 0x103;
inline constexpr SpeakerArrangement kAmbi1st = 0xF00000;
inline constexpr SpeakerArrangement k50 = 0x37;
inline constexpr SpeakerArrangement k51 = 0x3F;
}  // namespace speaker

// Number of speakers in an arrangement: one bit per speaker.
inline int32 SpeakerCount(SpeakerArrangement arrangement) {
  // k50 is 0x37, binary 110111, and gives 5; kAmbi1st has four bits set and gives 4; kEmpty gives
  // 0. The builtin is specific to GCC and Clang.
  return static_cast<int32>(__builtin_popcountll(arrangement));
}

struct BusInfo {
  // The state a bus starts in; the host can change it later through activateBus.
  enum BusFlags : uint32 { kDefaultActive = 1 << 0 };
  MediaType media_type;
  BusDirection direction;
  int32 channel_count;
  String128 name;
  BusType bus_type;
  uint32 flags;
};

struct RoutingInfo {
  MediaType media_type;
  int32 bus_index;
  int32 channel;
};

class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(TUID class_id) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  static constexpr Uid iid = Uid::FromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

struct ProcessSetup {
  int32 process_mode;
  int32 symbolic_sample_size;
  // An upper bound for sizing buffers ahead of time. A block may be shorter, so loops must run on
  // ProcessData::num_samples.
  int32 max_samples_per_block;
  SampleRate sample_rate;
};

struct AudioBusBuffers {
  int32 num_channels;
  // One bit per channel, channel 0 lowest: a stereo bus with both channels silent has 0x3.
  uint64 silence_flags;
  // The same pointer under two types. ProcessData::symbolic_sample_size decides which member to
  // read; the wrong one would treat floats as doubles. The array has num_channels entries.
  union {
    Sample32** channel_buffers32;
    Sample64** channel_buffers64;
  };
};

struct Chord {
  uint8 key_note;
  uint8 root_note;
  int16 chord_mask;
};

struct FrameRate {
  uint32 frames_per_second;
  uint32 flags;
};

struct ProcessContext {
  // The Valid bits say which fields hold data, so test the bit before reading the field. Playing
  // with a known tempo is 0x2 + 0x400 = 0x402. Sample rate and project_time_samples have no such
  // bit.
  enum StatesAndFlags : uint32 {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kProjectTimeMusicValid = 1 << 9,
    kTempoValid = 1 << 10,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTimeSigValid = 1 << 13,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
    kContTimeValid = 1 << 17,
    kChordValid = 1 << 18,
  };
  uint32 state;
  double sample_rate;
  TSamples project_time_samples;
  int64 system_time;
  TSamples continous_time_samples;
  TQuarterNotes project_time_music;
  TQuarterNotes bar_position_music;
  TQuarterNotes cycle_start_music;
  TQuarterNotes cycle_end_music;
  double tempo;
  int32 time_sig_numerator;
  int32 time_sig_denominator;
  Chord chord;
  int32 smpte_offset_subframes;
  FrameRate frame_rate;
  int32 samples_to_next_clock;
};

// The changes of one parameter within one block, as points of sample offset and normalized value,
// in rising offset order.
class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  virtual tresult getPoint(int32 index, int32& sample_offset, ParamValue& value) = 0;
  // The index is an output: it tells where the point ended up in the queue.
  virtual tresult addPoint(int32 sample_offset, ParamValue value, int32& index) = 0;
  static constexpr Uid iid = Uid::FromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  // Returns the queue for the identifier, to be filled with addPoint; index is again an output.
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
  static constexpr Uid iid = Uid::FromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 note_id;
};

// Not interchangeable with NoteOnEvent: the float at byte 4 is velocity here but tuning there.
// Check Event::type before choosing the union member.
struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 note_id;
  float tuning;
};

// One event; only note on and off are read, the other payloads keep the
// union at its full size.
struct Event {
  enum EventTypes : uint16 { kNoteOnEvent = 0, kNoteOffEvent = 1 };
  int32 bus_index;
  int32 sample_offset;
  TQuarterNotes ppq_position;
  uint16 flags;
  uint16 type;
  union {
    NoteOnEvent note_on;
    NoteOffEvent note_off;
    // The pointer raises the union to 24 bytes with 8-byte alignment. With the two note records
    // alone it would be 20 bytes, and the elements of an event array would no longer line up with
    // the host's.
    struct {
      uint32 words[4];
      const void* pointer;
    } other;
  };
};

class IEventList : public FUnknown {
 public:
  virtual int32 getEventCount() = 0;
  virtual tresult getEvent(int32 index, Event& e) = 0;
  virtual tresult addEvent(Event& e) = 0;
  static constexpr Uid iid = Uid::FromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

// Valid for one process call. The parameter, event and context pointers are optional and need a
// null check, and num_samples can be 0 when the host only delivers parameter changes.
struct ProcessData {
  int32 process_mode;
  int32 symbolic_sample_size;
  int32 num_samples;
  int32 num_inputs;
  int32 num_outputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* input_parameter_changes;
  IParameterChanges* output_parameter_changes;
  IEventList* input_events;
  IEventList* output_events;
  ProcessContext* process_context;
};

class IAudioProcessor : public FUnknown {
 public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                                     int32 num_outs) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolic_sample_size) = 0;
  virtual uint32 getLatencySamples() = 0;
  // Called while the component is inactive, which makes it and setActive the places to allocate,
  // rather than process.
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;
  static constexpr Uid iid = Uid::FromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// Some totals include padding: ProcessSetup is 12 + 4 + 8 = 24, and ProcessData is five integers,
// 4 bytes of padding and seven pointers, 20 + 4 + 56 = 80.
static_assert(sizeof(BusInfo) == 276);
static_assert(sizeof(ProcessSetup) == 24);
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(sizeof(ProcessContext) == 112);
static_assert(sizeof(ProcessData) == 80);
static_assert(sizeof(Event) == 48);

}  // namespace vst3
