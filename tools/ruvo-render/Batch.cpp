/*
 * Plans which file each input is rendered to, runs the renders on a pool of threads and formats
 * the closing table. Planning comes first and refuses names that would overwrite an input or each
 * other, comparing files by identity as well as by spelling. The resulting jobs go to run_jobs,
 * whose workers share one index under a mutex while the calling thread redraws the progress line.
 * Results keep the order of the jobs, which summary_table relies on when it pairs the two lists by
 * index.
 */
#include "tools/ruvo-render/Batch.h"

#include "tools/ruvo-render/RenderError.h"
#include "tools/ruvo-render/SoundFiles.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One spelling for a path that may not exist yet.
std::string spelled_out(const std::string& path) {
  // Resolves links and dots in the part of the path that exists and tidies the rest by text alone.
  // If that fails, the path is used as given.
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

// A name as the output checks compare it, looked up once: a batch compares
// every output with every input. Like fs::equivalent, only a file or folder
// that exists is matched by identity; any name also by its spelling.
struct Place {
  std::string spelled;
  bool found = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Place place_of(const std::string& path) {
  Place place{spelled_out(path)};
  struct stat st {};
  // stat follows symbolic links, so a link gets the identity of its target. Devices and pipes are
  // left without one and compare by spelling only.
  if (stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    place.found = true;
    place.device = st.st_dev;
    place.inode = st.st_ino;
  }
  return place;
}

// Two hard links to one file match by device and inode although their names differ; two outputs
// not yet created can match only by spelling.
bool same_place(const Place& a, const Place& b) {
  return (a.found && b.found && a.device == b.device && a.inode == b.inode) || a.spelled == b.spelled;
}

}  // namespace

FileJob plan_single(const std::string& input, const std::string& output) {
  const fs::path name = fs::path(output).filename();
  // A path ending in a slash has an empty file name and is refused like "." and "..". The name "-"
  // stands for a standard stream, so it skips both this check and the comparison with the input.
  if (output != "-" && (name.empty() || name == "." || name == ".."))
    throw RenderError("output '" + output + "' needs a file name");
  if (input != "-" && output != "-" && same_place(place_of(input), place_of(output)))
    throw RenderError("output '" + output + "' is the input file; choose another output name");
  return {input, output};
}

// The folder is created only after all names have passed, so a refused batch leaves nothing
// behind.
std::vector<FileJob> plan_batch(const std::vector<std::string>& inputs, const std::string& dir,
                                const std::string& suffix) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
    throw RenderError("-o needs a folder; '" + dir + "' is not one");
  std::vector<FileJob> jobs;
  std::vector<Place> output_places;
  std::map<std::string, std::string> writer_of;  // output spelled out -> input
  for (const std::string& input : inputs) {
    if (input == "-") throw RenderError("'-' (standard input) has no name to write under -o; give file names");
    const fs::path in(input);
    if (in.filename().empty() || fs::is_directory(in, ec))
      throw RenderError("'" + input + "' is a folder, not an audio file");
    // The suffix goes between stem and extension: "in/kick.wav" with folder "out" and suffix
    // "-wet" becomes "out/kick-wet.wav".
    const std::string output = (fs::path(dir) / (in.stem().string() + suffix + in.extension().string())).string();
    output_places.push_back(place_of(output));
    // emplace keeps the earlier entry when the key exists, so it->second still names the first
    // input for the message. "a/kick.wav" and "b/kick.wav" collide here, and so does one input
    // listed twice.
    const auto [it, fresh] = writer_of.emplace(output_places.back().spelled, input);
    if (!fresh)
      throw RenderError("'" + it->second + "' and '" + input + "' would both be written to '" + output +
                        "'; render them in separate runs");
    jobs.push_back({input, output});
  }
  std::vector<Place> input_places;
  for (const std::string& input : inputs) input_places.push_back(place_of(input));
  // Each output is compared with all inputs, not just its own. With suffix "-wet" and the same
  // folder, "kick.wav" would be written over a second input named "kick-wet.wav".
  for (size_t j = 0; j < jobs.size(); ++j)
    for (size_t i = 0; i < inputs.size(); ++i)
      if (same_place(input_places[i], output_places[j]))
        throw RenderError("output '" + jobs[j].output + "' would replace the input '" + inputs[i] +
                          "'; choose another folder or a --suffix");
  fs::create_directories(dir, ec);
  // The error code of the creation is not consulted; what counts is whether the folder is there
  // afterwards.
  if (!fs::is_directory(dir, ec)) throw RenderError("cannot create folder '" + dir + "'");
  return jobs;
}

