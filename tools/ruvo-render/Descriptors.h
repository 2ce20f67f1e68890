#pragma once
// Descriptors the caller handed over, named or as "-", and unnamed
// temporary files for bytes that cannot be read or written in one pass.

#include <sys/types.h>

#include <cstdint>

#include <string>

// The descriptor `path` stands for: `dash` (0 for an input, 1 for an output)
// when it is "-"; N when it names one of this process's open descriptors
// (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N or a link
// to one); -1 for any other path. Throws RenderError when it names a
// descriptor that is not open.
int descriptor_named(const std::string& path, int dash);

// How messages name a descriptor: "standard output", "descriptor 5".
std::string descriptor_label(int fd);

// An unnamed file in $TMPDIR (default /tmp) that the kernel removes when it
// is closed; throws RenderError saying what it was for.
int open_spool(const std::string& purpose);

// The folder open_spool() uses, for messages.
std::string spool_folder();

// Copies `from`, from its current offset to its end or for at most `limit`
// bytes (-1: no limit), to `to` at its own offset; returns 0 or the errno of
// the failed write (a failed read throws).
int copy_descriptor(int from, int to, const std::string& reading, int64_t limit = -1);

// Waits until a non-blocking descriptor may be read (POLLIN) or written
// (POLLOUT) again; true when it may.
bool wait_ready(int fd, short events);
