#pragma once
// Hidden staged files to remove when a signal ends the program.

#include <string>

// Registers a hidden file in progress; returns its slot, or -1 when all are taken.
int claim_cleanup_slot(const std::string& path);
void release_cleanup_slot(int slot);

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE removes the registered
// files before dying with that signal (unnamed files need no cleaning). A
// signal the caller ignores (nohup, trap '' INT) stays ignored. SIGXFSZ is
// ignored, so a file over the size limit (ulimit -f) fails as a write error
// of that file instead of ending the run.
void install_cleanup_on_signal();
