#pragma once
// A growable byte buffer for saved states: append at the end, read at a
// position. Reads that do not fit answer -1 and copy nothing.

#include <cstdint>
#include <string>
#include <vector>

class IPlugChunk {
 public:
  IPlugChunk() = default;

  int Size() const { return static_cast<int>(bytes_.size()); }
  const uint8_t* Data() const { return bytes_.data(); }
  uint8_t* Data() { return bytes_.data(); }
  void Clear() { bytes_.clear(); }
  // New size; added bytes are 0.
  void Resize(int size);
  // Makes room for size bytes, so that appends up to it allocate nothing.
  void Reserve(int size) { bytes_.reserve(size > 0 ? static_cast<size_t>(size) : 0); }
  // Replaces the content by size bytes at data (a negative size or null data
  // leaves the chunk empty).
  void Assign(const void* data, int size);

  // Appends size bytes; answers the new size (unchanged for bad arguments).
  int PutBytes(const void* data, int size);
  // Copies size bytes at pos into out and answers pos + size; -1 when pos or
  // size is negative, the range overflows or does not lie inside the chunk.
  int GetBytes(void* out, int size, int pos) const;

  int PutInt32(int32_t v);
  int GetInt32(int32_t* v, int pos) const;
  int PutDouble(double v);
  int GetDouble(double* v, int pos) const;
  int PutBool(bool v);
  int GetBool(bool* v, int pos) const;
  // A text is an int32 length followed by that many bytes, no terminator.
  int PutStr(const char* s);
  // Reads a text; fails (-1, s unchanged) when the length is negative or the
  // bytes are not all there.
  int GetStr(std::string* s, int pos) const;
  int PutChunk(const IPlugChunk& other);

  bool operator==(const IPlugChunk& other) const { return bytes_ == other.bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};
