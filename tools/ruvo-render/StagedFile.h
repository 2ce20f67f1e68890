#pragma once

#include <filesystem>

// A file written under a hidden temporary name in its destination's folder.
// The destination appears only through commit(), an atomic rename; if the
// object dies uncommitted the temporary is removed. A failed run therefore
// never leaves a partial file and never replaces an existing one.
class StagedFile {
public:
  explicit StagedFile(const std::filesystem::path& destination);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Descriptor of the temporary; whoever writes through it closes it.
  int descriptor() const { return fd; }
  const std::filesystem::path& destination() const { return dest; }
  void commit();

private:
  std::filesystem::path dest;
  std::filesystem::path temporary;
  int fd = -1;
  bool committed = false;
};

// Removes a staged temporary on SIGINT/SIGTERM/SIGHUP before dying.
void install_cleanup_on_signal();
