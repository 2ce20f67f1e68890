/*
 * Takes a snapshot of the ownership, mode and extended attributes of a file about to be replaced,
 * and puts them on its replacement. The constructor makes its refusals first and reads the
 * attributes last, so an object exists only for a file whose replacement may go ahead. apply()
 * then works on the open descriptor of the new file, and its order matters: owner, then
 * attributes, then mode.
 */
#include "tools/ruvo-render/KeptMetadata.h"

#include "tools/ruvo-render/RenderError.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// getgroups() need not list the effective group, so that one is compared first. A failed call
// gives -1, which counts as not being a member.
bool in_our_groups(gid_t gid) {
  if (gid == getegid()) return true;
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<size_t>(std::max(n, 0)));
  const int got = getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Every extended attribute of `file`, by name; attributes appearing or
// growing while they are read are read again.
std::vector<std::pair<std::string, std::string>> attributes_of(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> out;
  ssize_t size = llistxattr(file.c_str(), nullptr, 0);
  if (size <= 0) return out;
  std::string names(static_cast<size_t>(size), '\0');
  size = llistxattr(file.c_str(), names.data(), names.size());
  if (size <= 0) return out;
  names.resize(static_cast<size_t>(size));
  // The list holds names that each end in a zero byte: "user.a" and "user.bc" start at 0 and 7,
  // and the next step reaches 15, the size, which ends the loop.
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* attribute = names.c_str() + at;
    const ssize_t length = lgetxattr(file.c_str(), attribute, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<size_t>(length), '\0');
    const ssize_t got = lgetxattr(file.c_str(), attribute, value.data(), value.size());
    if (got < 0) continue;
    value.resize(static_cast<size_t>(got));
    out.emplace_back(attribute, value);
  }
  return out;
}

}  // namespace

KeptMetadata::KeptMetadata(const std::string& file, const struct stat& st, const std::string& label)
    : label(label), owner(st.st_uid), group(st.st_gid), mode(st.st_mode & 07777) {
  // The count includes this name itself, so 3 means 2 other links.
  if (st.st_nlink > 1)
    throw RenderError("cannot replace " + label + ": it has " + std::to_string(st.st_nlink - 1) + " other hard link" +
                      (st.st_nlink == 2 ? "" : "s") +
                      ", which would keep the old audio; remove them or write to another name");
  if (geteuid() != 0 && owner != geteuid())
    throw RenderError("cannot replace " + label + ": it belongs to user " + std::to_string(owner) +
                      " and would become yours; remove it first or write to another name");
  if (geteuid() != 0 && !in_our_groups(group))
    throw RenderError("cannot replace " + label + ": it belongs to group " + std::to_string(group) +
                      ", which you are not in; remove it first or write to another name");
  attributes = attributes_of(file);
}

std::vector<std::string> KeptMetadata::apply(int fd) const {
  // The owner first: changing it clears the set-user-ID and set-group-ID bits.
  if (fchown(fd, owner, group) != 0)
    throw RenderError("cannot replace " + label + ": cannot give the new file its owner and group (" +
                      std::strerror(errno) + "); nothing was written");
  std::vector<std::string> warnings;
  for (const auto& [attribute, value] : attributes)
    if (fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) != 0)
      warnings.push_back(label + ": extended attribute '" + attribute + "' could not be kept (" + std::strerror(errno) +
                         ")");
  // The mode goes last: setting an ACL attribute can change the permission bits, and a read-only
  // mode such as 0444 set earlier would stop a user who is not root from setting user attributes.
  if (fchmod(fd, mode) != 0)
    throw RenderError("cannot replace " + label + ": cannot give the new file its mode (" + std::strerror(errno) +
                      "); nothing was written");
  return warnings;
}
