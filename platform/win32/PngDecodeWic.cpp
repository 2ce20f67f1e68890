// PNG decoding on Windows with the system's imaging component (WIC), which
// Windows and Wine both have. WIC gives straight BGRA; the premultiplication
// is ours, with the Linux decoder's rounding, so both platforms give the same
// words.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <wincodec.h>
#include <windows.h>

#include <new>

#include "gui/IBitmap.h"

namespace {

constexpr UINT kMaxSide = 16384;

// One COM reference, released on every path.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface** Put() { return &p_; }
  void** PutVoid() { return reinterpret_cast<void**>(&p_); }
  Interface* Get() const { return p_; }
  Interface* operator->() const { return p_; }

 private:
  Interface* p_ = nullptr;
};

// COM for the length of one call. A thread that already runs a
// multithreaded apartment answers RPC_E_CHANGED_MODE and can still create
// WIC objects; only a successful initialisation is undone.
class ComForThisCall {
 public:
  ComForThisCall() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComForThisCall() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

}  // namespace

bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage* image) {
  if (!data || size == 0 || size > MAXDWORD || !image) return false;
  // Declared first so it ends after every reference below is released.
  ComForThisCall com;
  if (!com.Usable()) return false;

  ComRef<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return false;

  // The stream only reads the bytes.
  ComRef<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
    return false;

  // A PNG decoder by name, so no other format the system knows gets in.
  ComRef<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Put())) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)))
    return false;

  ComRef<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  if (FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(frame->GetSize(&width, &height))) return false;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;

  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;

  std::vector<uint32_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // At most 16384 · 16384 · 4 bytes, which fits a UINT.
  const UINT stride = width * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, reinterpret_cast<BYTE*>(pixels.data()))))
    return false;

  Premultiply(pixels);
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels = std::move(pixels);
  return true;
}
