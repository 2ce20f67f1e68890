/*
 * Declares the basic types, identifiers and abstract interfaces through which a host loads a VST3
 * module and creates its classes. The host obtains a factory from the exported function, reads its
 * class records and calls createInstance with a class and an interface identifier. Objects are
 * then shared through FUnknown: queryInterface finds further interfaces, and addRef and release
 * govern lifetime. Result codes and identifier byte order differ between the two platforms, so
 * code should use the named constants and Uid rather than raw values.
 */
#pragma once
// Binary interface of a VST3 module on Linux and Windows x86-64: fundamental types,
// result codes, identifiers, FUnknown, streams, plug-in base and factory.
// Everything here is laid out exactly as hosts expect; field and method
// order must never change.

#include <cstdint>
#include <cstring>

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using CString = const char8*;
using String128 = TChar[128];
using TUID = char[16];
using tresult = int32;

#ifdef _WIN32
// Windows is COM-compatible: failures are the COM error codes.
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
// The cast to a signed 32-bit type makes the error codes negative, while kResultFalse stays
// positive.
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
// Linux is not COM-compatible: results are small integers.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
// Errors are positive here apart from kNoInterface, so testing the sign doesn't work on both
// platforms; compare with the names.
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// Sixteen identifier bytes: four 32-bit words. On Linux each word is most
// significant byte first; on Windows the COM layout: first word
// little-endian, second as two little-endian halves, last two big-endian.
struct Uid {
  char data[16];

  // The word 0x22888DDB is stored as 22 88 8D DB on Linux and DB 8D 88 22 on Windows. As second
  // word, 0x156E45AE becomes 15 6E 45 AE or 6E 15 AE 45.
  static constexpr Uid FromWords(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
    Uid u{};
    const uint32 words[4] = {w1, w2, w3, w4};
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b) u.data[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
#ifdef _WIN32
    const auto swap = [&u](int i, int j) {
      const char t = u.data[i];
      u.data[i] = u.data[j];
      u.data[j] = t;
    };
    swap(0, 3);
    swap(1, 2);
    swap(4, 5);
    swap(6, 7);
#endif
    return u;
  }
  bool operator==(const Uid& other) const { return std::memcmp(data, other.data, 16) == 0; }
};

// Takes a plain pointer because a TUID parameter decays to one. It must point to 16 readable
// bytes; null matches nothing.
inline bool UidEquals(const char* bytes, const Uid& uid) {
  return bytes != nullptr && std::memcmp(bytes, uid.data, 16) == 0;
}

// The three methods take the first three vtable slots in this order. There is no virtual
// destructor, since it would add slots that hosts don't expect; objects end through release
// instead.
class FUnknown {
 public:
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
  // A static member adds nothing to the object, so the binary layout is unaffected.
  static constexpr Uid iid = Uid::FromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IBStream : public FUnknown {
 public:
  enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  // The count actually read comes back through the last argument and can be smaller than
  // requested, for example at the end of the stream.
  virtual tresult read(void* buffer, int32 num_bytes, int32* num_bytes_read) = 0;
  virtual tresult write(void* buffer, int32 num_bytes, int32* num_bytes_written) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
  static constexpr Uid iid = Uid::FromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
  static constexpr Uid iid = Uid::FromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// Factory records, natural alignment.
struct PFactoryInfo {
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4,
  };
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

// The largest int32, used as a cardinality to say that a class can be instantiated without a set
// limit.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

// Starts with the same fields as PClassInfo, so the first 116 bytes agree; the additions bring it
// to 440.
struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 class_flags;
  char8 sub_categories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdk_version[64];
};

// The names and versions are UTF-16 here, but category and sub_categories stay 8-bit. The wider
// name moves class_flags from offset 116 to 180.
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 class_flags;
  char8 sub_categories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdk_version[64];
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // Despite their string type, cid and iid point to 16 raw bytes that can contain zeros, so they
  // must be compared with UidEquals, not as text. On success the caller owns a reference and has
  // to release it.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
  static constexpr Uid iid = Uid::FromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Deriving appends the new method after the inherited slots, so a host that knows just the older
// interface can still use the same pointer.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
  static constexpr Uid iid = Uid::FromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult setHostContext(FUnknown* context) = 0;
  static constexpr Uid iid = Uid::FromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// The module's exported entry point.
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

}  // namespace vst3
