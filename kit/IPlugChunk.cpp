/*
 * Packs values one after another into a byte vector and reads them back from a given position.
 * Fixed-size values go through PutBytes and GetBytes, which hold the range checks. Nothing stored
 * marks a type, so a reader must ask for the same types in the order they were written, passing
 * each returned position to the next call and stopping at -1.
 */
#include "kit/IPlugChunk.h"

#include <cstring>

namespace {
// Bytes are stored in the machine's order, which is little-endian here.
static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);
}  // namespace

void IPlugChunk::Resize(int size) { bytes_.resize(size > 0 ? static_cast<size_t>(size) : 0); }

void IPlugChunk::Assign(const void* data, int size) {
  bytes_.clear();
  if (data && size > 0) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.assign(p, p + size);
  }
}

int IPlugChunk::PutBytes(const void* data, int size) {
  if (size <= 0 || !data) return Size();
  // The positions of a chunk are 32-bit.
  if (static_cast<int64_t>(bytes_.size()) + size > INT32_MAX) return Size();
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  return Size();
}

int IPlugChunk::GetBytes(void* out, int size, int pos) const {
  if (pos < 0 || size < 0) return -1;
  // Summed in 64 bits, since pos 2147483647 plus size 8 would overflow an int; a read ending
  // exactly at the chunk's end is accepted.
  const int64_t end = static_cast<int64_t>(pos) + size;
  if (end > static_cast<int64_t>(bytes_.size())) return -1;
  if (size > 0) {
    if (!out) return -1;
    std::memcpy(out, bytes_.data() + pos, static_cast<size_t>(size));
  }
  return static_cast<int>(end);
}

int IPlugChunk::PutInt32(int32_t v) { return PutBytes(&v, sizeof v); }
int IPlugChunk::GetInt32(int32_t* v, int pos) const { return GetBytes(v, sizeof *v, pos); }
int IPlugChunk::PutDouble(double v) { return PutBytes(&v, sizeof v); }
int IPlugChunk::GetDouble(double* v, int pos) const { return GetBytes(v, sizeof *v, pos); }

int IPlugChunk::PutBool(bool v) {
  const uint8_t b = v ? 1 : 0;
  return PutBytes(&b, 1);
}

int IPlugChunk::GetBool(bool* v, int pos) const {
  uint8_t b = 0;
  const int next = GetBytes(&b, 1, pos);
  if (next >= 0) *v = (b != 0);
  return next;
}

int IPlugChunk::PutStr(const char* s) {
  // A null text is stored like an empty one, as the four length bytes alone; "abc" takes 7 bytes.
  const size_t len = s ? std::strlen(s) : 0;
  if (len > static_cast<size_t>(INT32_MAX - 4)) return Size();
  PutInt32(static_cast<int32_t>(len));
  return PutBytes(s, static_cast<int>(len));
}

int IPlugChunk::GetStr(std::string* s, int pos) const {
  int32_t len = 0;
  const int body = GetInt32(&len, pos);
  if (body < 0 || len < 0) return -1;
  // Check the whole text is there before taking any memory for it.
  if (static_cast<int64_t>(body) + len > static_cast<int64_t>(bytes_.size())) return -1;
  s->assign(reinterpret_cast<const char*>(bytes_.data()) + body, static_cast<size_t>(len));
  return body + len;
}

int IPlugChunk::PutChunk(const IPlugChunk& other) {
  if (&other == this) {
    // Inserting a vector's own range into itself is undefined, as growth can move the bytes being
    // read, so a copy is appended.
    const std::vector<uint8_t> copy = bytes_;
    return PutBytes(copy.data(), static_cast<int>(copy.size()));
  }
  return PutBytes(other.Data(), other.Size());
}
