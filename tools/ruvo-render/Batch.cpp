/*
 * Decides where each input's rendering goes, refuses plans that would overwrite an input or write
 * one output twice, and renders the accepted jobs on several threads. The planners throw
 * RenderError before any rendering starts. run_jobs() stores its results in the order of the jobs,
 * and summary_table() pairs the two lists by index, so neither may be reordered or filtered in
 * between.
 */
#include "tools/ruvo-render/Batch.h"

#include "tools/ruvo-render/Descriptors.h"
#include "tools/ruvo-render/Printable.h"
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
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One spelling for a path that may not exist yet.
std::string spelled_out(const std::string& path) {
  std::error_code ec;
  // Resolves links and dots in the part of the path that exists and tidies the rest by text alone,
  // so an output in a folder not yet made still gets a comparable name. On an error the path stays
  // as typed.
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

// `descriptor`: what descriptor_named() found for `path`; such a name is
// matched by what the descriptor is open on, not by its spelling.
Place place_of(const std::string& path, int descriptor = -1) {
  Place place{descriptor >= 0 ? std::string() : spelled_out(path)};
  struct stat st {};
  const int found = descriptor >= 0 ? fstat(descriptor, &st) : stat(path.c_str(), &st);
  // Pipes, terminals and devices stay unfound, so standard input and output on the same terminal
  // do not count as one file.
  if (found == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    place.found = true;
    place.device = st.st_dev;
    place.inode = st.st_ino;
  }
  return place;
}

// Identity catches hard links and files reached by two names; spelling catches names that do not
// exist yet. Two descriptors both have an empty spelling, which must not count as a match.
bool same_place(const Place& a, const Place& b) {
  return (a.found && b.found && a.device == b.device && a.inode == b.inode) ||
         (!a.spelled.empty() && a.spelled == b.spelled);
}

}  // namespace

FileJob plan_single(const std::string& input, const std::string& output) {
  FileJob job{input, output, descriptor_named(input, STDIN_FILENO), descriptor_named(output, STDOUT_FILENO)};
  const fs::path name = fs::path(output).filename();
  // Only a real path needs a name: "out/" has an empty filename and is refused here, while an
  // output that stands for a descriptor passes.
  if (job.output_fd < 0 && (name.empty() || name == "." || name == ".."))
    throw RenderError("output '" + output + "' needs a file name");
  if (same_place(place_of(input, job.input_fd), place_of(output, job.output_fd)))
    throw RenderError((output == "-" ? descriptor_label(STDOUT_FILENO) : "output '" + output + "'") +
                      " is the input file; choose another output");
  return job;
}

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
    // With folder "out" and suffix "-x", "in/a.b.wav" becomes "out/a.b-x.wav": only the last
    // extension is split off.
    const std::string output = (fs::path(dir) / (in.stem().string() + suffix + in.extension().string())).string();
    output_places.push_back(place_of(output));
    // emplace() keeps the earlier entry, so on a clash, such as "one/a.wav" and "two/a.wav",
    // it->second names the first input for the message.
    const auto [it, fresh] = writer_of.emplace(output_places.back().spelled, input);
    if (!fresh)
      throw RenderError("'" + it->second + "' and '" + input + "' would both be written to '" + output +
                        "'; render them in separate runs");
    jobs.push_back({input, output, descriptor_named(input, STDIN_FILENO), -1, true});
  }
  std::vector<Place> input_places;
  for (const FileJob& job : jobs) input_places.push_back(place_of(job.input, job.input_fd));
  // Each output is held against all inputs, not just its own: with suffix "-x" in the same folder,
  // the output of "a.wav" would replace a second input "a-x.wav".
  for (size_t j = 0; j < jobs.size(); ++j)
    for (size_t i = 0; i < inputs.size(); ++i)
      if (same_place(input_places[i], output_places[j]))
        throw RenderError("output '" + jobs[j].output + "' would replace the input '" + inputs[i] +
                          "'; choose another folder or a --suffix");
  // Comes after the checks, so a refused plan leaves no new folder behind. The outcome is judged
  // by whether the folder is there now, not by the error code.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) throw RenderError("cannot create folder '" + dir + "'");
  return jobs;
}

