#pragma once
// What a replaced output file keeps: its owner and group, its mode (the
// set-user-ID, set-group-ID and sticky bits included) and its extended
// attributes (ACLs included). A file that cannot keep them is refused before
// anything is written: one with other hard links (they would keep the old
// audio), or, when we are not root, one that belongs to another user or to a
// group we are not in (it would become ours).

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class KeptMetadata {
 public:
  // Reads what `file` (a regular file, `st` its stat) has; throws
  // RenderError naming `label` when it cannot be kept.
  KeptMetadata(const std::string& file, const struct stat& st, const std::string& label);

  // Gives the new file `fd` the same metadata. Throws RenderError when the
  // owner cannot be set; returns a warning for each extended attribute that
  // could not be copied.
  std::vector<std::string> apply(int fd) const;

 private:
  std::string label;
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value
};
