#pragma once
// Many inputs at once: their output names, checked before anything is
// written, and the jobs that render them in parallel.

#include "tools/ruvo-render/ProgressLine.h"
#include "tools/ruvo-render/RenderJob.h"

#include <string>
#include <vector>

// INPUT OUTPUT: the output must name a file (or a descriptor) and not be the
// input, however either is spelled or handed over (- x.wav < x.wav).
FileJob plan_single(const std::string& input, const std::string& output);

// INPUT... -o DIR: each input into DIR under its own name plus `suffix`.
// Refuses two inputs that would write one output and an output that is one
// of the inputs, however spelled. Creates DIR when all is well.
std::vector<FileJob> plan_batch(const std::vector<std::string>& inputs, const std::string& dir,
                                const std::string& suffix);

// Length of an input in seconds from its header; 0 when it cannot be told.
double audio_seconds(const std::string& input);

// Renders every job, `jobs` at a time; warnings and errors are printed
// through `line` as each file finishes. Results are in the jobs' order.
std::vector<RenderResult> run_jobs(const std::vector<FileJob>& files, const RenderSettings& settings, int jobs,
                                   ProgressLine& line, RenderProgress& progress);

// The table printed after a batch, one row per file and a total.
std::string summary_table(const std::vector<FileJob>& files, const std::vector<RenderResult>& results, double seconds);