double audio_seconds(const std::string& input) {
  if (input == "-") return 0.0;
  // libsndfile wants the format field zero when opening for reading, hence the zeroed struct.
  SF_INFO info{};
  SNDFILE* f = sf_open(input.c_str(), SFM_READ, &info);
  if (!f) return 0.0;
  sf_close(f);
  return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0.0;
}

// Each worker claims the next index until none is left, so a long file does not hold up the
// others. render_file, progress and line are used from several threads at once.
std::vector<RenderResult> run_jobs(const std::vector<FileJob>& files, const RenderSettings& settings, int jobs,
                                   ProgressLine& line, RenderProgress& progress) {
  std::vector<RenderResult> results(files.size());
  std::mutex lock;
  std::condition_variable finished;
  size_t next = 0, running = 0;
  auto worker = [&] {
    for (;;) {
      size_t index;
      {
        // The lock covers only the claim; rendering runs outside it, or the jobs would run one
        // after another.
        const std::lock_guard<std::mutex> hold(lock);
        if (next == files.size()) break;
        index = next++;
      }
      RenderResult r = render_file(files[index].input, files[index].output, settings, progress);
      for (const std::string& w : r.warnings) line.message("ruvo-render: warning: " + w);
      if (!r.ok) line.message("ruvo-render: error: " + r.error);
      // No lock is needed: each index is claimed once, and the vector is never resized while the
      // workers run.
      results[index] = std::move(r);
    }
    const std::lock_guard<std::mutex> hold(lock);
    --running;
    finished.notify_all();
  };
  // Never more threads than files: 8 jobs for 3 files start 3 threads. An empty list still starts
  // one, which finds no work and ends.
  const size_t count = std::clamp<size_t>(static_cast<size_t>(jobs), 1, std::max<size_t>(1, files.size()));
  std::vector<std::thread> threads;
  // Set before any thread starts, since a quick worker may count itself out while others are still
  // being created.
  running = count;
  for (size_t i = 0; i < count; ++i) threads.emplace_back(worker);
  {
    std::unique_lock<std::mutex> hold(lock);
    while (running > 0) {
      // Wakes when a worker ends or after 100 ms, whichever is first, so the line keeps moving
      // during long renders. A spurious wake costs one redraw.
      finished.wait_for(hold, std::chrono::milliseconds(100));
      // Drawing happens unlocked so that workers can claim files meanwhile. The lock is held again
      // before running is tested.
      hold.unlock();
      line.draw();
      hold.lock();
    }
  }
  // running reaches zero just before the threads return, so they still have to be joined before
  // their objects are destroyed.
  for (std::thread& t : threads) t.join();
  line.draw();
  line.clear();
  return results;
}

std::string summary_table(const std::vector<FileJob>& files, const std::vector<RenderResult>& results, double seconds) {
  // Starts at the length of the heading "input" and grows to the longest input name.
  size_t width = 5;
  for (const FileJob& f : files) width = std::max(width, f.input.size());
  char row[512];
  std::string out;
  std::snprintf(row, sizeof row, "%-*s  %8s  %s\n", static_cast<int>(width), "input", "audio", "result");
  out += row;
  double audio = 0;
  int failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const RenderResult& r = results[i];
    // A result without a sample rate counts as zero seconds instead of dividing by zero.
    const double length = r.sample_rate > 0 ? static_cast<double>(r.frames) / r.sample_rate : 0.0;
    audio += length;
    failed += r.ok ? 0 : 1;
    const std::string outcome = r.ok ? "wrote " + files[i].output : "FAILED: " + r.error;
    std::snprintf(row, sizeof row, "%-*s  %8s  %s\n", static_cast<int>(width), files[i].input.c_str(),
                  r.ok ? clock_text(length).c_str() : "-", outcome.c_str());
    out += row;
  }
  const int written = static_cast<int>(files.size()) - failed;
  // The speed is audio time over elapsed time: 120 s of audio in 4.0 s prints 30x, and an elapsed
  // time of zero prints 0x.
  std::snprintf(row, sizeof row, "%s: %d written, %d failed; %s of audio in %.1f s (%.0fx real time)\n",
                count_of(static_cast<int64_t>(files.size()), "file", "files").c_str(), written, failed,
                clock_text(audio).c_str(), seconds, seconds > 0 ? audio / seconds : 0.0);
  out += row;
  return out;
}
