// The VST3 controller's setState with any bytes, delivered by a stream that
// hands them out in pieces, cuts them short or fails part way.

#include <algorithm>
#include <cstring>

#include "tests/fuzz/FuzzHost.h"

using namespace vst3;

namespace {

class ChoppyStream : public testhost::HostObject<IBStream> {
 public:
  ChoppyStream(std::vector<uint8_t> bytes, int32 piece, int32 failing_read)
      : bytes_(std::move(bytes)), piece_(piece), failing_read_(failing_read) {}

  tresult read(void* buffer, int32 num_bytes, int32* num_bytes_read) override {
    if (num_bytes_read != nullptr) *num_bytes_read = 0;
    if (++reads_ == failing_read_) return kResultFalse;
    if (buffer == nullptr || num_bytes < 0) return kInvalidArgument;
    int32 n = std::min<int32>(num_bytes, static_cast<int32>(bytes_.size() - pos_));
    if (piece_ > 0) n = std::min(n, piece_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    if (num_bytes_read != nullptr) *num_bytes_read = n;
    return kResultOk;
  }
  tresult write(void*, int32, int32*) override { return kResultFalse; }
  tresult seek(int64, int32, int64*) override { return kResultFalse; }
  tresult tell(int64* pos) override {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(pos_);
    return kResultOk;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  int32 piece_;
  int32 failing_read_;
  int32 reads_ = 0;
};

}  // namespace

RUVO_FUZZ_SESSION(Vst3Session)

// Two bytes say how the stream delivers (piece size, which read fails), the
// rest is the state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Vst3Session& session = fuzz::Vst3Session::Get();
  session.Restore();
  fuzz::Bytes in(data, size);
  const int32 piece = in.U8() % 16;
  const int32 failing_read = in.U8() % 8;
  const std::vector<uint8_t> state = in.Take(in.Left());

  ChoppyStream first(state, piece, failing_read);
  session.effect().controller->setState(&first);
  session.CheckParameters("after setState");
  const std::vector<uint8_t> loaded = session.SaveState();

  // The same delivery again changes nothing more.
  ChoppyStream second(state, piece, failing_read);
  session.effect().controller->setState(&second);
  if (session.SaveState() != loaded) fuzz::Fail("loading the same stream twice gives two states");
  session.CheckStateReloads("after setState");
  return 0;
}
