// The pictures as the Windows code decodes them, for the Linux side to compare
// word for word. Built with our own resource script, Resources.cpp, the WIC
// decoder and the image cache; run under Wine.
//
//   win_pictures.exe JOBS
//
// JOBS holds one job a line, "SOURCE<tab>APARTMENT<tab>OUTPUT": SOURCE is a
// resource number (decoded through the image cache) or a PNG file (decoded
// by DecodePng), APARTMENT the COM state the decoding thread is in first
// ("none", "sta" or "mta"). OUTPUT gets 32-bit words: the outcome, whether
// the thread's COM state came back as it was (1) or not (0), width, height,
// then the premultiplied pixels.
#include <objbase.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/IBitmap.h"
#include "resources/Resources.h"

namespace {

// Outcomes, as the Linux side reads them.
enum Outcome : uint32_t {
  kDecoded = 0,
  kNoResource = 1,
  kRefused = 2,  // false, image untouched
  kRefusedButTouched = 3,
  kUnreadable = 4,  // the job itself went wrong
};

struct Result {
  uint32_t outcome = kUnreadable;
  uint32_t com_as_found = 0;
  DecodedImage image;
};

bool IsNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

void DecodeResource(int id, Result* result) {
  const DecodedImage* image = CachedImage(FindEmbeddedBytes, id);
  if (!FindEmbeddedResource(id)) {
    result->outcome = image ? kRefusedButTouched : kNoResource;
    return;
  }
  if (!image) {
    result->outcome = kRefused;
    return;
  }
  result->outcome = kDecoded;
  result->image = *image;
}

void DecodeFile(const std::string& path, Result* result) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A refusal must leave what the caller had.
  DecodedImage image;
  image.width = -7;
  image.height = -7;
  image.pixels = {0xDEADBEEF};
  if (DecodePng(bytes.data(), bytes.size(), &image)) {
    result->outcome = kDecoded;
    result->image = std::move(image);
    return;
  }
  const bool untouched =
      image.width == -7 && image.height == -7 && image.pixels.size() == 1 && image.pixels[0] == 0xDEADBEEF;
  result->outcome = untouched ? kRefused : kRefusedButTouched;
}

// Runs on a thread of its own, so each job starts without COM.
void RunJob(const std::string& source, const std::string& apartment, Result* result) {
  const bool mta = apartment == "mta";
  HRESULT own = E_FAIL;
  if (apartment == "sta") own = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (mta) own = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (apartment != "none" && FAILED(own)) return;

  if (IsNumber(source))
    DecodeResource(std::atoi(source.c_str()), result);
  else
    DecodeFile(source, result);

  // Initialising again in the thread's own model answers S_FALSE when COM
  // was still set up and S_OK when it was not.
  const HRESULT again = CoInitializeEx(nullptr, mta ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
  result->com_as_found = again == (apartment == "none" ? S_OK : S_FALSE);
  if (SUCCEEDED(again)) CoUninitialize();
  if (SUCCEEDED(own)) CoUninitialize();
}

bool Write(const std::string& path, const Result& result) {
  std::vector<uint32_t> words = {result.outcome, result.com_as_found, static_cast<uint32_t>(result.image.width),
                                 static_cast<uint32_t>(result.image.height)};
  if (result.outcome == kDecoded) words.insert(words.end(), result.image.pixels.begin(), result.image.pixels.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s JOBS\n", argv[0]);
    return 2;
  }
  std::ifstream jobs(argv[1]);
  if (!jobs) {
    std::printf("cannot read %s\n", argv[1]);
    return 2;
  }
  int status = 0;
  std::string line;
  while (std::getline(jobs, line)) {
    std::istringstream fields(line);
    std::string source, apartment, output;
    if (!std::getline(fields, source, '\t') || !std::getline(fields, apartment, '\t') || !std::getline(fields, output))
      continue;
    Result result;
    std::thread(RunJob, source, apartment, &result).join();
    if (!Write(output, result)) {
      std::printf("cannot write %s\n", output.c_str());
      status = 1;
    }
  }
  return status;
}
