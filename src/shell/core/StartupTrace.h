#pragma once
// Timestamps of start-up in the trace ("Startup:..." lines), counted from the moment the
// kernel started this process, so loading the program and its libraries counts too.
#include <string_view>

namespace ovx {

// Milliseconds since this process started.
double MsSinceProcessStart();

// Writes "Startup:<step> at <ms> ms".
void TraceStartup(std::string_view step);

// Writes "Startup:<step> took <ms> ms, done at <ms> ms" for a step that began at `began`
// (a value of MsSinceProcessStart).
void TraceStartupStep(std::string_view step, double began);

} // namespace ovx