// Gives 0 when the length cannot be told; 441000 frames at 44100 Hz give 10 seconds.
double audio_seconds(const std::string& input) {
  // Opening a pipe (/dev/fd/N, a FIFO) to look would take its audio away.
  struct stat st {};
  if (input == "-" || stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0.0;
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(input.c_str(), SFM_READ, &info);
  if (!f) return 0.0;
  sf_close(f);
  // A length left open (SF_COUNT_MAX) is not counted here: no estimate.
  const bool known = info.samplerate > 0 && info.frames < SF_COUNT_MAX;
  return known ? static_cast<double>(info.frames) / info.samplerate : 0.0;
}

std::vector<RenderResult> run_jobs(const std::vector<FileJob>& files, const RenderSettings& settings, int jobs,
                                   ProgressLine& line, RenderProgress& progress) {
  // Sized in advance so that threads never move the elements. Each index is handed out once under
  // the lock, so a result can be stored without holding it.
  std::vector<RenderResult> results(files.size());
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0, running = 0;
  bool go = false;
  auto work = [&] {
    for (;;) {
      size_t index;
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (next == files.size()) break;
        index = next++;
      }
      // Runs unlocked, or the files would render one after another. A failure comes back in the
      // result, and the thread goes on to the next file.
      RenderResult r = render_file(files[index], settings, progress);
      for (const std::string& w : r.warnings) line.message("ruvo-render: warning: " + w);
      if (!r.ok) line.message("ruvo-render: error: " + r.error);
      results[index] = std::move(r);
    }
  };
  auto worker = [&] {
    {
      std::unique_lock<std::mutex> hold(lock);
      // The condition is tested under the lock, so a thread that gets here after the start signal
      // does not wait for it.
      changed.wait(hold, [&] { return go; });
    }
    work();
    const std::lock_guard<std::mutex> hold(lock);
    --running;
    changed.notify_all();
  };
  // Every thread is made before any starts, so that a limit on threads or
  // memory shows here, as fewer jobs, rather than in the middle of a file.
  const size_t wanted = std::clamp<size_t>(static_cast<size_t>(jobs), 1, std::max<size_t>(1, files.size()));
  std::vector<std::thread> threads;
  std::string refusal;
  for (size_t i = 0; i < wanted && refusal.empty(); ++i) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error& e) {
      refusal = e.code().message();
    }
  }
  if (!refusal.empty() && wanted > 1)
    line.message("ruvo-render: warning: only " + std::to_string(threads.size()) + " of " + std::to_string(wanted) +
                 " jobs could be started (" + refusal + "); rendering " +
                 std::to_string(std::max<size_t>(1, threads.size())) + " at a time");
  {
    std::unique_lock<std::mutex> hold(lock);
    // Counts the threads really made, and is set together with go under the lock, so no worker can
    // count itself off before the total is in place.
    running = threads.size();
    go = true;
    changed.notify_all();
  }
  if (threads.empty()) work();  // no thread at all: this one renders
  {
    std::unique_lock<std::mutex> hold(lock);
    while (running > 0) {
      changed.wait_for(hold, std::chrono::milliseconds(100));
      // Drawing happens unlocked so that slow terminal output does not keep workers from taking
      // their next file. The wait ends after 100 ms or when a worker finishes.
      hold.unlock();
      line.draw();
      hold.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  line.draw();
  line.clear();
  return results;
}

std::string summary_table(const std::vector<FileJob>& files, const std::vector<RenderResult>& results, double seconds) {
  std::vector<std::string> names;
  // The length of the heading "input", the narrowest the first column gets.
  size_t width = 5;
  for (const FileJob& f : files) {
    names.push_back(printable(f.input));
    width = std::max(width, names.back().size());
  }
  auto row = [&](const std::string& name, const std::string& audio, const std::string& result) {
    std::string text = name;
    // Pads to the widest name plus two spaces: at width 8, "a.wav" is followed by 5. The audio
    // column is then set flush right in 8 characters.
    text.append(width - std::min(width, name.size()) + 2, ' ');
    text.append(audio.size() < 8 ? 8 - audio.size() : 0, ' ').append(audio).append("  ").append(result);
    return text + "\n";
  };
  std::string out = row("input", "audio", "result");
  double audio = 0;
  int failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const RenderResult& r = results[i];
    const double length = r.sample_rate > 0 ? static_cast<double>(r.frames) / r.sample_rate : 0.0;
    audio += length;
    failed += r.ok ? 0 : 1;
    out += row(names[i], r.ok ? clock_text(length) : "-",
               printable(r.ok ? "wrote " + files[i].output : "FAILED: " + r.error));
  }
  const int written = static_cast<int>(files.size()) - failed;
  char total[256];
  // 600 seconds of audio in 12.0 s reads as 50x; an elapsed time of zero prints 0x instead of
  // dividing by it.
  std::snprintf(total, sizeof total, ": %d written, %d failed; %s of audio in %.1f s (%.0fx real time)\n", written,
                failed, clock_text(audio).c_str(), seconds, seconds > 0 ? audio / seconds : 0.0);
  return out + count_of(static_cast<int64_t>(files.size()), "file", "files") + total;
}
