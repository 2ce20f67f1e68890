/*
 * Creates a temporary beside its destination and renames it into place on commit, or unlinks it if
 * the object dies first. The temporary's path is also kept in one static buffer for the signal
 * handler, so a single staged file is covered at a time.
 */
#include "tools/ruvo-render/StagedFile.h"

#include "tools/ruvo-render/RenderError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Path of the temporary in progress, for the signal handler; a plain buffer
// because only async-signal-safe calls may touch it there.
char staged_path[4096];

extern "C" void remove_staged_and_die(int sig) {
  if (staged_path[0] != '\0') unlink(staged_path);
  // Raising the signal again under its default action lets the parent see a death by signal
  // instead of a normal exit.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

StagedFile::StagedFile(const fs::path& destination) : dest(destination) {
  const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw RenderError("cannot write '" + dest.string() + "': folder '" + folder.string() + "' does not exist");
  if (fs::is_directory(dest, ec)) throw RenderError("cannot write '" + dest.string() + "': it is a folder");

  // For "out/a.wav" the pattern is "out/.a.wav.partial-XXXXXX"; mkstemp overwrites the X's in
  // place.
  std::string hidden_name(".");
  hidden_name.append(dest.filename().string()).append(".partial-XXXXXX");
  std::string pattern = (folder / hidden_name).string();
  fd = mkstemp(pattern.data());
  if (fd < 0) throw RenderError("cannot write '" + dest.string() + "': " + std::strerror(errno));
  temporary = pattern;
  std::snprintf(staged_path, sizeof staged_path, "%s", temporary.c_str());
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  // With a umask of 022 this gives 0644.
  fchmod(fd, 0666 & ~mask);
}

StagedFile::~StagedFile() {
  if (!committed) {
    unlink(temporary.c_str());
    staged_path[0] = '\0';
  }
}

void StagedFile::commit() {
  std::error_code ec;
  fs::rename(temporary, dest, ec);
  if (ec) throw RenderError("cannot write '" + dest.string() + "': " + ec.message());
  committed = true;
  staged_path[0] = '\0';
}

void install_cleanup_on_signal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_staged_and_die);
}
